#!/usr/bin/env bash
# Hostile and large files, each loaded by a small program run with render_frames to frame 0: the exit
# status, whether the file loaded (the frame drawn with what it loaded differs from the same program's
# frame without the file), the time on the clock, the processor time (user + system, every waited-for
# process included: the decoding process too) and the peak resident memory of the largest process
# (/usr/bin/time -v), one row per file.
#
#   bash benchmarks/hostile_files.sh <build-dir> [work-dir]
#
# The rows:
#   - hostile copies of the demo's own files (made here from resources/demo);
#   - the admitted large files: the largest pictures and models the player still reads (made by
#     benchmarks/make_large_files.py; its pictures need the make_large_pictures target of a build of this
#     tree, or give HOSTILE_LARGE_FILES a folder that holds them already);
#   - a named pipe given to each command that reads a file (nothing ever writes into it);
#   - sparse OBJ files of 1 GB and 3 GB (truncate: no disk used);
#   - the killed player: render_frames is killed (SIGKILL) while its decoding process waits on a named
#     pipe, and the row tells whether that process outlives it.
#
# Each program loads its file once, before the frame loop, as the demo loads its files in the
# precalculation frame, then draws what it loaded every frame: a picture over the whole screen, a model
# lit in front of the camera.
#
# HOSTILE_TIMEOUT: the seconds a run may take (120); HOSTILE_PIPE_TIMEOUT the same for the named pipes
# (30); HOSTILE_ONLY: a pattern, only the rows it matches; HOSTILE_REPEAT: runs of each row (1; with
# more, the row counts each outcome and gives the least and the most of each figure);
# HOSTILE_LARGE_FILES: the folder of the admitted large files (made there when missing; default
# <work-dir>/large); HOSTILE_SHARE=third: every run on a third of one core (pinned with taskset to core
# HOSTILE_CORE, default the last, beside two busy loops pinned there, which are ended at the end).
# HOSTILE_KEEP_FRAMES: a folder that keeps each row's frame 0 (named after the row), to look at.
#
# Every run goes through benchmarks/reaped_run.py, which waits for the player's descendants as well, so
# that the decoding process's time and memory count whether or not the player waited for it; processes
# still alive 2 s after the player are named in the row and ended by their ids. LP_NUM_THREADS=0 keeps
# llvmpipe on one thread so that the processor times do not move with the machine's load; the load is
# printed first.
set -euo pipefail
BUILD=$(realpath "${1:?usage: $0 <build-dir> [work-dir]}")
ROOT=$(realpath "$(dirname "$0")/..")
WORK=$(realpath -m "${2:-$(mktemp -d)}")
LARGE=$(realpath -m "${HOSTILE_LARGE_FILES:-$WORK/large}")
mkdir -p "$WORK/files"
cd "$WORK"
TIMEOUT=${HOSTILE_TIMEOUT:-120}
PIPE_TIMEOUT=${HOSTILE_PIPE_TIMEOUT:-30}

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
poly = "".join("v %.3f %.3f 0\n" % (1000 * math.cos(2 * math.pi * i / n), 1000 * math.sin(2 * math.pi * i / n))
               for i in range(n))
put("polygon.obj", poly + "f " + " ".join(str(i + 1) for i in range(n)) + "\n")
# OBJ: a face index of -9223372036854775808
put("min_index.obj", "v 0 0 0\nv 1000 0 0\nv 0 1000 0\nf 1 2 -9223372036854775808\nf 1 2 3\n")
# The FBX command given 62 bytes of OBJ text whose material library is the named pipe beside it
put("pipe_mtl.obj", "mtllib pipe\nv 0 0 0\nv 1000 0 0\nv 0 1000 0\nf 1 2 3\nusemtl m\n")
# 4 KB of a Radiance picture that declares 8192 x 8192 (64 megapixels) and is cut after its first
# scanline header, zeros after it: the run-length decoder loops on empty runs
hdr = b"#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n\x02\x02\x20\x00"
put("loop_64mp.hdr", hdr + b"\x00" * (4096 - len(hdr)))
EOF


