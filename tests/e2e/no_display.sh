#!/usr/bin/env bash
# Without a display the player cannot ask its start-up question: it says why on stderr and ends with a
# non-zero exit code, never with the success of a cancelled dialog (that one is cancel.sh's). Needs no
# Xvfb: the cases take the display away or point at one that does not exist.
source "$(dirname "$0")/lib.bash"

# A display number with no server behind it: no socket and no lock file.
free=99
while [ -e "/tmp/.X11-unix/X$free" ] || [ -e "/tmp/.X$free-lock" ]; do free=$((free + 1)); done

# case name | environment for the player | what stderr must say
while IFS='|' read -r name environment message; do
    # shellcheck disable=SC2086  # the environment is a list of words for env
    (cd "$WORK" && exec env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER $environment \
        SDL_AUDIODRIVER=dummy timeout 60 "$PLAYER") >"$PLAYER_LOG" 2>&1
    status=$?
    [ "$status" -ne 124 ] || fail "$name: the player still ran after 60 s"
    [ "$status" -ne 0 ] || fail "$name: the player ended with exit code 0"
    [ "$status" -lt 128 ] || fail "$name: the player died of signal $((status - 128))"
    grep -qF -- "$message" "$PLAYER_LOG" || fail "$name: stderr does not say '$message'"
    log "$name: exit code $status, '$message': passed"
done <<CASES
no DISPLAY||player: no display: the player needs a graphical session
DISPLAY of no server|DISPLAY=:$free|player: cannot open the display (DISPLAY=:$free)
a video driver that does not exist|SDL_VIDEODRIVER=no-such-driver|player: cannot start SDL video:
CASES
log "passed"
