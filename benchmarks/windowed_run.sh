#!/usr/bin/env bash
# The player in a window under a private virtual display (Xvfb) over the whole production, with its frame
# log on: "Windowed" is chosen in the dialog as a person would, the player runs to its end by itself, and
# the frame log is summarised (frames shown of 4738, frame-time distribution, start-up, first frames).
#
#   bash benchmarks/windowed_run.sh <path-to-player> <repo-root> [frame-log-copy]
#
# LP_NUM_THREADS (llvmpipe's rasteriser threads) is passed on to the player when set.
#
# With PLAYER_KEY_AFTER=SECONDS a key is pressed that long after the main window shows, instead of the
# production being played to its end, and the script reports how long after the key the window went
# off the screen (its map state, polled by benchmarks/key_to_unmap.py, which also presses the key) and
# the player ended.
set -- "$(realpath "${1:?usage: $0 <path-to-player> <repo-root> [frame-log-copy]}")" "${2:-.}" "${3:-}"
source "$(dirname "$0")/../tests/e2e/lib.bash"

COPY=${3:-}
export PLAYER_FRAME_LOG="$WORK/frames.log"
[ -n "${LP_NUM_THREADS:-}" ] && export LP_NUM_THREADS

start_xvfb
start_player
dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
choose_windowed "$dialog"
if [ -n "${PLAYER_KEY_AFTER:-}" ]; then
    wait_for_window 90 "no 1280x768 window within 90 s of choosing Windowed" find_main_window
    read -r main_id _ _ main_x main_y _ <<<"$WINDOW"
    sleep "$PLAYER_KEY_AFTER"
    xdotool mousemove --sync $((main_x + 640)) $((main_y + 384))
    # The key, the polling of the window's map state and of the player's end from one process on one
    # connection: starting xdotool and xwininfo takes tens of milliseconds by itself on a busy machine.
    read -r gone_ms ended_ms < <(python3 "$(dirname "$0")/key_to_unmap.py" "$main_id" "$PLAYER_PID" 30)
    [ -n "${ended_ms:-}" ] || fail "the window is still shown, or the player runs, 30 s after the key"
    wait_player_exit 5
    echo "key to window gone: $gone_ms ms; key to player ended: $ended_ms ms"
else
    wait_player_exit 240 || fail "the player did not end within 240 s"
fi
[ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS"
[ -s "$PLAYER_FRAME_LOG" ] || fail "the player wrote no frame log"
[ -n "$COPY" ] && cp "$PLAYER_FRAME_LOG" "$COPY"

python3 "$(dirname "$0")/frame_log_summary.py" "$PLAYER_FRAME_LOG" "${LP_NUM_THREADS:-default}"
