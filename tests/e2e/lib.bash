# Shared steps of the end-to-end scripts: a private Xvfb, the player started in its asset folder, and
# the windows it shows, found and driven with xwininfo and xdotool as a person would.
# Sourced by the *.sh scripts, which are called as: bash script.sh <path-to-player> <repo-root>.

set -u

PLAYER=${1:?usage: $0 <path-to-player> <repo-root>}
REPO=${2:?usage: $0 <path-to-player> <repo-root>}
TEST_NAME=$(basename "$0" .sh)
WORK=$(mktemp -d "/tmp/e2e-${TEST_NAME}.XXXXXX")
PLAYER_LOG="$WORK/player.log"
XVFB_PID=""
PLAYER_PID=""
PLAYER_STATUS=""

log() { echo "[$TEST_NAME] $*"; }

fail() {
    echo "[$TEST_NAME] FAILED: $*" >&2
    if [ -s "$PLAYER_LOG" ]; then
        echo "[$TEST_NAME] ---- player output (last 40 lines) ----" >&2
        tail -n 40 "$PLAYER_LOG" >&2
    fi
    if [ -n "${DISPLAY:-}" ] && [ -n "$XVFB_PID" ]; then
        echo "[$TEST_NAME] ---- windows ----" >&2
        xwininfo -root -tree 2>&1 | grep -E '^ +0x' >&2 || true
    fi
    exit 1
}