# The admitted large files, a named pipe and the sparse OBJ files.
python3 "$ROOT/benchmarks/make_large_files.py" "$BUILD" "$LARGE" >/dev/null
ln -sfn "$LARGE" big
[ -p files/pipe ] || mkfifo files/pipe
truncate -s 1G files/sparse_1g.obj
truncate -s 3G files/sparse_3g.obj
# The same hostile files with sparse tails: sizes that store nothing.
cp files/pipe_mtl.obj files/pipe_mtl_sparse.obj && truncate -s +240M files/pipe_mtl_sparse.obj
cp files/loop_64mp.hdr files/loop_64mp_sparse.hdr && truncate -s +1G files/loop_64mp_sparse.hdr
cp "$ROOT/resources/demo/models/pyramid.x" files/pyramid_sparse.x && truncate -s +2G files/pyramid_sparse.x

# name | kind | file (relative to the work folder) | seconds the run may take
CASES=(
  "x: MeshNormals index 4294967295|x|files/normals_index.x"
  "x: Material -> Matebial|x|files/matebial.x"
  "picture: HDR cut after a scanline header|picture|files/cut_hdr.png"
  "x: counts of 400,000,000|x|files/counts.x"
  "picture: PNG 16384 x 16384|picture|files/huge.png"
  "picture: JPEG frame 20000 x 20000|picture|files/big_frame.jpg"
  "FBX command: an OBJ file|fbx|files/box.obj"
  "picture: 512 x 644 into a 512 slot|picture|files/tall.png"
  "OBJ: index -9223372036854775808|obj|files/min_index.obj"
  "FBX command: a polygon of 200,000 corners|fbx|files/polygon.obj"
  "(no file: start-up and frame 0)|none|"
  "the demo's picture (rings.jpg)|picture|files/rings.jpg"
  "large: PNG 4096 x 4096 (37 MB)|picture|big/picture_4096x4096.png"
  "large: JPEG 8192 x 8192 (19 MB)|picture|big/picture_8192x8192.jpg"
  "large: PNG 16384 x 4096, 64 MP (148 MB)|picture|big/picture_16384x4096.png"
  "large: binary FBX, 1,048,344 corners (14 MB)|fbx|big/grid_1048344_binary.fbx"
  "large: text .x, 1,048,344 corners (36 MB)|x|big/grid_1048344.x"
  "large: ASCII FBX, 375,000 corners (18 MB)|fbx|big/grid_375000_ascii.fbx"
  "large: OBJ, 998,784 corners (27 MB)|obj|big/grid_998784.obj"
  "named pipe: LoadWave|wave|files/pipe|$PIPE_TIMEOUT"
  "named pipe: LoadImage|picture|files/pipe|$PIPE_TIMEOUT"
  "named pipe: LoadXMesh|x|files/pipe|$PIPE_TIMEOUT"
  "named pipe: ImportFbx|fbx|files/pipe|$PIPE_TIMEOUT"
  "named pipe: LoadObj|obj|files/pipe|$PIPE_TIMEOUT"
  "named pipe: LoadMusicFile|music|files/pipe|$PIPE_TIMEOUT"
  "sparse OBJ of 1 GB (zeros)|obj|files/sparse_1g.obj"
  "sparse OBJ of 3 GB (zeros)|obj|files/sparse_3g.obj"
  "FBX command: 62-byte OBJ, its mtllib a named pipe|fbx|files/pipe_mtl.obj"
  "FBX command: the same with a 240 MiB sparse tail|fbx|files/pipe_mtl_sparse.obj"
  "picture: 4 KB declaring 64 MP that loops|picture|files/loop_64mp.hdr"
  "picture: the same with a 1 GiB sparse tail|picture|files/loop_64mp_sparse.hdr"
  "x: the demo's pyramid with a 2 GiB sparse tail|x|files/pyramid_sparse.x"
)

# A program that loads FILE with the command of KIND once, before the frame loop, and draws what it
# loaded every frame (a picture over the whole screen on red; a model, lit, in front of the camera).
program() {
  local kind=$1 file=$2 load="" draw="ClearColor 0 0 0 255"
  local lit="SceneStart 1 1 1
ClearColor 40 44 70 255
DepthOn
CullMode 0
LightingOn
Material 30 60 60 60 255 250 250 250 255 255 255 255 30 0 0 0 0
DirectionalLight 0 300 800 -400 0 80 80 90 255 245 230 220 220 220
CameraKey 0 2400 -2600 0 0 0 0"
  case $kind in
    picture) load="LoadImage 12 \"$file\"" draw="ClearColor 255 0 0 255
