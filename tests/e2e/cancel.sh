#!/usr/bin/env bash
# Escape on the start-up dialog, and its close box, end the player with exit code 0 before any main
# window appears.
source "$(dirname "$0")/lib.bash"

start_xvfb

# Runs the player, lets $1 dismiss the dialog, and checks the end.
dismiss_and_check() {
    local how=$1 dialog id
    start_player
    dialog=$(wait_for_dialog 20) || fail "the start-up dialog did not appear within 20 s"
    read -r id _ <<<"$dialog"
    log "dialog: $dialog; dismissing with $how"
    sleep 0.3  # a person does not answer within a frame
    case $how in
        Escape)
            # Keys go to the window under the pointer (Xvfb runs no window manager to give focus).
            local x y w h
            read -r _ w h x y _ <<<"$dialog"
            xdotool mousemove --sync $((x + w / 2)) $((y + h / 4))
            # Neither button is the default: Return leaves the dialog open.
            xdotool key Return
            sleep 0.5
            [ -n "$(find_dialog)" ] || fail "Return closed the dialog"
            xdotool key Escape
            ;;
        close-box) send_close_request "$id" ;;
    esac
    local deadline=$((SECONDS + 10))
    while player_running; do
        [ -n "$(find_main_window)" ] && fail "a 1280x768 window appeared after $how"
        [ $SECONDS -ge $deadline ] && fail "the player did not end within 10 s of $how"
        sleep 0.05
    done
    wait_player_exit 1
    [ "$PLAYER_STATUS" = 0 ] || fail "the player ended with exit code $PLAYER_STATUS after $how"
    if grep -q "cannot show the start-up dialog" "$PLAYER_LOG"; then
        fail "the dialog failed instead of being dismissed by $how"
    fi
    log "$how: passed"
}

# The window manager's close request (WM_DELETE_WINDOW), as the close box sends it. Xvfb runs no window
# manager and xdotool cannot send client messages, so Python's ctypes calls Xlib directly.
send_close_request() {
    python3 - "$1" <<'PY'
import ctypes, sys
x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1], 0)
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.l[0] = x.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
PY
}

dismiss_and_check Escape
if command -v python3 >/dev/null; then
    dismiss_and_check close-box
else
    log "python3 is missing: the close-box case is skipped"
fi
log "passed"
