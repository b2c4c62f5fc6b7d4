#!/usr/bin/env bash
# render_frames writes one valid 1280x768 PNG per frame asked for. Run from a folder without the demo's
# files, it names them once on stderr (the frames are drawn without them).
set -euo pipefail
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
"$1" --out "$out" 120 30 2> "$out/err"
count=$(grep -c "missing from the working directory" "$out/err" || true)
[ "$count" = 1 ] || { echo "expected one line on the missing files, got:"; cat "$out/err"; exit 1; }
grep -q "music.wav, pictures/rings.jpg" "$out/err" || { echo "the missing files are not named:"; cat "$out/err"; exit 1; }
for f in 30 120; do
  png=$(printf "%s/frame_%05d.png" "$out" "$f")
  [ -f "$png" ] || { echo "missing $png"; exit 1; }
  # PNG signature, then the IHDR width and height (big-endian) at bytes 16..23.
  sig=$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')
  [ "$sig" = "89504e470d0a1a0a" ] || { echo "not a PNG: $png"; exit 1; }
  size=$(dd if="$png" bs=1 skip=16 count=8 2>/dev/null | od -An -tu1 | tr -s ' ' | sed 's/^ //')
  [ "$size" = "0 0 5 0 0 0 3 0" ] || { echo "unexpected size bytes: $size"; exit 1; }
done
echo "render_frames: 2 PNG files of 1280x768"
