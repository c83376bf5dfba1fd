#!/usr/bin/env bash
# The bash completion, sourced on its own and, where it is installed, under bash-completion:
# what it offers for a table of command lines, the input list's entries and an entry's fields
# read from the data on the line through the program, and that its options are exactly those the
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
# Data to complete from, in sub/ so that the file lists above stay as they are: a table (Name is
# text, so no coordinate list offers it), one of a name with a blank, a point layer, and a map
# document holding the first and the last.
printf 'ID,Name,X1,Y1,X2,Y2\n1,North,512000,5402000,512030,5402040\n' >sub/bores.csv
printf 'Key,Xa,Ya,Xb,Yb\n1,0,0,3,4\n' >'sub/two words.csv'
printf '%s' '{"type": "FeatureCollection", "features": [{"type": "Feature",
  "properties": {"Label": "A", "TX": 1.5, "TY": 2.5},
  "geometry": {"type": "Point", "coordinates": [1, 2]}}]}' >sub/stations.geojson
printf '%s' '{"maps": [{"name": "Survey", "tables": [{"source": "bores.csv"}],
  "layers": [{"name": "Stations", "source": "stations.geojson"}]}]}' >sub/survey.json
# The completion asks the program by the name on the line, as a user's shell finds it.
PATH=$(dirname "$quorvane"):$PATH
export PATH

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
# inputs takes those and the options of the usage's inputs line.
inputs_options=$({ echo "$map_options" | tr ' ' '\n'; echo "$help" | grep -E '^inputs '; } | options_of)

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
    "quorvane|inputs|=>$inputs_options"
    # From the data: the entries, and the chosen entry's numeric fields, [Shape] and [None]
    # where the dialog's lists hold them.
    "quorvane|run|--table|sub/bores.csv|--from-x|=>ID X1 X2 Y1 Y2"
    "quorvane|run|--table|sub/bores.csv|--to-z|=>ID X1 X2 Y1 Y2 [None]"
    "quorvane|run|--table|sub/bores.csv|--from-y|Y=>Y1 Y2"
    "quorvane|run|--table|sub/bores.csv|--input|=>bores : Table"
    "quorvane|run|--table|'sub/two words.csv'|--to-y|=>Key Xa Xb Ya Yb"
    "quorvane|run|--layer|sub/stations.geojson|--from-x|=>TX TY [Shape]"
    "quorvane|run|--map|sub/survey.json|--input|=>Stations : Shapefile bores : Table"
    "quorvane|run|--map|sub/survey.json|--input|S=>Stations : Shapefile"
    "quorvane|run|--map|sub/survey.json|--from-x|=>"
    "quorvane|run|--map|sub/survey.json|--input|Stations|--from-z|=>TX TY [None] [Shape]"
    "quorvane|run|--map|sub/survey.json|--input|\"bores : Table\"|--to-x|X=>X1 X2"
    "quorvane|run|--map|sub/survey.json|--input-index|2|--to-x|[=>[Shape]"
    "quorvane|run|--table|sub/missing.csv|--from-x|=>"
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
