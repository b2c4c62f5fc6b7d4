#!/usr/bin/env bash
# The player in a window under a private virtual display (Xvfb) over the whole production, with its frame
# log on: "Windowed" is chosen in the dialog as a person would, the player runs to its end by itself, and
# the frame log is summarised (frames shown of 4738, frame-time distribution, start-up, first frames).
#
#   bash benchmarks/windowed_run.sh <path-to-player> <repo-root> [frame-log-copy]
#
# LP_NUM_THREADS (llvmpipe's rasteriser threads) is passed on to the player when set.
set -- "$(realpath "${1:?usage: $0 <path-to-player> <repo-root> [frame-log-copy]}")" "${2:-.}" "${3:-}"
source "$(dirname "$0")/../tests/e2e/lib.bash"

COPY=${3:-}
export PLAYER_FRAME_LOG="$WORK/frames.log"
[ -n "${LP_NUM_THREADS:-}" ] && export LP_NUM_THREADS

start_xvfb
start_player
dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
choose_windowed "$dialog"
wait_player_exit 240 || fail "the player did not end within 240 s"
[ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS"
[ -s "$PLAYER_FRAME_LOG" ] || fail "the player wrote no frame log"
[ -n "$COPY" ] && cp "$PLAYER_FRAME_LOG" "$COPY"

python3 "$(dirname "$0")/frame_log_summary.py" "$PLAYER_FRAME_LOG" "${LP_NUM_THREADS:-default}"
