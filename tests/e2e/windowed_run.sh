#!/usr/bin/env bash
# A person starts the player, chooses "Windowed", sees the 1280x768 window with the project's title and
# presses a key: the player ends with exit code 0.
source "$(dirname "$0")/lib.bash"

start_xvfb
start_player

dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
log "dialog: $dialog"
choose_windowed "$dialog"

# The precalculation frame runs before the window is shown.
wait_for_window 90 "no 1280x768 window within 90 s of choosing Windowed" find_main_window
main=$WINDOW
read -r main_id width height main_x main_y _ <<<"$main"
log "main window: $main"
[ "$width" = 1280 ] && [ "$height" = 768 ] || fail "main window is ${width}x${height}, not 1280x768"

# The title becomes the project's header string right after the window is shown.
title=""
for _ in $(seq 50); do
    title=$(window_name "$main_id")
    [ "$title" = "the demo" ] && break
    sleep 0.1
done
[ "$title" = "the demo" ] || fail "main window title is \"$title\", not \"the demo\""

sleep 1  # a few frames
player_running || fail_player_ended "the player ended on its own right after showing the window"
# Keys go to the window under the pointer (Xvfb runs no window manager to give focus).
xdotool mousemove --sync $((main_x + 640)) $((main_y + 384))
# System keys (F10, Alt and keys pressed with Alt) do not end the program; any other key does.
xdotool key F10 alt+x Alt_L
sleep 1
player_running || fail_player_ended "the player ended on F10 or an Alt key"
xdotool key space
wait_player_exit 10 || fail "the player did not end within 10 s of a key press"
[ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS"
log "passed"
