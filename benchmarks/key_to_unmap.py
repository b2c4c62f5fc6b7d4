#!/usr/bin/env python3
"""Presses a key (through the XTEST extension) and times, on the same X connection, how long the window
stays viewable afterwards: the window's map state is polled every 0.5 ms. No process is started between
the key and the measurement, so the figure is the player's and the X server's time alone.

usage: key_to_unmap.py WINDOW-ID PID [timeout-seconds]      (DISPLAY names the server)
Prints the milliseconds from the key to the window's going off the screen and from the key to the end of
process PID (the player); exit code 1 on a time-out.
"""
import ctypes
import ctypes.util
import sys
import time

X11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
XTST = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xtst") or "libXtst.so.6")


class XWindowAttributes(ctypes.Structure):
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("visual", ctypes.c_void_p),
                ("root", ctypes.c_ulong), ("class", ctypes.c_int), ("bit_gravity", ctypes.c_int),
                ("win_gravity", ctypes.c_int), ("backing_store", ctypes.c_int),
                ("backing_planes", ctypes.c_ulong), ("backing_pixel", ctypes.c_ulong),
                ("save_under", ctypes.c_int), ("colormap", ctypes.c_ulong), ("map_installed", ctypes.c_int),
                ("map_state", ctypes.c_int), ("all_event_masks", ctypes.c_long),
                ("your_event_mask", ctypes.c_long), ("do_not_propagate_mask", ctypes.c_long),
                ("override_redirect", ctypes.c_int), ("screen", ctypes.c_void_p)]


IS_VIEWABLE = 2
X11.XOpenDisplay.restype = ctypes.c_void_p
X11.XOpenDisplay.argtypes = [ctypes.c_char_p]
X11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
X11.XKeysymToKeycode.restype = ctypes.c_ubyte
X11.XFlush.argtypes = [ctypes.c_void_p]
X11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
X11.XSetErrorHandler.argtypes = [ctypes.c_void_p]
XTST.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]

# A window that is destroyed while polled counts as gone, not as an error that ends the program.
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda display, event: 0)


def ended(pid):
    try:
        with open("/proc/%d/stat" % pid) as stat:
            return stat.read().rsplit(")", 1)[1].split()[0] in ("Z", "X")
    except OSError:
        return True


def main():
    window = int(sys.argv[1], 0)
    pid = int(sys.argv[2])
    timeout = float(sys.argv[3]) if len(sys.argv) > 3 else 30.0
    display = X11.XOpenDisplay(None)
    if not display:
        sys.exit("cannot open the display")
    X11.XSetErrorHandler(ctypes.cast(ERROR_HANDLER, ctypes.c_void_p))
    space = X11.XKeysymToKeycode(display, 0x20)
    attributes = XWindowAttributes()
    pressed = time.monotonic()
    XTST.XTestFakeKeyEvent(display, space, 1, 0)
    XTST.XTestFakeKeyEvent(display, space, 0, 0)
    X11.XFlush(display)
    while True:
        if X11.XGetWindowAttributes(display, window, ctypes.byref(attributes)) == 0 or \
                attributes.map_state != IS_VIEWABLE:
            break
        if time.monotonic() - pressed > timeout:
            sys.exit(1)
        time.sleep(0.0005)
    gone = time.monotonic()
    while not ended(pid):
        if time.monotonic() - pressed > timeout:
            sys.exit(1)
        time.sleep(0.0005)
    print("%.1f %.1f" % ((gone - pressed) * 1000.0, (time.monotonic() - pressed) * 1000.0))


main()
