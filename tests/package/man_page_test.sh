#!/usr/bin/env bash
# The manual page against the program: it renders without a warning, names every command and
# every option the usage prints and no option the program lacks, tells each exit status in the
# usage's words, and carries the program's version.
# Usage: man_page_test.sh QUORVANE MAN_PAGE
set -uo pipefail
export LC_ALL=C
quorvane=$1
page=$2
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

if ! help=$("$quorvane" --help) || ! run_help=$("$quorvane" run --help) ||
    ! version=$("$quorvane" --version); then
    echo "FAIL: $quorvane does not print its usage and version" >&2
    exit 1
fi

warnings=$(man --warnings -l "$page" 2>&1 >/dev/null) || fail "man cannot render $page"
[[ -z $warnings ]] || fail "man warns about $page:"$'\n'"$warnings"

# Plain text, one paragraph a line: no hyphenation, no justification, no line breaks to mend.
text=$(MANWIDTH=1000 man --nh --nj -l "$page" 2>/dev/null | col -bx)
[[ -n $text ]] || { echo "FAIL: $page renders empty" >&2; exit 1; }
section_lines() { awk -v name="$1" '/^[A-Z][A-Z ]*$/ { inside = ($0 == name); next } inside' <<<"$text"; }
section() { section_lines "$1" | tr -s ' \t\n' '   '; } # whitespace collapsed
has_option() { grep -qE -- "(^|[^a-z-])$1([^a-z-]|\$)" <<<"$text"; }

for command in $(grep -oE '^  quorvane [a-z]+' <<<"$help" | awk '{ print $2 }'); do
    grep -qE "^ *quorvane $command( |\$)" <<<"$text" ||
        fail "the synopsis has no \"quorvane $command\""
    grep -qE "^ *$command( |\$)" <<<"$(section_lines COMMANDS)" ||
        fail "COMMANDS does not tell \"$command\""
done

known=$(printf '%s\n%s\n' "$help" "$run_help" | grep -oE -- '--[a-z][a-z-]*' | sort -u)
[[ -n $known ]] || fail "no options read from the usage"
for option in $known; do
    has_option "$option" || fail "the usage prints $option; the manual page does not name it"
done
for option in $(grep -oE -- '--[a-z][a-z-]*' <<<"$text" | sort -u); do
    grep -qxF -- "$option" <<<"$known" ||
        fail "the manual page names $option, which the usage does not print"
done

# "Exit status: 0 completed; 1 a failure was reported; ..." as "0 completed" and so on.
statuses=$(sed -n '/^Exit status:/,$p' <<<"$run_help" | tr '\n' ' ' | sed 's/^Exit status: *//' |
    tr ';' '\n' | sed 's/^ *//; s/[ .]*$//')
[[ $(wc -l <<<"$statuses") -ge 4 ]] || fail "the usage tells no exit statuses: \"$statuses\""
exit_section=$(section "EXIT STATUS")
while IFS= read -r status; do
    [[ -z $status ]] && continue
    grep -qF -- " $status" <<<" $exit_section" ||
        fail "EXIT STATUS does not tell \"$status\" as the usage does"
done <<<"$statuses"

number=${version#quorvane }
grep -qE "^Quorvane $number( |\$)" <<<"$text" ||
    fail "the page's footer does not carry the program's version $number"

((failures == 0)) && echo "the manual page matches the usage and renders cleanly"
((failures == 0))
