#!/usr/bin/env bash
# The bash completion, sourced on its own and, where it is installed, under bash-completion:
# what it offers for a table of command lines, and that its options are exactly those the
# program's usage names, so neither can drift from the other.
# Usage: completion_test.sh QUORVANE COMPLETION_FILE
set -uo pipefail
export LC_ALL=C
quorvane=$(realpath "$1")
completion=$(realpath "$2")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir sub
touch a.json B.JSON c.csv d.shp notes.txt

# What _quorvane offers for the words (the last is the one being completed), sorted, on one line.
complete_words() {
    local setup=$1
    shift
    bash --norc --noprofile -c '
        '"$setup"'
        source "$0" || exit 9
        COMP_WORDS=("${@}")
        COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"
        COMP_POINT=${#COMP_LINE}
        _quorvane quorvane "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
        printf "%s\n" "${COMPREPLY[@]}"' "$completion" "$@" | sort | tr '\n' ' ' | sed 's/ $//'
}

options_of() { grep -oE -- '--[a-z][a-z-]*' | sort -u | tr '\n' ' ' | sed 's/ $//'; }

modes=("alone|")
if [[ -r /usr/share/bash-completion/bash_completion ]]; then
    modes+=("bash-completion|source /usr/share/bash-completion/bash_completion")
fi

if ! run_help=$("$quorvane" run --help) || ! help=$("$quorvane" --help); then
    echo "FAIL: $quorvane does not print its usage" >&2
    exit 1
fi
run_options=$({ echo "$run_help"; echo --help; } | options_of)
# inputs and gui take the map options of the usage's MAP lines (MAP and the lines under it).
map_options=$({ echo "$help" | sed -n '/^MAP/,/^[^ M]/p' | grep -E '^(MAP| )'; echo --help; } | options_of)

# words (|-separated, the last being completed) => offered
cases=(
    "quorvane|=>--help --version gui inputs run"
    "quorvane|r=>run"
    "quorvane|run|--de=>--delete-existing"
    "quorvane|run|--records|=>all selected"
    "quorvane|run|--records|s=>selected"
    "quorvane|run|--encoding|CP12=>CP1250 CP1252"
    "quorvane|run|--map|=>B.JSON a.json sub"
    "quorvane|run|--save-map|=>B.JSON a.json sub"
    "quorvane|run|--output|=>d.shp sub"
    "quorvane|inputs|--table|=>B.JSON a.json c.csv d.shp notes.txt sub"
    "quorvane|gui|--layer|c=>c.csv"
    "quorvane|run|--from-x|=>"
    "quorvane|run|--srs|=>"
    "quorvane|nonsense|--=>"
    "quorvane|run|=>$run_options"
    "quorvane|run|--map|x.json|--=>$run_options"
    "quorvane|inputs|=>$map_options"
    "quorvane|gui|--map|x.json|=>$map_options"
)

for mode in "${modes[@]}"; do
    name=${mode%%|*}
    setup=${mode#*|}
    for case in "${cases[@]}"; do
        line=${case%%=>*}
        expected=${case#*=>}
        IFS='|' read -r -a words <<<"$line"
        [[ $line == *'|' ]] && words+=("")
        got=$(complete_words "$setup" "${words[@]}")
        [[ $got == "$expected" ]] ||
            fail "[$name] ${words[*]}<TAB>: offered \"$got\", expected \"$expected\""
    done
done

((failures == 0)) && echo "all completions as expected (${#modes[@]} modes, ${#cases[@]} cases)"
((failures == 0))
