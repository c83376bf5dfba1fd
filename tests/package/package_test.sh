#!/usr/bin/env bash
# The Debian package, end to end on this machine: made with cpack, checked by lintian (no error),
# installed with apt-get, the installed program run on the example from another folder, the
# README's and the manual page's examples run as written, its manual page found, then purged,
# leaving none of its files. It changes the machine, so it
# purges the package on every way out, and it refuses to touch a quorvane installed before.
# Usage: package_test.sh BUILD_DIR SOURCE_DIR
set -uo pipefail
export LC_ALL=C
build=$(realpath "$1")
source_dir=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

[[ $(id -u) == 0 ]] || skip "installing a package needs root"
command -v apt-get >/dev/null || skip "no apt-get on this machine"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian man ogrinfo; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done
if dpkg-query -W -f '${Status}' quorvane 2>/dev/null | grep -q 'installed'; then
    skip "a quorvane package is installed already; this test would replace and remove it"
fi
for file in /usr/bin/quorvane /usr/lib/qgis/plugins/libquorvaneplugin.so; do
    [[ -e $file ]] && skip "$file is there, of no package (cmake --install?); dpkg would take it over"
done

work=$(mktemp -d)
chmod 755 "$work" # apt's download user reads the package from here
installed=0
purge() {
    if ((installed)); then
        apt-get remove --purge -y quorvane >"$work/purge.log" 2>&1 ||
            { cat "$work/purge.log" >&2; echo "FAIL: cannot purge quorvane" >&2; }
    fi
    rm -rf "$work"
}
trap purge EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cpack --config "$build/CPackConfig.cmake" -B "$work/deb" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log" >&2; fail "cpack failed"; }
debs=("$work"/deb/quorvane_*.deb)
[[ ${#debs[@]} == 1 && -f ${debs[0]} ]] || fail "cpack made no single quorvane_*.deb: ${debs[*]}"
deb=${debs[0]}
echo "package: $(basename "$deb")"
echo "Depends: $(dpkg-deb -f "$deb" Depends)"
dpkg-deb -f "$deb" Depends | grep -q libgdal || fail "Depends names no GDAL library"

lintian "$deb" >"$work/lintian.log" 2>&1
lintian_status=$?
cat "$work/lintian.log"
grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
((lintian_status == 0)) || fail "lintian ended with $lintian_status"

installed=1 # from here on, whatever apt-get got done is undone on the way out
(cd "$work/deb" && apt-get install -y "./$(basename "$deb")") >"$work/install.log" 2>&1 ||
    { cat "$work/install.log" >&2; fail "apt-get install failed"; }
[[ -x /usr/bin/quorvane ]] || fail "/usr/bin/quorvane is not there after the install"

bash "$here/run_example.sh" /usr/bin/quorvane "$source_dir/examples" "$work/run" ||
    fail "the installed program does not run the example"
bash "$here/run_doc_examples.sh" "$source_dir/README.md" "$source_dir/docs/quorvane.1" \
    "$work/docs" || fail "the documentation's examples do not run as written"
page=$(man -w quorvane) || fail "man does not find the quorvane page"
[[ $page == /usr/share/man/man1/quorvane.1.gz ]] || fail "man finds $page, not the package's page"
[[ -f /usr/share/bash-completion/completions/quorvane ]] || fail "no bash completion installed"

files=$(dpkg-query -L quorvane)
apt-get remove --purge -y quorvane >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get remove --purge failed"; }
installed=0
[[ ! -e /usr/bin/quorvane ]] || fail "/usr/bin/quorvane is still there after the purge"
while IFS= read -r file; do
    [[ -f $file || -L $file ]] && fail "$file is still there after the purge"
done <<<"$files"
echo "made, checked, installed, run and purged"
