#!/usr/bin/env bash
# pctconv as scripts and archives use it: pipes, outputs that are the input,
# folders with -r, workers with -j, resuming with -n, JSON lines, the GNU
# parallel recipe of the README (local workers only), and a full disk.
# Run as: batch_checks.sh PCTCONV FIXTURES
set -uo pipefail
pctconv="$(realpath "$1")"
fixtures="$(realpath "$2")"
work="$(mktemp -d)"
mounted=""
cleanup() {
  if [ -n "$mounted" ]; then umount "$mounted" 2>/dev/null; fi
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
failed=0
check() {  # check NAME COMMAND...: the command must succeed
  local name="$1"
  shift
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    echo "FAILED: $name"
  fi
}
same_file() { cmp -s "$1" "$2"; }
no_temporaries() { [ -z "$(find "$1" -name '.*pctconv*' -print -quit)" ]; }

picture="$fixtures/im-d32-320x240.pct"
indexed="$fixtures/im-i8-37x23.pct"

# ---- pipes: the PNG on standard output is the file's; a PICT read from
# standard input is spooled in TMPDIR and removed.
mkdir -p "$work/pipe" "$work/tmp"
"$pctconv" decode "$picture" "$work/pipe/file.png"
"$pctconv" decode -f png "$picture" - > "$work/pipe/stdout.png"
check "decode to standard output" same_file "$work/pipe/file.png" "$work/pipe/stdout.png"
TMPDIR="$work/tmp" "$pctconv" decode - "$work/pipe/stdin.png" < "$picture"
check "decode from standard input" same_file "$work/pipe/file.png" "$work/pipe/stdin.png"
check "the spool is removed" test -z "$(ls -A "$work/tmp")"
"$pctconv" decode -f ppm "$indexed" - | "$pctconv" encode - "$work/pipe/piped.pct"
"$pctconv" decode "$work/pipe/piped.pct" "$work/pipe/piped.ppm"
"$pctconv" decode "$indexed" "$work/pipe/direct.ppm"
check "netpbm through a pipe both ways" same_file "$work/pipe/piped.ppm" "$work/pipe/direct.ppm"
"$pctconv" decode -f bmp "$picture" - > "$work/pipe/none.bmp" 2> "$work/pipe/err.txt"
check "no BMP to a pipe" grep -q "cannot go to a pipe" "$work/pipe/err.txt"

# ---- outputs that are the input: refused before anything is written, by
# the same name, through a hard link and through a symbolic link.
mkdir -p "$work/same"
cp "$picture" "$work/same/a.pct"
ln "$work/same/a.pct" "$work/same/hard.bmp"
ln -s a.pct "$work/same/soft.bmp"
for target in "$work/same/a.pct" "$work/same/hard.bmp" "$work/same/soft.bmp"; do
  "$pctconv" decode -f bmp "$work/same/a.pct" "$target" 2> "$work/same/err.txt"
  status=$?
  check "same file $target: status 1" test "$status" -eq 1
  check "same file $target: message" grep -q "cannot write: it is the input" "$work/same/err.txt"
  check "same file $target: picture kept" same_file "$picture" "$work/same/a.pct"
done
"$pctconv" decode "$indexed" "$work/same/in.bmp"
cp "$work/same/in.bmp" "$work/same/kept.bmp"
"$pctconv" encode -f pict "$work/same/in.bmp" "$work/same/in.bmp" 2> /dev/null
check "encode onto its input: refused" test $? -eq 1
check "encode onto its input: kept" same_file "$work/same/kept.bmp" "$work/same/in.bmp"
check "no temporaries beside them" no_temporaries "$work/same"

# ---- encode never writes to its input: the modification time and bytes
# stay, a read-only input is read as it is.
touch -d '2001-02-03 04:05:06' "$work/same/kept.bmp"
chmod a-w "$work/same/kept.bmp"
before="$(stat -c %Y "$work/same/kept.bmp")"
for form in file mapping; do
  "$pctconv" encode --via "$form" "$work/same/kept.bmp" "$work/same/kept-$form.pct"
  check "encode --via $form of a read-only input" test $? -eq 0
done
check "the input's time is unchanged" test "$before" = "$(stat -c %Y "$work/same/kept.bmp")"
chmod u+w "$work/same/kept.bmp"

# ---- -r keeps the tree, -j runs workers, -n resumes, --json lines.
mkdir -p "$work/tree/in/a/b" "$work/tree/in/c"
names=()
for f in "$fixtures"/*.pct; do
  case "$(basename "$f")" in im-jpeg*) continue ;; esac
  names+=("$(basename "$f" .pct)")
done
i=0
for n in "${names[@]}"; do
  case $((i % 3)) in
    0) cp "$fixtures/$n.pct" "$work/tree/in/" ;;
    1) cp "$fixtures/$n.pct" "$work/tree/in/a/b/" ;;
    2) cp "$fixtures/$n.pct" "$work/tree/in/c/" ;;
  esac
  i=$((i + 1))
done
echo "not a picture" > "$work/tree/in/c/readme.txt"
"$pctconv" decode -r -j 4 -f png -o "$work/tree/out" "$work/tree/in" 2> "$work/tree/err.txt"
check "-r -j: status 0" test $? -eq 0
check "-r -j: summary" grep -qx "pctconv: converted ${#names[@]}, skipped 0, failed 0" "$work/tree/err.txt"
(cd "$work/tree/in" && find . -name '*.pct' | sed 's/\.pct$/.png/' | sort) > "$work/tree/want.txt"
(cd "$work/tree/out" && find . -type f | sort) > "$work/tree/have.txt"
check "-r keeps the tree, one PNG each" cmp -s "$work/tree/want.txt" "$work/tree/have.txt"
for n in "${names[@]:0:5}"; do
  png="$(find "$work/tree/out" -name "$n.png")"
  "$pctconv" decode -f png "$fixtures/$n.pct" - > "$work/tree/alone.png"
  check "-j output $n as a single run's" same_file "$png" "$work/tree/alone.png"
done
# An interrupted run resumes: remove some outputs, run again with -n.
find "$work/tree/out" -name '*.png' | sort | head -n 7 | xargs rm -f
"$pctconv" decode -r -n -j 3 --json -f png -o "$work/tree/out" "$work/tree/in" \
  > "$work/tree/lines.json" 2> "$work/tree/err.txt"
check "-n: summary" grep -qx "pctconv: converted 7, skipped $((${#names[@]} - 7)), failed 0" "$work/tree/err.txt"
check "--json: a line per file" test "$(wc -l < "$work/tree/lines.json")" -eq "${#names[@]}"
check "--json: parses" /usr/bin/python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert sum(l["status"] == "converted" for l in lines) == 7
assert len({l["input"] for l in lines}) == len(lines)
' "$work/tree/lines.json"
(cd "$work/tree/out" && find . -type f | sort) > "$work/tree/have.txt"
check "-n: the tree is whole again" cmp -s "$work/tree/want.txt" "$work/tree/have.txt"
check "-j: no temporaries" no_temporaries "$work/tree/out"

# ---- A linked file in the tree: its output goes under -o DIR by the link's
# own name, nothing beside the file it points to.
mkdir -p "$work/links/in/sub" "$work/links/elsewhere"
cp "$picture" "$work/links/elsewhere/target.pct"
ln -s ../../elsewhere/target.pct "$work/links/in/sub/linked.pct"
"$pctconv" decode -r -q -f png -o "$work/links/out" "$work/links/in"
check "-r link: status 0" test $? -eq 0
check "-r link: output under -o by the link's name" test -s "$work/links/out/sub/linked.png"
check "-r link: nothing beside the target" test -z "$(find "$work/links/elsewhere" -name '*.png')"
check "-r link: nothing else written" test "$(find "$work/links/out" -type f | wc -l)" -eq 1

# ---- Ctrl-C in every worker: nothing half-written is left.
mkdir -p "$work/stop/in"
"$pctconv" decode "$picture" "$work/stop/whole.ppm"
for k in $(seq 1 12); do cp "$picture" "$work/stop/in/p$k.pct"; done
PCTCONV_TEST_INTERRUPT_AT=3 "$pctconv" decode -j 4 -f ppm -o "$work/stop/out" "$work/stop/in"/*.pct \
  2> /dev/null
check "-j interrupted: status 130" test $? -eq 130
check "-j interrupted: no temporaries" no_temporaries "$work/stop/out"
for f in "$work/stop/out"/*; do
  [ -e "$f" ] || continue
  # A picture finished before the stop is whole.
  check "-j interrupted: $f whole" cmp -s "$f" "$work/stop/whole.ppm"
done

# ---- SIGINT to the parent alone (a script's kill, not the terminal's
# Ctrl-C): it passes it on, no file is started after it, and nothing
# half-written is left. Enough files that the run is still going when the
# first output appears.
mkdir -p "$work/sigint/in"
for k in $(seq 1 2000); do ln "$work/stop/in/p1.pct" "$work/sigint/in/p$k.pct"; done
"$pctconv" decode -j 2 -f ppm -o "$work/sigint/out" "$work/sigint/in"/*.pct 2> /dev/null &
parent=$!
while [ -z "$(ls "$work/sigint/out" 2> /dev/null)" ] && kill -0 "$parent" 2> /dev/null; do sleep 0.01; done
kill -INT "$parent"
wait "$parent"
check "parent SIGINT: status 130" test $? -eq 130
check "parent SIGINT: stopped early" test "$(ls "$work/sigint/out" | wc -l)" -lt 2000
check "parent SIGINT: no temporaries" no_temporaries "$work/sigint/out"
for f in "$work/sigint/out"/*; do
  cmp -s "$f" "$work/stop/whole.ppm" || { check "parent SIGINT: $f whole" false; break; }
done

# ---- A worker that crashes in the middle of a picture: that picture fails,
# naming it, a new worker takes the rest, every file is reported once and
# nothing half-written is left. Each process here ends at its 20th callback,
# in its second picture (a picture takes 17).
mkdir -p "$work/crash/in"
for k in $(seq 1 8); do cp "$picture" "$work/crash/in/p$k.pct"; done
PCTCONV_TEST_CRASH_AT=20 "$pctconv" decode -j 2 --json -f ppm -o "$work/crash/out" \
  "$work/crash/in"/*.pct > "$work/crash/lines.json" 2> "$work/crash/err.txt"
check "worker crash: status 1" test $? -eq 1
check "worker crash: every file reported once" /usr/bin/python3 -c '
import json, sys
lines = [json.loads(l) for l in open(sys.argv[1])]
assert sorted(l["input"] for l in lines) == sorted(sys.argv[2:]), lines
failed = [l for l in lines if l["status"] == "failed"]
assert failed and len(failed) < len(lines), lines
assert all(l["message"].endswith(l["input"] + ": its worker process ended while converting it")
           for l in failed), failed
assert all(l["status"] in ("converted", "failed") for l in lines), lines
' "$work/crash/lines.json" "$work/crash/in"/*.pct
converted="$(grep -c '"converted"' "$work/crash/lines.json")"
check "worker crash: summary" grep -qx "pctconv: converted $converted, skipped 0, failed $((8 - converted))" "$work/crash/err.txt"
check "worker crash: no temporaries" no_temporaries "$work/crash/out"
check "worker crash: only the converted are written" test "$(ls "$work/crash/out" | wc -l)" -eq "$converted"
for f in "$work/crash/out"/*; do
  check "worker crash: $f whole" cmp -s "$f" "$work/stop/whole.ppm"
done

# ---- The README's GNU parallel recipe, with this machine as every worker.
if command -v parallel > /dev/null; then
  mkdir -p "$work/par/in" "$work/par/out"
  for k in $(seq 1 40); do cp "$fixtures/${names[$((k % ${#names[@]}))]}.pct" "$work/par/in/p$k.pct"; done
  printf '4/:\n4/:\n' > "$work/par/workers"
  (cd "$work/par/in" && find . -name '*.pct' | sort |
    parallel --sshloginfile "$work/par/workers" --joblog "$work/par/log" \
      "$pctconv" decode -q -n -f png {} "$work/par/out/{.}.png")
  check "parallel: status 0" test $? -eq 0
  check "parallel: every file converted once" test "$(tail -n +2 "$work/par/log" | wc -l)" -eq 40
  check "parallel: no job ran twice" test "$(tail -n +2 "$work/par/log" | awk '{print $NF}' | sort | uniq -d | wc -l)" -eq 0
  check "parallel: 40 PNG files" test "$(find "$work/par/out" -name '*.png' | wc -l)" -eq 40
  check "parallel: no temporaries" no_temporaries "$work/par/out"
else
  echo "SKIPPED: GNU parallel is not installed"
fi

# ---- A full disk: a small tmpfs where this user may mount one.
mkdir -p "$work/full"
if mount -t tmpfs -o size=64k tmpfs "$work/full" 2> /dev/null; then
  mounted="$work/full"
  for format in bmp png ppm; do
    "$pctconv" decode "$picture" "$work/full/out.$format" 2> "$work/err.txt"
    check "full disk, $format: status 1" test $? -eq 1
    check "full disk, $format: the reason" grep -qx "pctconv: $work/full/out.$format: cannot write: No space left on device" "$work/err.txt"
    check "full disk, $format: nothing left" test -z "$(ls -A "$work/full")"
  done
  "$pctconv" decode "$picture" "$work/full.bmp"
  "$pctconv" encode "$work/full.bmp" "$work/full/out.pct" 2> "$work/err.txt"
  check "full disk, encode: status 1" test $? -eq 1
  check "full disk, encode: the reason" grep -qx "pctconv: $work/full/out.pct: cannot write: No space left on device" "$work/err.txt"
  check "full disk, encode: nothing left" test -z "$(ls -A "$work/full")"
  umount "$work/full"
  mounted=""
else
  echo "SKIPPED: cannot mount a small tmpfs here (not root?): the full-disk checks did not run"
fi

echo "batch checks: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