DrawImage 12" ;;
    x) load="LoadXMesh 3 \"$file\"" draw="$lit
DrawXMesh 3 0 0 0 10000 0 0 0 15 30 0" ;;
    fbx) load="ImportFbx 7 \"$file\"" draw="$lit
DrawMesh 7 15 30 0" ;;
    obj) load="LoadObj 5 \"$file\"" draw="$lit
DrawMesh 5 15 30 0" ;;
    wave) load="LoadWave \"$file\"" ;;
    music) load="LoadMusicFile \"$file\"" ;;
  esac
  # Slot 15 plain white, the texture the models are drawn with.
  printf '%s\n' 'Header "hostile"' 'MainStart 0 0 0' 'RenderTarget 15' 'ClearColor 255 255 255 255' \
    'RenderTarget -1' "$load" FrameLoopStart Time "$draw" ProgramEnd End
}

# The frame of KIND's program without its file, to tell a loaded file from one that failed; sound
# commands draw nothing of what they load.
rm -rf reference && mkdir reference
reference() {
  local kind=$1
  [ -f "reference/$kind.png" ] && return 0
  program "$kind" files/absent > reference.txt
  "$BUILD/tools/assemble" reference.txt reference.bin >/dev/null 2>&1
  rm -rf reference/frames && mkdir reference/frames
  LP_NUM_THREADS=0 "$BUILD/tools/frames/render_frames" --project reference.bin --out reference/frames 0 \
    >/dev/null 2>&1 || true
  if [ -f reference/frames/frame_00000.png ]; then mv reference/frames/frame_00000.png "reference/$kind.png"; fi
}

# On a third of a core: the runs pinned to one core beside two busy loops pinned there.
PIN=()
BUSY=()
stop_busy() { for p in "${BUSY[@]}"; do kill "$p" 2>/dev/null || true; done; }
trap stop_busy EXIT
if [ "${HOSTILE_SHARE:-}" = third ]; then
  CORE=${HOSTILE_CORE:-$(($(nproc) - 1))}
  PIN=(taskset -c "$CORE")
  for _ in 1 2; do
    taskset -c "$CORE" yes >/dev/null &
    BUSY+=($!)
  done
fi

# "; N left behind (name pid, ...), ended" for the processes reaped_run.py found still alive after a run.
leftovers() {
  local count=0 names="" pid name
  while read -r pid name; do
    [ -z "$pid" ] && continue
    count=$((count + 1))
    names+="${names:+, }$name $pid"
  done < "$1"
  [ "$count" -gt 0 ] && printf '; **%d left behind** (%s), ended by the script' "$count" "$names"
  return 0
}

echo "load: $(uptime)"
echo "cores: $(nproc); build: $BUILD"
if [ ${#PIN[@]} -gt 0 ]; then
  echo "every run on a third of core $CORE (two busy loops pinned there)"
else
  echo "every run on a machine as quiet as it was (no pinning)"
fi
echo
echo "| input | exit | outcome | wall s | cpu s (user+sys) | peak RSS MB |"
echo "|---|---|---|---|---|---|"
# The clock, processor time (user + system) and peak resident memory of the run /usr/bin/time -v wrote
# into time.txt: sets wall, cpu and rss.
read_time() {
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n = split($2, p, ":"); s = 0; for (i = 1; i <= n; ++i) s = s * 60 + p[i]; print s}' time.txt 2>/dev/null || true)
  cpu=$(awk -F': ' '/User time/ {u = $2} /System time/ {s = $2} END {printf "%.2f", u + s}' time.txt 2>/dev/null || true)
  rss=$(awk -F': ' '/Maximum resident set size/ {printf "%.0f", $2 / 1024}' time.txt 2>/dev/null || true)
}

# One run of the program in one.bin with a time limit of $1 s: sets status, outcome, wall, cpu and rss.
run_once() {
  local limit=$1 kind=$2
  rm -rf frames time.txt && mkdir frames
  # reaped_run.py: the decoding process counts in the processor time and the peak memory even when the
  # player does not wait for it, and whatever outlives the player is named and ended.
  set +e
  "${PIN[@]}" /usr/bin/time -v -o time.txt python3 "$ROOT/benchmarks/reaped_run.py" "$limit" leftovers.txt -- \
    env LP_NUM_THREADS=0 "$BUILD/tools/frames/render_frames" --project one.bin --out frames 0 >run.log 2>&1
  status=$?
  set -e
  read_time
  case $status in
    124) status="killed after $limit s" ;;
    0 | 1 | 2) ;;
    *) [ "$status" -gt 128 ] && status="**SIG$(kill -l $((status - 128)))**" ;;
  esac
  if [ ! -f frames/frame_00000.png ]; then
    outcome="no frame"
  elif [ ! -f "reference/$kind.png" ]; then
    outcome="—"
  elif cmp -s frames/frame_00000.png "reference/$kind.png"; then
    outcome="failed"
  else
    outcome="loaded"
  fi
  outcome+=$(leftovers leftovers.txt)
}

