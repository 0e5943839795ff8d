#!/usr/bin/env bash
# The plug-in's decode of a JPEG PICT against libjpeg-turbo's own djpeg on
# the same compressed stream, in one hyperfine run: `pctconv decode` of a
# picture ImageMagick wrote with `-compress JPEG` (the JPEG image in a
# QuickTime opcode, a placeholder after it) to a 24-bit BMP, and `djpeg` of
# the stream taken out of that picture to a PPM. Then the peak resident
# memory of pctconv at each size: it streams the rows, so it stays flat.
#
#   bash bench/quicktime.sh                       # 4000x3000 and 8000x8000
#   bash bench/quicktime.sh --sizes 1000x750 --runs 3
#   bash bench/quicktime.sh --quick               # 64 x 64, two runs: does it work?
#
# Builds pctconv and bench_quicktime_extract (native preset) when missing.
# Everything lives in a temporary folder that is removed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="4000x3000 8000x8000"
runs=10
warmup=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --quick) sizes="64x64"; runs=2; warmup=0; shift ;;
    -h|--help) sed -n '2,14p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "quicktime.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

IM=/usr/bin/convert
PCTCONV="${PCTCONV:-$PWD/build/native/bin/pctconv}"
EXTRACT="$PWD/build/native/bin/bench_quicktime_extract"
if [ ! -x "$PCTCONV" ] || [ ! -x "$EXTRACT" ]; then
  echo "Building pctconv and bench_quicktime_extract (native preset)"
  cmake --preset native >/dev/null
  cmake --build --preset native -j 8 --target pctconv kelpct32 bench_quicktime_extract >/dev/null
fi
for tool in hyperfine djpeg /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "quicktime.sh: $tool is missing (scripts/install-deps)" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelpct-quicktime.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Room for 8000 x 8000 in ImageMagick's memory (Debian's policy allows less).
mkdir -p "$work/magick"
cat >"$work/magick/policy.xml" <<'POLICY'
<policymap>
  <policy domain="resource" name="memory" value="8GiB"/>
  <policy domain="resource" name="map" value="8GiB"/>
  <policy domain="resource" name="disk" value="16GiB"/>
  <policy domain="resource" name="area" value="1GP"/>
</policymap>
POLICY
export MAGICK_CONFIGURE_PATH="$work/magick"

peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
median_ms() {
  awk -F, -v name="$2" 'NR > 1 && $1 == name {printf "%.1f", $4 * 1000}' "$1"
}

results="$work/results.txt"
: >"$results"
for size in $sizes; do
  dir="$work/$size"
  mkdir -p "$dir"
  echo "== $size: making the picture"
  # Photo-like: a colour gradient with noise, baseline JPEG at quality 90.
  "$IM" -size "$size" -seed 7 gradient:'#2040c0-#e0a030' -attenuate 0.3 +noise Gaussian \
    -blur 0x1 -depth 8 "ppm:$dir/source.ppm"
  "$IM" "$dir/source.ppm" -quality 90 -compress JPEG "PICT:$dir/in.pct"
  rm -f "$dir/source.ppm"
  "$EXTRACT" "$dir/in.pct" "$dir/in.jpg" >"$dir/fields.txt"
  ours=("$PCTCONV" decode --no-progress "$dir/in.pct" "$dir/out.bmp")
  theirs=(djpeg -outfile "$dir/out.ppm" "$dir/in.jpg")
  "${ours[@]}"
  "${theirs[@]}"
  # The same pixels, or the timing compares different work.
  mismatch=$(/usr/bin/compare -metric AE "$dir/out.bmp" "$dir/out.ppm" null: 2>&1 || true)
  if [ "$mismatch" != "0" ]; then
    echo "quicktime.sh: pctconv and djpeg decode differently ($mismatch pixels)" >&2
    exit 1
  fi
  csv="$work/$size.csv"
  hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
    -n pctconv "${ours[*]}" -n djpeg "${theirs[*]}" >/dev/null
  p_ours=$(peak_kib "${ours[@]}")
  p_theirs=$(peak_kib "${theirs[@]}")
  echo "$size $(stat -c %s "$dir/in.jpg") $(median_ms "$csv" pctconv) $(median_ms "$csv" djpeg)" \
    "$p_ours $p_theirs" >>"$results"
  rm -rf "$dir"
done

echo
echo "Median times of $runs runs (hyperfine -N) and peak resident memory (/usr/bin/time -v);"
echo "$(nproc) cores, $(date -u +%Y-%m-%d)."
echo
awk '
  function mib(k) { return sprintf("%.1f", k / 1024) }
  BEGIN {
    print "| size | JPEG bytes | pctconv ms | djpeg ms | pctconv / djpeg | pctconv MiB | djpeg MiB |"
    print "|---|---:|---:|---:|---:|---:|---:|"
  }
  { printf "| %s | %s | %s | %s | %.2f | %s | %s |\n", $1, $2, $3, $4, $3 / $4, mib($5), mib($6) }
' "$results"
