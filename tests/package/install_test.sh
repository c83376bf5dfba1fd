#!/usr/bin/env bash
# `cmake --install` under a prefix of its own, the tree then moved elsewhere: every run path is
# relative, every library of ours resolves inside the tree, the program runs the example from
# another folder (also through a link to it), and without its component it says where it looked.
# Usage: install_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
export LC_ALL=C
build=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/prefix" >"$work/install.log" ||
    { cat "$work/install.log" >&2; echo "FAIL: cmake --install failed" >&2; exit 1; }
# Moved: nothing may depend on where it was installed.
mv "$work/prefix" "$work/tree"
tree=$work/tree
private=$(dirname "$(find "$tree" -name Quorvane.so -print -quit)")
[[ $private == "$tree"/*/quorvane ]] || { echo "FAIL: no component in <libdir>/quorvane" >&2; exit 1; }

# path => mode
expected=(
    "bin/quorvane=>755"
    "${private#"$tree"/}/Quorvane.so=>644"
    "share/man/man1/quorvane.1.gz=>644"
    "share/bash-completion/completions/quorvane=>644"
    "share/doc/quorvane/examples/survey.json=>644"
    "share/doc/quorvane/examples/legs.csv=>644"
)
for library in quorvane_forms quorvane_forms_scripted quorvane_host quorvane_host_gdal quorvane_tool; do
    expected+=("${private#"$tree"/}/lib$library.so=>644")
done
for entry in "${expected[@]}"; do
    path=${entry%%=>*}
    mode=${entry#*=>}
    if [[ ! -f $tree/$path ]]; then
        fail "not installed: $path"
    elif [[ $(stat -c %a "$tree/$path") != "$mode" ]]; then
        fail "$path has mode $(stat -c %a "$tree/$path"), not $mode"
    fi
done
gzip -t "$tree/share/man/man1/quorvane.1.gz" || fail "the manual page is no gzip file"
[[ $(MANPATH=$tree/share/man man -w quorvane) == "$tree/share/man/man1/quorvane.1.gz" ]] ||
    fail "man does not find the installed page under the prefix"

while IFS= read -r file; do
    file -b "$file" | grep -q '^ELF' || continue
    while IFS= read -r path; do
        [[ $path == "\$ORIGIN"* ]] || fail "${file#"$tree"/} has a run path not relative to it: $path"
    done < <(readelf -d "$file" | sed -n 's/.*(R\(UN\)\{0,1\}PATH).*\[\(.*\)\]/\2/p' | tr ':' '\n')
done < <(find "$tree" -type f)

while IFS= read -r line; do
    fail "the program's library does not resolve inside the tree: $line"
done < <(env -i ldd "$tree/bin/quorvane" | grep -E 'quorvane|not found' | grep -vF "=> $tree/")

bash "$here/run_example.sh" "$tree/bin/quorvane" "$source_dir/examples" "$work/run" ||
    fail "the installed program does not run the example"

# A link to the program, as a package manager or a user puts one on the PATH.
mkdir -p "$work/links"
ln -s "$tree/bin/quorvane" "$work/links/quorvane"
(cd / && env -i PATH=/usr/bin:/bin "$work/links/quorvane" inputs \
    --map "$work/run/data/survey.json" >"$work/inputs.log" 2>&1) ||
    { cat "$work/inputs.log" >&2; fail "the program run through a link does not find its component"; }

rm "$private/Quorvane.so"
env -i PATH=/usr/bin:/bin "$tree/bin/quorvane" inputs --map "$work/run/data/survey.json" \
    >/dev/null 2>"$work/missing.log"
status=$?
[[ $status == 2 ]] || fail "without its component the program ends with $status, not 2"
grep -qF "$private/Quorvane.so" "$work/missing.log" ||
    fail "without its component the program does not name where it looked: $(cat "$work/missing.log")"

((failures == 0)) && echo "installed under a prefix, moved, and run from elsewhere"
((failures == 0))
