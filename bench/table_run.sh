#!/usr/bin/env bash
# Measures a table run over generated CSVs of growing size: wall time and peak memory per run,
# to show that the run streams (memory flat in the number of records).
# Usage: bench/table_run.sh [rows...]   (default: 10000 100000 1000000)
set -euo pipefail
cd "$(dirname "$0")/.."
program=${QUORVANE:-build/bin/quorvane}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rows=("$@")
[ ${#rows[@]} -gt 0 ] || rows=(10000 100000 1000000)
printf '%10s %10s %12s\n' rows seconds peak_kib
for n in "${rows[@]}"; do
  csv="$work/t$n.csv"
  awk -v n="$n" 'BEGIN {
    print "ID,Name,SX,SY,SZ,EX,EY,EZ";
    srand(7);
    for (i = 1; i <= n; i++)
      printf "%d,bore %d,%.3f,%.3f,%.2f,%.3f,%.3f,%.2f\n", i, i, rand()*1e5, rand()*1e5,
             rand()*500, rand()*1e5, rand()*1e5, rand()*500 }' > "$csv"
  echo '"Integer","String","Real","Real","Real","Real","Real","Real"' > "${csv%.csv}.csvt"
  /usr/bin/time -f '%e %M' -o "$work/time" "$program" run --table "$csv" --input "t$n" \
    --from-x SX --from-y SY --from-z SZ --to-x EX --to-y EY --to-z EZ --records all \
    --output "$work/out$n.shp" >/dev/null
  read -r secs kib < "$work/time"
  printf '%10s %10s %12s\n' "$n" "$secs" "$kib"
done
