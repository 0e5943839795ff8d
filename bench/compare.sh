#!/usr/bin/env bash
# pctconv against the general image tools a user would otherwise pick, side
# by side in one run: `pctconv decode` against ImageMagick and GraphicsMagick
# on 24-bit and 8-bit PICT files written by ImageMagick, and `pctconv encode`
# against both on the same BMP files, at 4000 x 3000 and 8000 x 8000.
# Prints a table of median times with our speed-up over each tool, and the
# peak resident memory of every command. Then the floor: pctconv against `cp`
# of its input (decode and encode to and from BMP, into a new output and over
# an existing one; medians, and each command's mean user and system time),
# decode to PNG against GraphicsMagick with the file sizes,
# and `-j` over 1000 small files against one job.
#
#   bash bench/compare.sh                  # the full comparison
#   bash bench/compare.sh --sizes 2000x1500 --runs 5
#   bash bench/compare.sh --only decode    # or encode
#   bash bench/compare.sh --quick          # 64 x 64, two runs: does it work?
#   bash bench/compare.sh --only jobs      # the -j line alone
#   bash bench/compare.sh --floor --only decode   # the floor table alone
#   bash bench/compare.sh --only jobs --cpus 0-3   # on those cores, -j 4
#
# PCTCONV=path/to/pctconv picks another build of the converter;
# PCTCONV_BEFORE=path/to/other/pctconv adds that build to the floor's runs,
# timed side by side with the first, and its ratios to the floor table, and
# to the -j run (one job and all, side by side with the first).
#
# Installs hyperfine, imagemagick, graphicsmagick and time when missing, and
# builds pctconv (native preset) when it is not built yet. Every input and
# output lives in a temporary folder that is removed at the end; nothing is
# left in the source tree.
set -euo pipefail
cd "$(dirname "$0")/.."

sizes="4000x3000 8000x8000"
runs=10
warmup=1
directions="decode encode"
cpus=""
floor_only=""
while [ $# -gt 0 ]; do
  case "$1" in
    --sizes) sizes="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --only) directions="$2"; shift 2 ;;
    --cpus) cpus="$2"; shift 2 ;;
    --quick) sizes="64x64"; runs=2; warmup=0; shift ;;
    --floor) floor_only=1; shift ;;
    -h|--help) sed -n '2,24p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "compare.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done

# ---- tools
have_pkg() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
need=()
for pkg in hyperfine imagemagick graphicsmagick time; do
  have_pkg "$pkg" || need+=("$pkg")
