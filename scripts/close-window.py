#!/usr/bin/python3
"""Closes an X11 window as a user does: sends it the WM_DELETE_WINDOW message that a window manager's close
button sends. Usage: close-window.py WINDOW_ID (decimal or 0x hex)."""
import sys

from Xlib import X, display
from Xlib.protocol import event


def main():
    window_id = int(sys.argv[1], 0)
    dpy = display.Display()
    window = dpy.create_resource_object("window", window_id)
    wm_protocols = dpy.intern_atom("WM_PROTOCOLS")
    wm_delete = dpy.intern_atom("WM_DELETE_WINDOW")
    message = event.ClientMessage(window=window, client_type=wm_protocols,
                                  data=(32, [wm_delete, X.CurrentTime, 0, 0, 0]))
    window.send_event(message, event_mask=X.NoEventMask)
    dpy.flush()


if __name__ == "__main__":
    main()
