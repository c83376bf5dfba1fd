#!/usr/bin/env bash
# Runs an installed quorvane on a copy of the example data from a folder of its own, with none of
# the caller's environment (no library path, no build tree), and reads the output back with
# ogrinfo. Usage: run_example.sh QUORVANE EXAMPLES_DIR WORK_DIR
set -euo pipefail
quorvane=$1
examples=$2
work=$3
mkdir -p "$work/data" "$work/out" "$work/elsewhere"
cp "$examples"/* "$work/data/"
cd "$work/elsewhere"
env -i PATH=/usr/bin:/bin HOME="$work" ${LSAN_OPTIONS:+LSAN_OPTIONS=$LSAN_OPTIONS} \
    "$quorvane" run --map "$work/data/survey.json" --input "Wells : Table" \
    --from-x SX --from-y SY --from-z SZ --to-x EX --to-y EY --to-z EZ \
    --records all --output "$work/out/wells_lines.shp" >"$work/run.log" 2>&1 ||
    { echo "FAIL: $quorvane run ended with $?:" >&2; cat "$work/run.log" >&2; exit 1; }

# One line per row of the CSV; the first bore goes 30 east, 40 north and 50 down.
rows=$(($(wc -l <"$work/data/wells.csv") - 1))
summary=$(ogrinfo -ro -so -al "$work/out/wells_lines.shp")
first=$(ogrinfo -ro -q -al -where "WELL_ID = 1" "$work/out/wells_lines.shp")
failed=0
for expected in "Geometry: Line String" "Feature Count: $rows"; do
    grep -qxF "$expected" <<<"$summary" || { echo "FAIL: the output has no \"$expected\"" >&2; failed=1; }
done
for expected in "Dist_2D (Real) = 50.000000000" "Dist_3D (Real) = 70.710678" \
    "LINESTRING (512000 5402000,512030 5402040)"; do
    grep -qF "$expected" <<<"$first" || { echo "FAIL: bore 1 has no \"$expected\"" >&2; failed=1; }
done
((failed == 0)) || { echo "$summary"; echo "$first"; } >&2
exit $failed