done
if [ ${#need[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${need[@]}"
fi
# A `convert` earlier in PATH may be something else: always Debian's.
IM=/usr/bin/convert
GM=$(command -v gm)
PCTCONV="${PCTCONV:-$PWD/build/native/bin/pctconv}"
BEFORE="${PCTCONV_BEFORE:-}"
if [ ! -x "$PCTCONV" ]; then
  echo "Building pctconv (native preset)"
  cmake --preset native >/dev/null
  cmake --build --preset native -j "$(nproc)" --target pctconv >/dev/null
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kelpct-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT

# Debian's ImageMagick policy keeps a picture's pixels in at most 256 MiB of
# memory and 1 GiB of disk, too little for 8000 x 8000. A policy of our own,
# found first on MAGICK_CONFIGURE_PATH, lets it hold them in memory: it is
# measured at its best, not slowed down by a pixel cache on disk.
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

# ---- inputs: a photo-like picture (a colour gradient with noise, rows that
# hardly compress) as 24-bit and 8-bit PICT files written by ImageMagick, and
# the same pixels as uncompressed BMP files.
make_inputs() {
  local size=$1 dir=$2
  mkdir -p "$dir"
  "$IM" -size "$size" -seed 7 gradient:'#2040c0-#e0a030' -attenuate 0.5 +noise Gaussian \
    -depth 8 "ppm:$dir/source.ppm"
  "$IM" "$dir/source.ppm" "PICT:$dir/in24.pct"
  "$IM" "$dir/source.ppm" +dither -colors 256 -type Palette "PICT:$dir/in8.pct"
  "$IM" "$dir/source.ppm" -compress None "BMP3:$dir/in24.bmp"
  "$IM" "$dir/in8.pct" -type Palette -compress None "BMP3:$dir/in8.bmp"
  rm -f "$dir/source.ppm"
}

# Peak resident memory of one run of a command, in KiB.
peak_kib() {
  /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}

# Median of a command from hyperfine's CSV export, in milliseconds.
median_ms() {
  awk -F, -v name="$2" 'NR > 1 && $1 == name {printf "%.1f", $4 * 1000}' "$1"
}

# Mean user and system time of a command from the same export, in
# milliseconds, as "user+system" (one word).
cpu_ms() {
  awk -F, -v name="$2" 'NR > 1 && $1 == name {printf "%.1f+%.1f", $5 * 1000, $6 * 1000}' "$1"
}

results="$work/results.txt"
: >"$results"
floor="$work/floor.txt"
: >"$floor"
png="$work/png.txt"
: >"$png"

# The floor: each conversion against cp of its input to the same output,
# in one hyperfine run, into a new file (removed before each run) and over
# an existing one (left by the run before).
floor_and_png() {
  local size=$1 dir=$2 depth direction scenario in out prepare csv
  for depth in 24 8; do
    for direction in $floor_directions; do
      if [ "$direction" = decode ]; then in="$dir/in$depth.pct"; out="$dir/floor.bmp"
      else in="$dir/in$depth.bmp"; out="$dir/floor.pct"; fi
      for scenario in new existing; do
        if [ "$scenario" = new ]; then prepare="rm -f '$out'"; else prepare="cp '$in' '$out'"; fi
        csv="$work/floor-$size-$depth-$direction-$scenario.csv"
        before=()
        if [ -n "$BEFORE" ]; then
          before=(-n before "$BEFORE $direction --no-progress $in $out")
        fi
        hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
          --prepare "$prepare" "${before[@]}" \
          -n pctconv "$PCTCONV $direction --no-progress $in $out" -n cp "cp $in $out" >/dev/null
        echo "$size $depth $direction $scenario $(median_ms "$csv" pctconv) $(median_ms "$csv" cp)" \
          "$(cpu_ms "$csv" pctconv) $(cpu_ms "$csv" cp)" \
          "$([ -n "$BEFORE" ] && median_ms "$csv" before)" >>"$floor"
      done
    done
  done
  rm -f "$dir/floor.bmp" "$dir/floor.pct"
  [ -z "$floor_only" ] || return 0
  # PNG: GraphicsMagick at its default level against ours at the default,
  # and the sizes of both with ours at level 9.
  for depth in 24 8; do
    in="$dir/in$depth.pct"
    csv="$work/png-$size-$depth.csv"
    hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
      --prepare "rm -f '$dir/ours.png' '$dir/gm.png'" \
      -n pctconv "$PCTCONV decode --no-progress $in $dir/ours.png" \
      -n graphicsmagick "$GM convert $in PNG:$dir/gm.png" >/dev/null
    "$PCTCONV" decode --no-progress "$in" "$dir/ours.png"
    "$GM" convert "$in" "PNG:$dir/gm.png"
    local p_ours p_gm
    p_ours=$(peak_kib "$PCTCONV" decode --no-progress "$in" "$dir/peak.png")
    p_gm=$(peak_kib "$GM" convert "$in" "PNG:$dir/peak.png")
    "$PCTCONV" decode --no-progress --png-level 9 "$in" "$dir/ours9.png"
    echo "$size $depth $(median_ms "$csv" pctconv) $(median_ms "$csv" graphicsmagick)" \
      "$(stat -c %s "$dir/ours.png") $(stat -c %s "$dir/ours9.png") $(stat -c %s "$dir/gm.png")" \
      "$p_ours $p_gm" >>"$png"
    rm -f "$dir"/*.png
  done
}

# -j: 1000 small pictures (200 x 150, 24-bit) decoded to PNG by one job and
# by one job per core (or per core of --cpus, under taskset), in one
# hyperfine run. Beside them, what the machine allows: as many independent
# one-job runs, each over its own share of the files into a folder of its
# own (no shared output folder, no parent), and a pure CPU loop (awk) run
# once and as many times at once, each with its share of the work.
jobs_scaling() {
  local dir="$work/jobs" count=${1:-1000} csv="$work/jobs.csv" cores pin=""
  cores=$(nproc)
  if [ -n "$cpus" ]; then
    pin="taskset -c $cpus "
    cores=$(taskset -c "$cpus" nproc)
  fi
  mkdir -p "$dir/in"
  "$IM" -size 200x150 -seed 3 gradient:'#103070-#f0c050' -attenuate 0.5 +noise Gaussian \
    "PICT:$dir/in/p0.pct"
  for k in $(seq 1 $((count - 1))); do cp "$dir/in/p0.pct" "$dir/in/p$k.pct"; done
  # The same files in one folder a core, for the independent runs.
  for k in $(seq 0 $((count - 1))); do
    mkdir -p "$dir/split/$((k % cores))"
    ln "$dir/in/p$k.pct" "$dir/split/$((k % cores))/p$k.pct"
  done
  cat >"$dir/split.sh" <<SPLIT
#!/usr/bin/env bash
for k in \$(seq 0 $((cores - 1))); do
  $pin"$PCTCONV" decode -q -j 1 -f png -o "$dir/out/\$k" -r "$dir/split/\$k" &
done
wait
SPLIT
  local loops=$((10000000 / cores * cores))
  cat >"$dir/cpu.sh" <<CPU
#!/usr/bin/env bash
for k in \$(seq 1 \$1); do
  $pin awk -v n=\$(($loops / \$1)) 'BEGIN { for (i = 0; i < n; i++) x += i }' &
done
wait
CPU
  local baseline=()
  if [ -n "$BEFORE" ]; then
    baseline=(-n old-one "$pin$BEFORE decode -q -j 1 -f png -o $dir/out -r $dir/in"
      -n old-all "$pin$BEFORE decode -q -j $cores -f png -o $dir/out -r $dir/in")
  fi
  hyperfine -N --style basic --warmup "$warmup" --runs "$((runs < 5 ? runs : 5))" \
    --export-csv "$csv" --prepare "rm -rf '$dir/out'" \
    -n one "$pin$PCTCONV decode -q -j 1 -f png -o $dir/out -r $dir/in" \
    -n all "$pin$PCTCONV decode -q -j $cores -f png -o $dir/out -r $dir/in" \
    "${baseline[@]}" \
    -n split "bash $dir/split.sh" -n cpu-one "bash $dir/cpu.sh 1" \
    -n cpu-all "bash $dir/cpu.sh $cores" >/dev/null
  local one all peak
  one=$(median_ms "$csv" one)
  all=$(median_ms "$csv" all)
  rm -rf "$dir/out"
  peak=$(peak_kib "$PCTCONV" decode -q -j "$cores" -f png -o "$dir/out" -r "$dir/in")
  echo "$count $cores $one $all $peak $(median_ms "$csv" split) $(median_ms "$csv" cpu-one)" \
    "$(median_ms "$csv" cpu-all) $(median_ms "$csv" old-one) $(median_ms "$csv" old-all)" \
    >"$work/jobs.txt"
  rm -rf "$dir"
}

print_jobs() {
  echo
  awk '{ printf "-j on %s small pictures: one job %s ms, %s jobs %s ms: %.1fx, %.2f of the core count (target 0.70: %s); peak %.1f MiB\n",
  $1, $3, $2, $4, $3 / $4, $3 / $4 / $2, ($3 / $4 / $2 >= 0.7 ? "met" : "not met"), $5 / 1024
  printf "what the machine allows: %s independent one-job runs over a share each %s ms (%.2f of the core count); a CPU loop %s ms once, %s ms split %s ways (%.2f)\n",
  $2, $6, $3 / $6 / $2, $7, $8, $2, $7 / $8 / $2
  if ($9 != "") printf "PCTCONV_BEFORE build: one job %s ms, %s jobs %s ms: %.1fx, %.2f of the core count\n",
    $9, $2, $10, $9 / $10, $9 / $10 / $2 }' "$work/jobs.txt"
}

# The floor runs both directions, or with --floor those of --only alone.
floor_directions="decode encode"
[ -z "$floor_only" ] || floor_directions="$directions"

if [ "$directions" = jobs ]; then
  jobs_scaling "$([ "$sizes" = "64x64" ] && echo 20 || echo 1000)"
  print_jobs
  exit 0
fi
for size in $sizes; do
  dir="$work/$size"
  echo "== $size: making the inputs"
  make_inputs "$size" "$dir"
  for depth in 24 8; do
    [ -z "$floor_only" ] || break
    for direction in $directions; do
      if [ "$direction" = decode ]; then
        in="$dir/in$depth.pct"; out="$dir/out.bmp"
        ours=("$PCTCONV" decode --no-progress "$in" "$out")
        im=("$IM" "$in" "BMP3:$out")
        gm=("$GM" convert "$in" "BMP3:$out")
      else
        in="$dir/in$depth.bmp"; out="$dir/out.pct"
        ours=("$PCTCONV" encode --no-progress "$in" "$out")
        im=("$IM" "$in" "PICT:$out")
        gm=("$GM" convert "$in" "PICT:$out")
      fi
      # Each command must work before it is timed.
      for command in ours im gm; do
        declare -n argv=$command
        rm -f "$out"
        if ! "${argv[@]}" >/dev/null 2>&1 || [ ! -s "$out" ]; then
          echo "compare.sh: this command failed: ${argv[*]}" >&2
          exit 1
        fi
        unset -n argv
      done
      csv="$work/$size-$depth-$direction.csv"
      echo "== $size, $depth-bit, $direction"
      hyperfine -N --style basic --warmup "$warmup" --runs "$runs" --export-csv "$csv" \
        --prepare "rm -f '$out'" \
        -n pctconv "${ours[*]}" -n imagemagick "${im[*]}" -n graphicsmagick "${gm[*]}" \
        >/dev/null
      rm -f "$out"
      p_ours=$(peak_kib "${ours[@]}"); rm -f "$out"
      p_im=$(peak_kib "${im[@]}"); rm -f "$out"
      p_gm=$(peak_kib "${gm[@]}"); rm -f "$out"
      echo "$size $depth $direction $(median_ms "$csv" pctconv) $(median_ms "$csv" imagemagick)" \
        "$(median_ms "$csv" graphicsmagick) $p_ours $p_im $p_gm" >>"$results"
    done
  done
  floor_and_png "$size" "$dir"
  rm -rf "$dir"
done

if [ "$directions" != jobs ] && [ -z "$floor_only" ]; then
  if [ "$sizes" = "64x64" ]; then jobs_scaling 20; else jobs_scaling 1000; fi
fi

if [ -z "$floor_only" ]; then
echo
echo "Median times of $runs runs (hyperfine -N) and peak resident memory (/usr/bin/time -v);"
echo "$(nproc) cores, $(date -u +%Y-%m-%d). ImageMagick: /usr/bin/convert, GraphicsMagick: gm convert."
echo
awk '
  function mib(k) { return sprintf("%.1f", k / 1024) }
  BEGIN {
    print "| size | depth | command | pctconv ms | ImageMagick ms | GraphicsMagick ms | vs ImageMagick | vs GraphicsMagick | pctconv MiB | ImageMagick MiB | GraphicsMagick MiB |"
    print "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|"
  }
  {
    printf "| %s | %s-bit | %s | %s | %s | %s | %.1fx | %.1fx | %s | %s | %s |\n",
      $1, $2, $3, $4, $5, $6, $5 / $4, $6 / $4, mib($7), mib($8), mib($9)
  }' "$results"

# The memory of pctconv should not grow with the picture: the plug-in holds
# its buffers only, whatever the size.
echo
awk '
  { key = $2 " " $3; kib = $7
    if (!(key in low) || kib < low[key]) low[key] = kib
    if (!(key in high) || kib > high[key]) high[key] = kib }
  END {
    for (key in low) {
      split(key, part, " ")
      printf "pctconv %s-bit %s: peak %.1f to %.1f MiB across sizes (spread %.1f MiB)\n",
        part[1], part[2], low[key] / 1024, high[key] / 1024, (high[key] - low[key]) / 1024
    }
  }' "$results" | sort
fi

echo
echo "The floor: pctconv against cp of its input, medians of $runs runs in one hyperfine run"
echo "($(findmnt -n -o FSTYPE -T "$work") file system; targets: decode 24-bit 1.1, 8-bit 1.7;"
echo "encode 24-bit 1.3, 8-bit 2.2). CPU: mean user + system time of each, where it goes."
echo
awk -v before="$BEFORE" '
  BEGIN {
    if (before == "") {
      print "| size | depth | command | output | pctconv ms | cp ms | pctconv / cp | target | met | pctconv CPU ms | cp CPU ms |"
      print "|---|---|---|---|---:|---:|---:|---:|---|---:|---:|"
    } else {
      print "| size | depth | command | output | pctconv ms | cp ms | pctconv / cp | target | met | pctconv CPU ms | cp CPU ms | before ms | before / cp | pctconv / before |"
      print "|---|---|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|"
    }
  }
  { target = $2 == 24 ? ($3 == "decode" ? 1.1 : 1.3) : ($3 == "decode" ? 1.7 : 2.2)
    ratio = $5 / $6
    ours = $7; theirs = $8
    sub(/[+]/, " + ", ours); sub(/[+]/, " + ", theirs)
    printf "| %s | %s-bit | %s | %s | %s | %s | %.2f | %.1f | %s | %s | %s |", $1, $2, $3, $4,
      $5, $6, ratio, target, (ratio <= target ? "yes" : "no"), ours, theirs
    if (before != "") printf " %s | %.2f | %.2f |", $9, $9 / $6, $5 / $9
    printf "\n" }' "$floor"

[ -z "$floor_only" ] || exit 0

echo
echo "Decode to PNG: pctconv at its default level against GraphicsMagick at its default,"
echo "and the file sizes (pctconv at the default and at --png-level 9)."
echo
awk '
  function mib(k) { return sprintf("%.1f", k / 1024) }
  BEGIN {
    print "| size | depth | pctconv ms | GraphicsMagick ms | speed-up | 4x met | pctconv bytes | pctconv -9 bytes | GraphicsMagick bytes | -9 / GraphicsMagick | no larger | pctconv MiB | GraphicsMagick MiB |"
    print "|---|---|---:|---:|---:|---|---:|---:|---:|---:|---|---:|---:|"
  }
  { printf "| %s | %s-bit | %s | %s | %.1fx | %s | %s | %s | %s | %.4f | %s | %s | %s |\n",
      $1, $2, $3, $4, $4 / $3, ($4 / $3 >= 4 ? "yes" : "no"), $5, $6, $7, $6 / $7,
      ($6 <= $7 ? "yes" : "no"), mib($8), mib($9) }' "$png"

print_jobs
