#!/usr/bin/env bash
# A person chooses "Fullscreen [1280x720]": the player covers the whole screen (no display-mode switch)
# and a key press ends it with exit code 0.
source "$(dirname "$0")/lib.bash"

start_xvfb
start_player

dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
log "dialog: $dialog"
choose_button "$dialog" 0 "Fullscreen [1280x720]"

# The viewable window that covers the whole 1920x1080 screen.
find_full_screen_window() {
    list_windows | awk '$2 == 1920 && $3 == 1080 && $4 == 0 && $5 == 0 { print; exit }'
}
wait_for_window 90 "no full-screen window within 90 s of choosing Fullscreen" find_full_screen_window
main=$WINDOW
read -r main_id _ <<<"$main"
log "main window: $main"

sleep 1
player_running || fail_player_ended "the player ended on its own right after showing the window"
xdotool mousemove --sync 960 540
xdotool key Escape
wait_player_exit 10 || fail "the player did not end within 10 s of a key press"
[ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS"
log "passed"
