#!/usr/bin/env bash
# Runs the examples of the README (its ```sh blocks, in order, in one shell, as a reader types
# them) and of the manual page (its EXAMPLES blocks, in order, in a folder of their own) with the installed
# program, as written: each must end with status 0. Usage: run_doc_examples.sh README MAN_PAGE
# WORK_DIR
set -uo pipefail
export LC_ALL=C.UTF-8
readme=$(realpath "$1")
page=$(realpath "$2")
work=$3
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}
mkdir -p "$work"
work=$(realpath "$work")

# Runs a script of commands in a folder with the installed program and nothing of the caller's.
run_in() {
    local folder=$1 name=$2 script=$3 what=$4
    mkdir -p "$folder"
    printf '%s\n' "$script" >"$work/$name.sh"
    if ! (cd "$folder" && env -i PATH=/usr/bin:/bin HOME="$work" bash -e "$work/$name.sh") \
        >"$work/$name.log" 2>&1; then
        fail "$what ends with an error:"
        sed 's/^/    /' "$work/$name.sh" >&2
        sed 's/^/  | /' "$work/$name.log" >&2
    fi
}

readme_script=$(awk '/^```sh$/ { inside = 1; next } /^```/ { inside = 0 } inside' "$readme")
[[ -n $readme_script ]] || fail "the README holds no \`\`\`sh block"
run_in "$work/readme" readme "$readme_script" "the README's examples"
echo "README: $(grep -c . <<<"$readme_script") lines of commands run"

# The blocks between .EX and .EE in EXAMPLES, with roff's escapes taken back to what is typed.
blocks=$(awk '/^\.SH / { inside = ($0 ~ /^\.SH EXAMPLES/) } inside && /^\.EX/ { block = 1; next }
    inside && /^\.EE/ { block = 0; print "\f"; next } block' "$page" |
    sed -e 's/\\-/-/g' -e 's/\\(dq/"/g' -e 's/\\(aq/'"'"'/g' -e 's/\\e/\\/g')
count=0
while IFS= read -r -d $'\f' block; do
    block=${block#$'\n'}
    [[ -n $block ]] || continue
    count=$((count + 1))
    run_in "$work/man" "man-$count" "$block" "the manual page's example $count"
done <<<"$blocks"
((count > 0)) || fail "the manual page's EXAMPLES hold no example"
echo "manual page: $count examples run"
((failures == 0))