# "a" for one value, "least–most" for several.
span() {
  printf '%s\n' "$@" | sort -g | awk 'NR == 1 {a = $1} {b = $1} END {print (NR > 1 && a != b) ? a "–" b : a}'
}

# Distinct values in order of first appearance, each with its count when they differ: "loaded" (every
# run) or "loaded 2 of 3, failed 1 of 3".
tally() {
  printf '%s\n' "$@" | awk -v n=$# '!($0 in c) {order[++k] = $0} {c[$0]++}
    END {for (i = 1; i <= k; ++i)
           printf "%s%s%s", (i > 1 ? ", " : ""), order[i], (k > 1 ? " " c[order[i]] " of " n : ""); print ""}'
}

REPEAT=${HOSTILE_REPEAT:-1}
for entry in "${CASES[@]}"; do
  IFS='|' read -r name kind file limit <<< "$entry"
  limit=${limit:-$TIMEOUT}
  [[ -n "${HOSTILE_ONLY:-}" && ! "$name" =~ $HOSTILE_ONLY ]] && continue
  case $kind in picture | x | fbx | obj) reference "$kind" ;; esac
  program "$kind" "$file" > one.txt
  "$BUILD/tools/assemble" one.txt one.bin >/dev/null 2>&1
  statuses=() outcomes=() walls=() cpus=() rsss=()
  for _ in $(seq 1 "$REPEAT"); do
    run_once "$limit" "$kind"
    if [ -n "${HOSTILE_KEEP_FRAMES:-}" ] && [ -f frames/frame_00000.png ]; then
      mkdir -p "$HOSTILE_KEEP_FRAMES"
      cp frames/frame_00000.png "$HOSTILE_KEEP_FRAMES/$(echo "$name" | tr -c 'A-Za-z0-9\n' '_').png"
    fi
    statuses+=("$status") outcomes+=("$outcome") walls+=("$wall") cpus+=("$cpu") rsss+=("$rss")
  done
  echo "| $name | $(tally "${statuses[@]}") | $(tally "${outcomes[@]}") | $(span "${walls[@]}") |" \
    "$(span "${cpus[@]}") | $(span "${rsss[@]}") |"
done

# The processes below PID, each once.
descendants() {
  local child
  for child in $(pgrep -P "$1" || true); do
    echo "$child"
    descendants "$child"
  done
}

