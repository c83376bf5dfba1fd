#!/usr/bin/env bash
# Times the program against ogr2ogr (GDAL's SQLite dialect) making the same line shapefiles from
# generated data: a table of bores at each size (also written as a GeoPackage layer, against
# ogr2ogr writing the same) and a point layer. Beside them it times the read
# floor: GDAL reading the same input alone, opened with the options the program's host gives it and
# every field of every feature fetched (bench/read_floor.cpp), which no run of the program can beat,
# and for the table the job floor: the whole job done plainly in parallel with the standard library
# only (bench/job_floor.cpp, on as many threads as the pinned CPUs), its output checked to be the
# program's byte for byte.
# Runs alternate, the table shows medians of wall time and peak memory and the program's time as a
# multiple of the floor's and of the peer's, and both outputs are checked against each other
# first, so a fast wrong answer never shows as a win.
#
# Usage: bench/run_bench.sh [--rows "1000000 4000000"] [--points 1000000] [--legs 1000000]
#                           [--runs 3] [--program PATH] [--floor PATH] [--job-floor PATH]
#                           [--cores LIST] [--keep DIR] [--quick]
#   --rows     table sizes (rows), space-separated
#   --points   size of the point layer
#   --legs     flight legs timed as straight lines and as geodesics (x_floor: geodesic / straight)
#   --runs     runs of each side per case; medians are reported
#   --program  the quorvane binary (default $QUORVANE, else build/bin/quorvane)
#   --floor    the read floor's binary (default build/bin/quorvane_read_floor, which scripts/build
#              makes)
#   --job-floor the job floor's binary (default build/bin/quorvane_job_floor, which scripts/build
#              makes)
#   --cores    pin every side (program, floor, peer) to these CPUs (taskset -c LIST)
#   --keep     generate into DIR (new or empty) and leave data and outputs there
#   --quick    smoke run: 20000 rows and points, 1 run
# shellcheck disable=SC2034  # run_case takes its argument arrays by name
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${QUORVANE:-$root/build/bin/quorvane}
floor=$root/build/bin/quorvane_read_floor
job_floor=$root/build/bin/quorvane_job_floor
rows_list="1000000 4000000"
points=1000000
legs=1000000
runs=3
cores=""
keep=""

die() {
  echo "run_bench: $*" >&2
  exit 1
}
usage() {
  sed -n '14,28s/^# \{0,1\}//p' "$0"
  exit "${1:-0}"
}
need_value() { [ $# -ge 2 ] || die "$1 needs a value"; }

while [ $# -gt 0 ]; do
  case $1 in
    --rows) need_value "$@"; rows_list=$2; shift 2 ;;
    --points) need_value "$@"; points=$2; shift 2 ;;
    --legs) need_value "$@"; legs=$2; shift 2 ;;
    --runs) need_value "$@"; runs=$2; shift 2 ;;
    --program) need_value "$@"; program=$2; shift 2 ;;
    --floor) need_value "$@"; floor=$2; shift 2 ;;
    --job-floor) need_value "$@"; job_floor=$2; shift 2 ;;
    --cores) need_value "$@"; cores=$2; shift 2 ;;
    --keep) need_value "$@"; keep=$2; shift 2 ;;
    --quick) rows_list=20000; points=20000; legs=20000; runs=1; shift ;;
    -h | --help) usage 0 ;;
    *) echo "run_bench: unknown argument: $1" >&2; usage 2 >&2 ;;
  esac
done

