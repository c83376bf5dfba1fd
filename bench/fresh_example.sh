#!/usr/bin/env bash
# Times scripts/example on a fresh Debian 12 machine: a new bookworm system made by debootstrap
# (Debian's required and important packages, none of what the program needs), with this
# machine's apt sources and its resolver, and a clone of this repository's HEAD in /root. Only
# scripts/example is timed (apt-get update and install, configure, build, the run), from a
# shell in the chroot; making the system is not. Prints the example's output and the seconds.
# Needs root and the network; installs debootstrap on this machine when it is missing.
# Usage: bench/fresh_example.sh [--base DIR] [--keep]
#   --base DIR  make the fresh system once in DIR (kept) and time each run on a copy of it
#   --keep      leave the system the run used in place, and print where it is
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
base=
keep=0
while (($#)); do
  case $1 in
    --base) base=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: bench/fresh_example.sh [--base DIR] [--keep]" >&2; exit 2 ;;
  esac
done
[ "$(id -u)" -eq 0 ] || { echo "bench/fresh_example.sh: needs root (debootstrap, chroot)" >&2; exit 2; }
if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends debootstrap >/dev/null
fi

# The mirror this machine's apt uses for Debian itself.
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null |
  grep -v security | head -n 1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $3 == "bookworm" { print $2; exit }' \
  /etc/apt/sources.list 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-fresh.XXXXXX")
root=$work/root
mounted=()
cleanup() {
  local m
  for ((m = ${#mounted[@]} - 1; m >= 0; m--)); do umount -l "${mounted[m]}" || true; done
  if ((keep)); then echo "the system is kept in $root"; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT

make_system() {
  debootstrap bookworm "$1" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    { tail -n 20 "$work/debootstrap.log" >&2; echo "debootstrap failed" >&2; exit 1; }
}
if [ -n "$base" ]; then
  [ -x "$base/usr/bin/apt-get" ] || make_system "$base"
  cp -a "$base" "$root"
else
  make_system "$root"
fi
# The same sources as this machine (debootstrap writes its one suite), and its resolver.
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list.d/*.sources "$root/etc/apt/sources.list.d/" 2>/dev/null ||
  cp /etc/apt/sources.list "$root/etc/apt/sources.list"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
git clone -q "$repo" "$root/root/quorvane"
for m in proc sys dev dev/pts; do
  mount --bind "/$m" "$root/$m"
  mounted+=("$root/$m")
done

echo "fresh bookworm from $mirror; packages installed before: $(chroot "$root" dpkg-query -W | wc -l)"
start=$(date +%s.%N)
chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
  bash -c 'cd /root/quorvane && scripts/example' >"$work/example.log" 2>&1 || status=$?
end=$(date +%s.%N)
sed -n '/^beep$/,$p' "$work/example.log"
if [ "${status:-0}" -ne 0 ]; then
  tail -n 30 "$work/example.log" >&2
  echo "scripts/example failed (exit ${status})" >&2
  exit 1
fi
echo "packages installed after: $(chroot "$root" dpkg-query -W | wc -l)"
printf 'scripts/example on a fresh system: %.1f s\n' "$(awk -v a="$start" -v b="$end" 'BEGIN { print b - a }')"
