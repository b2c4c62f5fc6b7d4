#!/usr/bin/env bash
# The player killed (SIGKILL) while its start-up dialog is open leaves no process behind: its decoding
# process and the dialog's own process end with it.
source "$(dirname "$0")/lib.bash"

start_xvfb
start_player
wait_for_dialog 20 >/dev/null || fail "the start-up dialog did not appear within 20 s"

helpers=$(descendants "$PLAYER_PID")
[ -n "$helpers" ] || fail "the player has no helper process to check (expected its decoding process)"
log "helpers: $(echo $helpers)"
kill -9 "$PLAYER_PID"
wait "$PLAYER_PID" 2>/dev/null
PLAYER_PID=""

expect_helpers_gone 10 "$helpers" "killed with SIGKILL"
log "passed"
