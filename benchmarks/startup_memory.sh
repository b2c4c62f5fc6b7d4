#!/usr/bin/env bash
# What the player's start-up costs before its first frame, headless: the start-up and frame 0 of the
# embedded production (`render_frames --range 0 0`, run in the build's demo folder), with llvmpipe on the
# calling thread alone (LP_NUM_THREADS=0) so that the figures do not depend on the machine's load.
# Prints, for each run and as the median of the runs: minor page faults, peak resident memory, user and
# system CPU time; and the load average before and after.
#
#   bash benchmarks/startup_memory.sh [build-dir] [runs]      (defaults: build, 5)
set -u

BUILD=$(realpath "${1:-build}")
RUNS=${2:-5}
TOOL="$BUILD/tools/frames/render_frames"
[ -x "$TOOL" ] || { echo "no render_frames at $TOOL" >&2; exit 1; }
[ -d "$BUILD/demo" ] || { echo "no demo folder at $BUILD/demo" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is not installed (package time)" >&2; exit 1; }

OUT=$(mktemp)
trap 'rm -f "$OUT" "$OUT.all"' EXIT

echo "cores $(nproc); load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-5s %14s %14s %8s %8s\n' run "minor faults" "peak RSS MB" "user s" "system s"
for run in $(seq "$RUNS"); do
    (cd "$BUILD/demo" && LP_NUM_THREADS=0 /usr/bin/time -o "$OUT" -f '%R %M %U %S' "$TOOL" --range 0 0 >/dev/null 2>&1) ||
        { echo "render_frames failed" >&2; exit 1; }
    read -r faults rss user system <"$OUT"
    printf '%-5s %14s %14.0f %8s %8s\n' "$run" "$faults" "$(awk -v k="$rss" 'BEGIN { print k / 1024 }')" "$user" "$system"
    echo "$faults $rss $user $system" >>"$OUT.all"
done
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
printf '%-5s %14s %14.0f %8s %8s\n' median "$(cut -d' ' -f1 "$OUT.all" | median)" \
    "$(awk -v k="$(cut -d' ' -f2 "$OUT.all" | median)" 'BEGIN { print k / 1024 }')" "$(cut -d' ' -f3 "$OUT.all" | median)" \
    "$(cut -d' ' -f4 "$OUT.all" | median)"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg)"