read -r -a sizes <<< "$rows_list"
[ ${#sizes[@]} -gt 0 ] || die "--rows is empty"
for n in "${sizes[@]}" "$points" "$runs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || die "not a positive whole number: '$n' (--rows, --points, --runs)"
done
[ -x /usr/bin/time ] || die "/usr/bin/time is missing (Debian package 'time'; scripts/setup installs it)"
for tool in ogr2ogr ogrinfo python3; do
  command -v "$tool" > /dev/null || die "$tool is missing (scripts/setup installs it)"
done
# Resolve the binaries against the caller's folder: every run below happens inside the work folder.
case $program in /*) ;; *) program=$PWD/$program ;; esac
[ -x "$program" ] || die "program not found or not executable: $program (build it, or give --program)"
case $floor in /*) ;; *) floor=$PWD/$floor ;; esac
[ -x "$floor" ] || die "read floor not found or not executable: $floor (scripts/build makes it, or give --floor)"
case $job_floor in /*) ;; *) job_floor=$PWD/$job_floor ;; esac
[ -x "$job_floor" ] || die "job floor not found or not executable: $job_floor (scripts/build makes it, or give --job-floor)"
pin=()
if [ -n "$cores" ]; then
  taskset -c "$cores" true || die "--cores $cores: taskset refused the CPU list"
  pin=(taskset -c "$cores")
fi
threads=$("${pin[@]}" nproc)

if [ -n "$keep" ]; then
  mkdir -p "$keep" || die "--keep $keep: cannot create the folder"
  [ -z "$(ls -A "$keep")" ] || die "--keep $keep: the folder is not empty"
  work=$(cd "$keep" && pwd)
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# Bores in a projected CRS (UTM-like metres): collar anywhere in a 400 x 700 km block at 50-1500 m,
# bottom 5-600 m away in plan and 30-1200 m deeper. A fixed seed makes every size a prefix of the
# larger ones, so the same record has the same values at every size.
generate_table() { # rows dir
  mkdir -p "$2"
  python3 - "$1" "$2/records.csv" << 'EOF' || die "generating $2/records.csv failed"
import math, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(20261222)
with open(path, "w", buffering=1 << 20) as f:
    f.write("ID,name,category,SX,SY,SZ,EX,EY,EZ\n")
    for i in range(1, n + 1):
        sx = rng.uniform(300000, 700000)
        sy = rng.uniform(6500000, 7200000)
        sz = rng.uniform(50, 1500)
        azimuth = rng.uniform(0, 2 * math.pi)
        reach = rng.uniform(5, 600)
        depth = rng.uniform(30, 1200)
        f.write("%d,bore %d,%d,%.3f,%.3f,%.2f,%.3f,%.3f,%.2f\n" % (
            i, i, rng.randrange(1, 50), sx, sy, sz,
            sx + reach * math.sin(azimuth), sy + reach * math.cos(azimuth), sz - depth))
EOF
  echo '"Integer","String","Integer","Real","Real","Real","Real","Real","Real"' > "$2/records.csvt" ||
    die "cannot write $2/records.csvt"
}

# Runs one timed command in a folder; its wall seconds and peak KiB are appended to the arrays
# <tag>_secs and <tag>_kib.
timed() { # tag dir log_prefix command...
  local tag=$1 dir=$2 log=$3
  shift 3
  local -n secs_of=${tag}_secs kib_of=${tag}_kib
  if ! (cd "$dir" && exec /usr/bin/time -f '%e %M' -o "$log.time" "${pin[@]}" "$@") \
    > "$log.out" 2> "$log.err"; then
    echo "run_bench: FAILED ($tag): $*" >&2
    tail -n 20 "$log.out" "$log.err" "$log.time" >&2
    exit 1
  fi
  if [ -s "$log.err" ]; then
    echo "  note ($tag) printed on standard error:" >&2
    head -n 5 "$log.err" | sed 's/^/    /' >&2
  fi
  local secs kib
  read -r secs kib < "$log.time" || die "$tag: cannot read $log.time"
  secs_of+=("$secs")
  kib_of+=("$kib")
}

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

feature_count() { ogrinfo -so -al "$1" | awk '/^Feature Count:/ { print $3 }'; }

check_count() { # file expected
  local got
  got=$(feature_count "$1")
  [ "$got" = "$2" ] || die "MISMATCH: $1 has ${got:-no} features, the input has $2 rows"
}

# Compares five fixed records of the two outputs: the ID, the given fields and the line's vertices,
# each within 1e-6 relative.
check_sample() { # rows first_fid program.shp peer.shp fields...
  local n=$1 first=$2 ours=$3 theirs=$4
  shift 4
  local fid
  for fid in $(printf '%s\n' 0 $((n / 7)) $((n / 3)) $((n / 2 + 1)) $((n - 1)) | sort -nu |
    awk -v first="$first" '{ print $1 + first }'); do
    ogrinfo -q -al -fid "$fid" "$ours" > "$ours.fid$fid" || die "ogrinfo cannot read feature $fid of $ours"
    ogrinfo -q -al -fid "$fid" "$theirs" > "$theirs.fid$fid" ||
      die "ogrinfo cannot read feature $fid of $theirs"
    python3 - "$fid" "$ours.fid$fid" "$theirs.fid$fid" "$@" << 'EOF' || die "MISMATCH at feature $fid: $ours against $theirs"
import re, sys
fid, ours, theirs, fields = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]

def parse(path):
    values, vertices = {}, None
    for line in open(path):
        m = re.match(r"\s+(\w+) \(\w+\) = (.*)$", line)
        if m:
            values[m.group(1)] = m.group(2)
        elif re.match(r"\s+(LINESTRING|POINT)", line):
            number = r"[-+]?[0-9]+(?:\.[0-9]*)?(?:[eE][-+]?[0-9]+)?"
            vertices = [float(x) for x in re.findall(number, line.split("(", 1)[1])]
    return values, vertices

def close(a, b):
    return abs(a - b) <= 1e-6 * max(abs(a), abs(b), 1.0)

a, av = parse(ours)
b, bv = parse(theirs)
bad = []
for name in ["ID"] + fields:
    if name not in a or name not in b:
        bad.append("%s: %s in ours, %s in the peer's" % (
            name, a.get(name, "missing"), b.get(name, "missing")))
    elif not close(float(a[name]), float(b[name])):
        bad.append("%s: %s against %s" % (name, a[name], b[name]))
if av is None or bv is None or len(av) != len(bv) or not all(map(close, av, bv)):
    bad.append("geometry: %s against %s" % (av, bv))
for line in bad:
    print("  feature %s: %s" % (fid, line), file=sys.stderr)
sys.exit(1 if bad else 0)
EOF
  done
}

results=() # "case rows prog_s floor_s peer_s prog_kib floor_kib peer_kib job_s job_kib"
declare -A table_secs table_kib

# The read floor's runs must have read every record: its first line is "features N".
check_floor() { # log expected
  local got
  got=$(awk '$1 == "features" { print $2; exit }' "$1")
  [ "$got" = "$2" ] || die "MISMATCH: the read floor read ${got:-no} features ($1), the input has $2 rows"
}

# One case: runs of the program, the read floor and the peer alternate, then the last outputs are
# checked. The arguments after the input the floor reads are the names of arrays: the program's
# arguments, ogr2ogr's, and the fields to compare; then the outputs' extension (shp, gpkg) and the
# id of their first feature (a GeoPackage counts from 1).
run_case() { # case rows dir input program_args peer_args fields [extension [first_fid]]
  local case=$1 n=$2 dir=$3 input=$4 prog_name=$5 peer_name=$6 fields_name=$7
  local ext=${8:-shp} first=${9:-0}
  local -n prog_args=$prog_name peer_args=$peer_name fields=$fields_name
  prog_secs=() prog_kib=() floor_secs=() floor_kib=() peer_secs=() peer_kib=() job_secs=() job_kib=()
  local r
  for ((r = 1; r <= runs; r++)); do
    rm -f "$dir"/prog.* "$dir"/peer.*
    timed prog "$dir" "$dir/log.prog$r" "$program" "${prog_args[@]}" --output "prog.$ext"
    timed floor "$dir" "$dir/log.floor$r" "$floor" "$input"
    check_floor "$dir/log.floor$r.out" "$n"
    timed peer "$dir" "$dir/log.peer$r" ogr2ogr "${peer_args[@]}"
    if [ "$case" = table ]; then
      rm -f "$dir"/job.*
      timed job "$dir" "$dir/log.job$r" "$job_floor" "$input" job.shp "$threads"
    fi
    echo "  $case $n run $r: program ${prog_secs[-1]} s ${prog_kib[-1]} KiB," \
      "floor ${floor_secs[-1]} s ${floor_kib[-1]} KiB, peer ${peer_secs[-1]} s ${peer_kib[-1]} KiB"
  done
  check_count "$dir/prog.$ext" "$n"
  check_count "$dir/peer.$ext" "$n"
  check_sample "$n" "$first" "$dir/prog.$ext" "$dir/peer.$ext" "${fields[@]}"
  echo "  $case $n: counts and sample agree"
  local js=- jk=- e
  if [ "$case" = table ]; then
    for e in shp shx dbf; do
      cmp -s "$dir/prog.$e" "$dir/job.$e" || die "MISMATCH: the job floor's job.$e is not the program's prog.$e ($dir)"
    done
    echo "  $case $n: the job floor wrote the program's .shp, .shx and .dbf byte for byte"
    js=$(median "${job_secs[@]}")
    jk=$(median "${job_kib[@]}")
  fi
  local ps pk
  ps=$(median "${prog_secs[@]}")
  pk=$(median "${prog_kib[@]}")
  results+=("$case $n $ps $(median "${floor_secs[@]}") $(median "${peer_secs[@]}") $pk $(
    median "${floor_kib[@]}") $(median "${peer_kib[@]}") $js $jk")
  if [ "$case" = table ]; then
    table_secs[$n]=$ps
    table_kib[$n]=$pk
  fi
  [ -n "$keep" ] || rm -f "$dir"/prog.* "$dir"/peer.* "$dir"/job.*
}

commit=$(git -C "$root" rev-parse --short HEAD 2> /dev/null || echo unknown)
[ -z "$(git -C "$root" status --porcelain -- src 2> /dev/null)" ] || commit="$commit (src has uncommitted changes)"
echo "program: $program (checkout $commit)"
echo "peer:    $(ogr2ogr --version)"
echo "floor:   $floor"
echo "runs: $runs, cores: ${cores:-any}, work folder: $work${keep:+ (kept)}"

table_fields=(Dist_2D Dist_3D From_X From_Y From_Z To_X To_Y To_Z)
table_prog=(run --table records.csv --input records --from-x SX --from-y SY --from-z SZ
  --to-x EX --to-y EY --to-z EZ --records all)
line3d="MakeLine(MakePointZ(SX, SY, SZ), MakePointZ(EX, EY, EZ))"
table_peer=(-f "ESRI Shapefile" peer.shp records.csv -dialect SQLite -nln lines -sql
  "SELECT *, ST_Length($line3d) AS Dist_2D, ST_3DLength($line3d) AS Dist_3D,
   SX AS From_X, SY AS From_Y, SZ AS From_Z, EX AS To_X, EY AS To_Y, EZ AS To_Z,
   MakeLine(MakePoint(SX, SY), MakePoint(EX, EY)) AS geometry FROM records")

# The same table into a GeoPackage layer, against ogr2ogr writing the same layer.
gpkg_prog=("${table_prog[@]}" --format GPKG --output-layer lines)
gpkg_peer=(-f GPKG peer.gpkg "${table_peer[@]:3}")

for n in "${sizes[@]}"; do
  [ -z "${table_secs[$n]+x}" ] || continue
  echo "generating $n rows"
  generate_table "$n" "$work/$n"
  echo "table case, $n rows"
  run_case table "$n" "$work/$n" records.csv table_prog table_peer table_fields
  echo "GeoPackage case, $n rows"
  run_case gpkg "$n" "$work/$n" records.csv gpkg_prog gpkg_peer table_fields gpkg 1
done

# The point layer: collars as points, the bottom's plan position as attributes.
echo "generating $points points"
pdir=$work/points
mkdir -p "$pdir"
if [ -f "$work/$points/records.csv" ]; then
  source_csv=$work/$points/records.csv
else
  generate_table "$points" "$pdir/source"
  source_csv=$pdir/source/records.csv
fi
ogr2ogr -f "ESRI Shapefile" "$pdir/points.shp" "$source_csv" -nln points -a_srs EPSG:32633 \
  -oo X_POSSIBLE_NAMES=SX -oo Y_POSSIBLE_NAMES=SY -oo KEEP_GEOM_COLUMNS=NO \
  -select ID,name,category,EX,EY || die "making $pdir/points.shp failed"
rm -rf "$pdir/source"
check_count "$pdir/points.shp" "$points"

point_fields=(Dist_2D From_X From_Y To_X To_Y)
point_prog=(run --layer points.shp --input points --from-x "[Shape]" --from-y "[Shape]"
  --to-x EX --to-y EY --records all)
line2d="MakeLine(geometry, MakePoint(EX, EY, ST_SRID(geometry)))"
point_peer=(-f "ESRI Shapefile" peer.shp points.shp -dialect SQLite -nln lines -sql
  "SELECT ID, name, category, EX, EY, ST_Length($line2d) AS Dist_2D,
   ST_X(geometry) AS From_X, ST_Y(geometry) AS From_Y, EX AS To_X, EY AS To_Y,
   $line2d AS geometry FROM points")
echo "point case, $points points"
run_case points "$points" "$pdir" points.shp point_prog point_peer point_fields

# Flight legs in longitude and latitude (about 50 vertices each at 100 km), as straight lines and
# as geodesics: the geodesic run against the straight one of the same table.
echo "generating $legs flight legs"
ldir=$work/legs
mkdir -p "$ldir"
python3 - "$legs" "$ldir/legs.csv" << 'EOF2' || die "generating $ldir/legs.csv failed"
import math, random, sys
n, path = int(sys.argv[1]), sys.argv[2]
rng = random.Random(20261226)
with open(path, "w", buffering=1 << 20) as f:
    f.write("ID,name,LON1,LAT1,LON2,LAT2\n")
    for i in range(1, n + 1):
        lon1, p1 = rng.uniform(-180, 180), math.asin(rng.uniform(-0.95, 0.95))
        d, az = rng.uniform(100e3, 9900e3) / 6371008.8, rng.uniform(0, 2 * math.pi)
        p2 = math.asin(math.sin(p1) * math.cos(d) + math.cos(p1) * math.sin(d) * math.cos(az))
        l2 = math.radians(lon1) + math.atan2(math.sin(az) * math.sin(d) * math.cos(p1),
                                             math.cos(d) - math.sin(p1) * math.sin(p2))
        f.write("%d,leg %d,%.6f,%.6f,%.6f,%.6f\n" % (i, i, lon1, math.degrees(p1),
                                                    (math.degrees(l2) + 540) % 360 - 180,
                                                    math.degrees(p2)))
EOF2
echo '"Integer","String","Real","Real","Real","Real"' > "$ldir/legs.csvt"
legs_run=(run --table legs.csv --srs EPSG:4326 --input legs --from-x LON1 --from-y LAT1
  --to-x LON2 --to-y LAT2 --records all)
straight_secs=() straight_kib=() geodesic_secs=() geodesic_kib=()
for ((r = 1; r <= runs; r++)); do
  rm -f "$ldir"/straight.* "$ldir"/geodesic.*
  timed straight "$ldir" "$ldir/log.straight$r" "$program" "${legs_run[@]}" --output straight.shp
  timed geodesic "$ldir" "$ldir/log.geodesic$r" "$program" "${legs_run[@]}" --output geodesic.shp \
    --line-type geodesic --max-segment 100000
  echo "  legs $legs run $r: straight ${straight_secs[-1]} s ${straight_kib[-1]} KiB," \
    "geodesic ${geodesic_secs[-1]} s ${geodesic_kib[-1]} KiB"
done
check_count "$ldir/straight.shp" "$legs"
check_count "$ldir/geodesic.shp" "$legs"
# The geodesic case's "floor" column is the straight run of the same legs.
results+=("geodesic $legs $(median "${geodesic_secs[@]}") $(median "${straight_secs[@]}") - $(
  median "${geodesic_kib[@]}") $(median "${straight_kib[@]}") - - -")
[ -n "$keep" ] || rm -f "$ldir"/straight.* "$ldir"/geodesic.*

# The README's example, as scripts/example runs it, writing into the work folder.
echo "example case"
edir=$work/example
mkdir -p "$edir"
example_rows=$(feature_count "$root/examples/wells.csv")
prog_secs=() prog_kib=()
for ((r = 1; r <= runs; r++)); do
  rm -f "$edir"/wells_lines.*
  timed prog "$edir" "$edir/log$r" "$program" run --map "$root/examples/survey.json" --input "Wells : Table" \
    --from-x SX --from-y SY --from-z SZ --to-x EX --to-y EY --to-z EZ \
    --records all --output "$edir/wells_lines.shp" --delete-existing --add-layer
done
check_count "$edir/wells_lines.shp" "$example_rows"
results+=("example $example_rows $(median "${prog_secs[@]}") - - $(median "${prog_kib[@]}") - - - -")

echo
# x_floor is the program's time over the read floor's, x_job over the job floor's, x_peer over
# the peer's.
awk 'function secs(v) { return v == "-" ? "-" : sprintf("%.2f", v) }
function times(a, b) { return (b == "-" || b == 0) ? "-" : sprintf("%.2f", a / b) }
function mib(v) { return v == "-" ? "-" : sprintf("%.1f", v / 1024) }
BEGIN {
  printf "%-8s %9s %10s %8s %8s %8s %8s %8s %8s %9s %9s %9s %9s %12s\n", "case", "rows",
         "program_s", "floor_s", "x_floor", "job_s", "x_job", "peer_s", "x_peer", "prog_MiB",
         "floor_MiB", "job_MiB", "peer_MiB", "prog_rows/s" }
{
  rate = ($3 == 0) ? "-" : sprintf("%.0f", $2 / $3)
  printf "%-8s %9d %10.2f %8s %8s %8s %8s %8s %8s %9.1f %9s %9s %9s %12s\n", $1, $2, $3,
         secs($4), times($3, $4), secs($9), times($3, $9), secs($5), times($3, $5), $6 / 1024,
         mib($7), mib($10), mib($8), rate }' \
  < <(printf '%s\n' "${results[@]}")

# Linearity and flatness over the smallest and largest table sizes.
mapfile -t measured < <(printf '%s\n' "${!table_secs[@]}" | sort -n)
if [ ${#measured[@]} -ge 2 ]; then
  small=${measured[0]} large=${measured[-1]}
  awk -v s="$small" -v l="$large" -v ts="${table_secs[$small]}" -v tl="${table_secs[$large]}" \
    -v ks="${table_kib[$small]}" -v kl="${table_kib[$large]}" 'BEGIN {
    printf "linearity: program %d rows s / %d rows s = %.2f (linear: %.2f)\n", l, s, tl / ts, l / s
    printf "flatness:  program %d rows RSS / %d rows RSS = %.2f (flat: 1.00)\n", l, s, kl / ks }'
else
  echo "linearity, flatness: need two table sizes (--rows)"
fi
