#!/usr/bin/env bash
# Left alone after choosing "Windowed", the player shows its 4738 frames (about 79 s) and ends by itself
# with exit code 0.
source "$(dirname "$0")/lib.bash"

start_xvfb
start_player

dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
log "dialog: $dialog"
choose_windowed "$dialog"
started=$SECONDS

shown=""
deadline=$((SECONDS + 150))
while player_running; do
    [ $SECONDS -ge $deadline ] && fail "the player still runs 150 s after choosing Windowed"
    [ -z "$shown" ] && shown=$(find_main_window)
    sleep 0.5
done
wait_player_exit 1
elapsed=$((SECONDS - started))
[ -n "$shown" ] || fail "the player ended (exit code $PLAYER_STATUS) without showing its 1280x768 window"
[ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS after $elapsed s"
# 4738 frames of 1/60 s are 79 s of demo time, counted from the first shown frame.
[ $elapsed -ge 75 ] || fail "the player ended after only $elapsed s, before the demo's 79 s"
log "ended by itself after $elapsed s: passed"
