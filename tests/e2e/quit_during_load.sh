#!/usr/bin/env bash
# A quit ends the player at once, whatever it is waiting for: SIGTERM and SIGINT (Ctrl-C) while the
# precalculation waits for a hostile picture in the asset folder (one that declares 64 megapixels and
# makes the decoder loop: half a minute of decoding before its time runs out), and SIGTERM at the
# start-up dialog. The player ends with exit code 0, as for any quit, and no helper process outlives it.
source "$(dirname "$0")/lib.bash"

# The demo's assets with its first picture replaced by the hostile one.
source_dir=$(asset_dir)
ASSET_DIR="$WORK/demo"
cp -r "$source_dir" "$ASSET_DIR"
printf '#?RADIANCE\nFORMAT=32-bit_rle_rgbe\n\n-Y 8192 +X 8192\n\002\002\040\000' >"$ASSET_DIR/pictures/rings.jpg"

# The decoding process's processor time so far, in clock ticks (user + system).
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Sends signal $1 to the player when it is at $2 (dialog or load) and checks that it and its helpers
# end at once, with exit code 0.
quit_and_check() {
    local signal=$1 when=$2 dialog helpers started pid
    start_player
    dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
    if [ "$when" = load ]; then
        sleep 0.3
        choose_windowed "$dialog"
        # The picture is being decoded once the decoding process has spent a second on it.
        local deadline=$((SECONDS + 60)) busy=""
        while [ -z "$busy" ]; do
            player_running || fail_player_ended "the player ended before it met the hostile picture"
            [ $SECONDS -ge $deadline ] && fail "the decoding process never got busy with the hostile picture"
            for pid in $(pgrep -P "$PLAYER_PID"); do
                [ "$(cpu_ticks "$pid")" -ge 100 ] && busy=$pid
            done
            sleep 0.1
        done
        [ -z "$(find_main_window)" ] || fail "the window showed before the precalculation ended"
    fi
    helpers=$(descendants "$PLAYER_PID")
    [ -n "$helpers" ] || fail "the player has no helper process to check (expected its decoding process)"
    log "$signal at the $when; helpers: $(echo $helpers)"
    started=$(date +%s%N)
    kill "-$signal" "$PLAYER_PID"
    # The load alone would hold the player for half a minute.
    wait_player_exit 10 || fail "the player did not end within 10 s of $signal at the $when"
    log "the player ended $(( ($(date +%s%N) - started) / 1000000 )) ms after $signal"
    [ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS after $signal at the $when"
    expect_helpers_gone 5 "$helpers" "after $signal at the $when"
}

start_xvfb
quit_and_check TERM load
quit_and_check INT load
quit_and_check TERM dialog
log "passed"
