#!/usr/bin/env bash
# render_frames writes one valid 1280x768 PNG per frame asked for, into an --out folder that it makes
# with its parents when it is missing. Run from a folder without the demo's files, it names them once on
# stderr (the frames are drawn without them), with the bytes of a name that a terminal would act on
# written as \xNN.
# Called as: render_frames_png.sh <render_frames> <assemble>
set -euo pipefail
render_frames=$1
assemble=$2
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
cd "$out"
frames="$out/made/on/demand"
"$render_frames" --out "$frames" 120 30 2> "$out/err"
count=$(grep -c "missing from the working directory" "$out/err" || true)
[ "$count" = 1 ] || { echo "expected one line on the missing files, got:"; cat "$out/err"; exit 1; }
grep -q "music.wav, pictures/rings.jpg" "$out/err" || { echo "the missing files are not named:"; cat "$out/err"; exit 1; }
for f in 30 120; do
  png=$(printf "%s/frame_%05d.png" "$frames" "$f")
  [ -f "$png" ] || { echo "missing $png"; exit 1; }
  # PNG signature, then the IHDR width and height (big-endian) at bytes 16..23.
  sig=$(head -c 8 "$png" | od -An -tx1 | tr -d ' \n')
  [ "$sig" = "89504e470d0a1a0a" ] || { echo "not a PNG: $png"; exit 1; }
  size=$(dd if="$png" bs=1 skip=16 count=8 2>/dev/null | od -An -tu1 | tr -s ' ' | sed 's/^ //')
  [ "$size" = "0 0 5 0 0 0 3 0" ] || { echo "unexpected size bytes: $size"; exit 1; }
done
echo "render_frames: 2 PNG files of 1280x768"

# File names of a program are bytes: a bell, an escape sequence, an 8-bit CSI and a UTF-8 letter.
printf 'Header "names"\nLoadImage 3 "a\a\033[2J\233b\303\251.png"\nLoadWave 1 "ok.wav"\nEnd\n' > "$out/names.txt"
"$assemble" "$out/names.txt" "$out/names.bin"
"$render_frames" --project "$out/names.bin" --out "$out" 0 2> "$out/err"
grep -qF 'a\x07\x1b[2J\x9bb\xc3\xa9.png, ok.wav' "$out/err" || { echo "the names are not escaped:"; cat "$out/err"; exit 1; }
if LC_ALL=C grep -q $'[\x01-\x09\x0b-\x1f\x7f-\xff]' "$out/err"; then
  echo "a raw byte reached stderr:"; od -c "$out/err" | head -20; exit 1
fi
echo "render_frames: missing file names escaped"