cleanup() {
    if [ -n "$PLAYER_PID" ] && kill -0 "$PLAYER_PID" 2>/dev/null; then
        kill "$PLAYER_PID" 2>/dev/null
        sleep 0.5
        kill -9 "$PLAYER_PID" 2>/dev/null
    fi
    if [ -n "$XVFB_PID" ] && kill -0 "$XVFB_PID" 2>/dev/null; then
        kill "$XVFB_PID" 2>/dev/null
        wait "$XVFB_PID" 2>/dev/null
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT
trap 'fail "interrupted"' INT TERM

for tool in Xvfb xdotool xwininfo; do
    command -v "$tool" >/dev/null || fail "$tool is not installed (run scripts/setup-deps)"
done
[ -x "$PLAYER" ] || fail "no player binary at $PLAYER"

# Starts Xvfb on a free display number (the server picks it and reports it through -displayfd).
start_xvfb() {
    local number_file="$WORK/display"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$number_file" >"$WORK/xvfb.log" 2>&1 &
    XVFB_PID=$!
    local i
    for i in $(seq 100); do
        if grep -qE '^[0-9]+$' "$number_file" 2>/dev/null; then
            export DISPLAY=":$(head -n 1 "$number_file")"
            log "Xvfb ready on $DISPLAY"
            return 0
        fi
        kill -0 "$XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    cat "$WORK/xvfb.log" >&2
    fail "Xvfb did not start"
}

# The folder the player runs in: ASSET_DIR when a script sets it, else the build's copy of the demo's
# assets, else their source folder.
asset_dir() {
    if [ -n "${ASSET_DIR:-}" ]; then echo "$ASSET_DIR"; return; fi
    local dir
    for dir in "$(dirname "$PLAYER")/demo" "$REPO/resources/demo" "$REPO/resources"; do
        if [ -d "$dir" ]; then echo "$dir"; return; fi
    done
    echo "$REPO"
}

start_player() {
    local dir
    dir=$(asset_dir)
    # Software OpenGL and no sound card: what a machine without a GPU or audio has.
    (cd "$dir" && exec env LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy "$PLAYER") >"$PLAYER_LOG" 2>&1 &
    PLAYER_PID=$!
    log "player started (pid $PLAYER_PID) in $dir"
}

player_running() { kill -0 "$PLAYER_PID" 2>/dev/null; }

# A process's descendants, at any depth.
descendants() {
    local child
    for child in $(pgrep -P "$1"); do
        echo "$child"
        descendants "$child"
    done
}
# True while the process is alive (a zombie that nobody waits for is not).
alive() {
    local state
    state=$(awk '{print $3}' "/proc/$1/stat" 2>/dev/null) || return 1
    [ -n "$state" ] && [ "$state" != Z ] && [ "$state" != X ]
}
# Waits up to $1 seconds for every process of the list $2 to be gone; fails with "helper PID outlived
# the player $3" (and ends it) for one that is not.
expect_helpers_gone() {
    local deadline=$((SECONDS + $1)) pid
    for pid in $2; do
        while alive "$pid"; do
            if [ $SECONDS -ge $deadline ]; then
                ps -o pid,ppid,stat,args -p "$pid" >&2
                kill -9 "$pid" 2>/dev/null
                fail "helper $pid outlived the player $3"
            fi
            sleep 0.05
        done
    done
}


# Fails with $1 and the exit code of the player, which has ended.
fail_player_ended() {
    wait "$PLAYER_PID"
    local status=$?
    PLAYER_PID=""
    fail "$1 (exit code $status)"
}

# Waits up to $1 seconds for the player to end; sets PLAYER_STATUS to its exit code.
wait_player_exit() {
    local deadline=$((SECONDS + $1))
    while player_running; do
        [ $SECONDS -ge $deadline ] && return 1
        sleep 0.1
    done
    wait "$PLAYER_PID"
    PLAYER_STATUS=$?
    PLAYER_PID=""
    return 0
}

# Prints "id width height x y name" for every viewable top-level window (Xvfb runs no window manager,
# so top-level windows are the root's children).
list_windows() {
    local line id
    xwininfo -root -children 2>/dev/null | grep -E '^ +0x' | while read -r line; do
        id=${line%% *}
        xwininfo -id "$id" 2>/dev/null | awk -v id="$id" '
            /Absolute upper-left X:/ { x = $NF }
            /Absolute upper-left Y:/ { y = $NF }
            /^ *Width:/ { w = $NF }
            /^ *Height:/ { h = $NF }
            /Map State: IsViewable/ { viewable = 1 }
            /xwininfo: Window id:/ { name = $0; sub(/^[^"]*"/, "", name); sub(/"[^"]*$/, "", name) }
            END { if (viewable) print id, w, h, x, y, name }'
    done
}

# The viewable window named "the demo" that is not the 1280x768 main window: the start-up dialog.
find_dialog() {
    list_windows | awk '{ name = $0; for (i = 0; i < 5; i++) sub(/^[^ ]+ /, "", name) }
                        name == "the demo" && !($2 == 1280 && $3 == 768) { print; exit }'
}

# The viewable 1280x768 window: the player's main window in windowed mode.
find_main_window() {
    list_windows | awk '$2 == 1280 && $3 == 768 { print; exit }'
}

# Polls FIND (the rest of the arguments: a command that prints a window's line) until it prints one, and
# sets WINDOW to that line. Fails with $2 after $1 seconds, or when the player ends first.
WINDOW=""
wait_for_window() {
    local deadline=$((SECONDS + $1)) message=$2
    shift 2
    WINDOW=""
    while [ -z "$WINDOW" ]; do
        player_running || fail_player_ended "the player ended before showing its window"
        [ $SECONDS -ge $deadline ] && fail "$message"
        sleep 0.1
        WINDOW=$("$@")
    done
}

# Waits up to $1 seconds for the dialog; prints its line.
wait_for_dialog() {
    local deadline=$((SECONDS + $1)) found
    while [ $SECONDS -lt $deadline ]; do
        found=$(find_dialog)
        if [ -n "$found" ]; then echo "$found"; return 0; fi
        player_running || return 1
        sleep 0.1
    done
    return 1
}

# Presses button $2 (0 left, 1 right) of the dialog's row of two buttons, named $3 in messages:
# "Fullscreen [1280x720]" is the left one, "Windowed" the right one.
choose_button() {
    local dialog=$1 column=$2 label=$3 id w h x y attempt fraction
    read -r id w h x y _ <<<"$dialog"
    for fraction in 57 50 65 75; do
        xdotool mousemove --sync $((x + w * (1 + 2 * column) / 4)) $((y + h * fraction / 100)) click 1
        for attempt in $(seq 20); do
            [ -z "$(find_dialog)" ] && return 0
            sleep 0.1
        done
        log "the dialog is still open after a click at ${fraction}% of its height; trying elsewhere"
    done
    fail "could not press the $label button"
}

choose_windowed() { choose_button "$1" 1 "Windowed"; }

# The name of a window, as the X server has it.
window_name() {
    xwininfo -id "$1" 2>/dev/null | sed -n 's/^xwininfo: Window id: [^"]*"\(.*\)"$/\1/p'
}
