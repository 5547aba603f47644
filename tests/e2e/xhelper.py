#!/usr/bin/env python3
"""Two X requests the shell tools lack, through libX11 and ctypes alone.

  xhelper.py close WINDOW   ask WINDOW to close as a window manager does
                            (WM_PROTOCOLS client message, WM_DELETE_WINDOW)
  xhelper.py watch FILE     write "ready" once listening, then one line
                            "created 0x..." per top-level window made on the
                            screen, until killed
"""
import ctypes
import ctypes.util
import sys

CLIENT_MESSAGE = 33
CREATE_NOTIFY = 16
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19


class XClientMessageEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("l", ctypes.c_long * 5)]


class XCreateWindowEvent(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                ("parent", ctypes.c_ulong), ("window", ctypes.c_ulong)]


class XEvent(ctypes.Union):
    # XEvent is a union padded to 24 longs.
    _fields_ = [("type", ctypes.c_int), ("xclient", XClientMessageEvent),
                ("xcreatewindow", XCreateWindowEvent), ("pad", ctypes.c_long * 24)]


x11 = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                           ctypes.c_long, ctypes.POINTER(XEvent)]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.POINTER(XEvent)]
x11.XFlush.argtypes = [ctypes.c_void_p]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]


def close(dpy, window):
    ev = XEvent()
    ev.xclient.type = CLIENT_MESSAGE
    ev.xclient.window = window
    ev.xclient.message_type = x11.XInternAtom(dpy, b"WM_PROTOCOLS", 0)
    ev.xclient.format = 32
    ev.xclient.l[0] = x11.XInternAtom(dpy, b"WM_DELETE_WINDOW", 0)
    ev.xclient.l[1] = 0  # CurrentTime
    sent = x11.XSendEvent(dpy, window, 0, 0, ctypes.byref(ev))
    x11.XFlush(dpy)
    return 0 if sent else 1


def watch(dpy, path):
    x11.XSelectInput(dpy, x11.XDefaultRootWindow(dpy), SUBSTRUCTURE_NOTIFY_MASK)
    # Only after the round trip is the server sure to report to us.
    x11.XSync(dpy, 0)
    with open(path, "w", buffering=1) as out:
        out.write("ready\n")
        ev = XEvent()
        while True:
            x11.XNextEvent(dpy, ctypes.byref(ev))
            if ev.type == CREATE_NOTIFY:
                out.write("created 0x%x\n" % ev.xcreatewindow.window)


def main():
    if len(sys.argv) != 3 or sys.argv[1] not in ("close", "watch"):
        sys.exit(__doc__)
    dpy = x11.XOpenDisplay(None)
    if not dpy:
        sys.exit("xhelper: cannot open display")
    if sys.argv[1] == "close":
        rc = close(dpy, int(sys.argv[2], 0))
    else:
        rc = watch(dpy, sys.argv[2])
    x11.XCloseDisplay(dpy)
    return rc


if __name__ == "__main__":
    sys.exit(main())
