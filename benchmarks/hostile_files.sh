#!/usr/bin/env bash
# Hostile copies of the demo's own files, each loaded by a one-command program run with render_frames
# (frame 0: the precalculation frame runs the command): the exit status, the time on the clock, the
# processor time (user + system, the decoding process included) and the peak resident memory of the
# largest process (/usr/bin/time -v), one row per file.
#
#   bash benchmarks/hostile_files.sh <build-dir> [work-dir]
#
# HOSTILE_TIMEOUT: the seconds a run may take (120); HOSTILE_ONLY: a pattern, only the rows it matches.
#
# The files are made here from resources/demo (nothing is downloaded). LP_NUM_THREADS=0 keeps llvmpipe on
# one thread so that the processor times do not move with the machine's load; the load is printed first.
set -euo pipefail
BUILD=$(realpath "${1:?usage: $0 <build-dir> [work-dir]}")
ROOT=$(realpath "$(dirname "$0")/..")
WORK=${2:-$(mktemp -d)}
mkdir -p "$WORK/files"
cd "$WORK"

python3 - "$ROOT/resources/demo" "$BUILD/demo" "$WORK/files" <<'EOF'
import struct, sys, zlib, os
demo, built, out = sys.argv[1:4]
pyramid = open(os.path.join(demo, "models/pyramid.x")).read()

def put(name, data):
    with open(os.path.join(out, name), "wb") as f:
        f.write(data if isinstance(data, bytes) else data.encode())

# .x: a MeshNormals face index of 4294967295
put("normals_index.x", pyramid.replace("   3;0,0,0;,", "   3;4294967295,0,0;,", 1))
# .x: one bit flipped, a material list naming a material it never defines
put("matebial.x", pyramid.replace("Material Stone", "Matebial Stone", 1))
# .x: vertex and face counts of 400,000,000
put("counts.x", pyramid.replace("  5;\n  -1.0", "  400000000;\n  -1.0", 1).replace("  5;\n  3;0,4,1", "  400000000;\n  3;0,4,1", 1))

# A Radiance HDR picture cut right after its first scanline header (117 bytes), under a PNG name: the
# run-length decoder reads zeros past the end as empty runs.
header = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n"
tail = b"\n-Y 64 +X 64\n" + bytes([2, 2, 0, 64])
header += b"#" + b"x" * (117 - len(header) - len(tail) - 2) + b"\n"
put("cut_hdr.png", header + tail)

def png(width, height, depth, colour, rows):
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    z = zlib.compressobj(9)
    body = b"".join(z.compress(r) for r in rows) + z.flush()
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour, 0, 0, 0))
            + chunk(b"IDAT", body) + chunk(b"IEND", b""))

# A PNG of 16384 x 16384 (1-bit grey, whole and valid: 1 GiB once decoded to RGBA)
row = b"\x00" + b"\x00" * (16384 // 8)
put("huge.png", png(16384, 16384, 1, 0, (row for _ in range(16384))))
# An ordinary 512 x 644 picture (RGB stripes)
rows = (b"\x00" + bytes(((x * 7) & 255, (y * 3) & 255, 128) [c] for x in range(512) for c in range(3)) for y in range(644))
put("tall.png", png(512, 644, 8, 2, rows))

# The demo's JPEG with its frame size set to 20000 x 20000
jpeg = bytearray(open(os.path.join(built, "pictures/rings.jpg"), "rb").read())
put("rings.jpg", bytes(jpeg))
sof = jpeg.index(b"\xff\xc0")
jpeg[sof + 5:sof + 9] = struct.pack(">HH", 20000, 20000)
put("big_frame.jpg", bytes(jpeg))

# The FBX command given OBJ text: an ordinary box, and one polygon of 200,000 corners
put("box.obj", open(os.path.join(demo, "models/box.obj")).read())
import math
n = 200000
poly = "".join("v %.6f %.6f 0\n" % (math.cos(2 * math.pi * i / n), math.sin(2 * math.pi * i / n)) for i in range(n))
put("polygon.obj", poly + "f " + " ".join(str(i + 1) for i in range(n)) + "\n")
# OBJ: a face index of -9223372036854775808
put("min_index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 -9223372036854775808\nf 1 2 3\n")
EOF

# name | command
CASES=(
  "x: MeshNormals index 4294967295|LoadXMesh 3 \"files/normals_index.x\""
  "x: Material -> Matebial|LoadXMesh 3 \"files/matebial.x\""
  "picture: HDR cut after a scanline header|LoadImage 12 \"files/cut_hdr.png\""
  "x: counts of 400,000,000|LoadXMesh 3 \"files/counts.x\""
  "picture: PNG 16384 x 16384|LoadImage 12 \"files/huge.png\""
  "picture: JPEG frame 20000 x 20000|LoadImage 12 \"files/big_frame.jpg\""
  "FBX command: an OBJ file|ImportFbx 7 \"files/box.obj\""
  "picture: 512 x 644 into a 512 slot|LoadImage 12 \"files/tall.png\""
  "OBJ: index -9223372036854775808|LoadObj 5 \"files/min_index.obj\""
  "FBX command: a polygon of 200,000 corners|ImportFbx 7 \"files/polygon.obj\""
  "(no file: start-up and frame 0)|ClearColor 0 0 0 0"
  "the demo's picture (rings.jpg)|LoadImage 12 \"files/rings.jpg\""
)

echo "load: $(uptime)"
echo "cores: $(nproc)"
echo "| input | exit | wall s | cpu s (user+sys) | peak RSS MB |"
echo "|---|---|---|---|---|"
for entry in "${CASES[@]}"; do
  name=${entry%%|*}
  command=${entry#*|}
  [[ -n "${HOSTILE_ONLY:-}" && ! "$name" =~ $HOSTILE_ONLY ]] && continue
  printf '%s\nEnd\n' "$command" > one.txt
  "$BUILD/tools/assemble" one.txt one.bin >/dev/null
  rm -rf frames && mkdir frames
  set +e
  LP_NUM_THREADS=0 timeout "${HOSTILE_TIMEOUT:-120}" /usr/bin/time -v -o time.txt "$BUILD/tools/frames/render_frames" --project one.bin \
    --out frames 0 >run.log 2>&1
  status=$?
  set -e
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' time.txt)
  cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.2f", u + s}' time.txt)
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' time.txt)
  [ "$status" = 124 ] && status="killed after ${HOSTILE_TIMEOUT:-120} s"
  echo "| $name | $status | $wall | $cpu | $rss |"
done
