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

deadline=$((SECONDS + 10))
for pid in $helpers; do
    while alive "$pid"; do
        if [ $SECONDS -ge $deadline ]; then
            ps -o pid,ppid,stat,args -p "$pid" >&2
            kill -9 "$pid" 2>/dev/null
            fail "helper $pid outlived the killed player"
        fi
        sleep 0.05
    done
done
log "passed"