# The killed player: render_frames loads FILE with the command of KIND and is killed with SIGKILL once
# one of its descendants is caught at CAUGHT ("pipe": waiting in a named pipe's open; "busy": 0.3 s of
# processor time into its work), or after 20 s if none is; do they outlive it? Descendants are gathered
# while it runs and looked at 1 s after the kill (or after the player ended by itself), then ended by
# their ids.
killed_player() {
  local name=$1 kind=$2 file=$3 caught=$4
  [[ -n "${HOSTILE_ONLY:-}" && ! "$name" =~ $HOSTILE_ONLY ]] && return 0
  program "$kind" "$file" > one.txt
  "$BUILD/tools/assemble" one.txt one.bin >/dev/null 2>&1
  rm -rf frames && mkdir frames
  local start player found="" child ticks exit outcome parent seen
  local -A children=()
  start=$(date +%s.%N)
  "${PIN[@]}" setsid env LP_NUM_THREADS=0 "$BUILD/tools/frames/render_frames" --project one.bin --out frames 0 \
    >run.log 2>&1 &
  player=$!
  elapsed() { awk -v s="$start" -v n="$(date +%s.%N)" 'BEGIN {printf "%.1f", n - s}'; }
  while kill -0 "$player" 2>/dev/null && awk -v t="$(elapsed)" 'BEGIN {exit !(t < 20)}'; do
    for child in $(descendants "$player"); do
      children[$child]=1
      if [ "$caught" = pipe ]; then
        case $(cat "/proc/$child/wchan" 2>/dev/null || true) in *fifo* | *pipe* | *partner*) found=$child ;; esac
      else
        ticks=$(sed 's/.*) //' "/proc/$child/stat" 2>/dev/null | awk '{print $12 + $13}')
        [ "${ticks:-0}" -ge 30 ] && found=$child
      fi
    done
    [ -n "$found" ] && break
    sleep 0.05
  done
  if kill -0 "$player" 2>/dev/null; then
    for child in $(descendants "$player"); do children[$child]=1; done
    kill -9 "$player"
    exit="killed at $(elapsed) s"
    wait "$player" 2>/dev/null || true
  else
    set +e
    wait "$player"
    exit="ended by itself, status $?, at $(elapsed) s"
    set -e
  fi
  sleep 1
  local alive=()
  for child in "${!children[@]}"; do
    if [ -d "/proc/$child" ] && ! grep -q '^State:.*Z' "/proc/$child/status" 2>/dev/null; then
      parent=$(awk '/^PPid/ {print $2}' "/proc/$child/status")
      alive+=("$child (parent $parent, in $(cat "/proc/$child/wchan" 2>/dev/null))")
    fi
  done
  case $caught:${found:+yes} in
    pipe:yes) seen="a descendant waited in the pipe's open; " ;;
    busy:yes) seen="a descendant was 0.3 s of processor time into its work; " ;;
    pipe:) seen="no descendant was seen waiting in the pipe's open; " ;;
    busy:) seen="no descendant was seen at work; " ;;
  esac
  if [ ${#alive[@]} -gt 0 ]; then
    outcome="${seen}**${#alive[@]} of ${#children[@]} outlive it**: ${alive[*]}, 1 s after"
  else
    outcome="${seen}none of its ${#children[@]} descendants outlives it (1 s after)"
  fi
  for child in "${!children[@]}"; do kill -9 "$child" 2>/dev/null || true; done
  echo "| $name | $exit | $outcome | | | |"
}

# The production itself with its six files (three pictures, three models) replaced by hostile ones of
# their kind: render_frames of frame 0 from a copy of the demo's folder, so the row's wall time is the
# time to the production's first frame.
production_hostile() {
  local name="the production, its six files hostile: time to frame 0"
  [[ -n "${HOSTILE_ONLY:-}" && ! "$name" =~ $HOSTILE_ONLY ]] && return 0
  rm -rf hostile_demo && cp -r "$BUILD/demo" hostile_demo
  local picture
  for picture in rings.jpg glow.png checker.png; do
    cp files/loop_64mp.hdr "hostile_demo/pictures/$picture"
    truncate -s +1G "hostile_demo/pictures/$picture"
  done
  cp files/pipe_mtl_sparse.obj hostile_demo/models/tetra.fbx
  mkfifo hostile_demo/models/pipe
  cp files/sparse_1g.obj hostile_demo/models/box.obj
  cp files/pyramid_sparse.x hostile_demo/models/pyramid.x
  rm -rf frames time.txt && mkdir frames
  set +e
  (cd hostile_demo && "${PIN[@]}" /usr/bin/time -v -o ../time.txt python3 "$ROOT/benchmarks/reaped_run.py" \
    "$TIMEOUT" ../leftovers.txt -- env LP_NUM_THREADS=0 "$BUILD/tools/frames/render_frames" --out ../frames 0 \
    >../run.log 2>&1)
  local status=$?
  set -e
  local wall cpu rss
  read_time
  local failed
  failed=$(grep -c . run.log 2>/dev/null || true)
  echo "| $name | $status | frame 0 drawn: $([ -f frames/frame_00000.png ] && echo yes || echo no); $failed lines on stderr$(leftovers leftovers.txt) | $wall | $cpu | $rss |"
  rm -rf hostile_demo
}
production_hostile

killed_player "killed player: SIGKILL while its decoding process waits on a named pipe" picture files/pipe pipe
killed_player "killed player: SIGKILL while its decoding process decodes the 64-megapixel PNG" picture \
  big/picture_16384x4096.png busy
