# Fills rectangles of an X server's root window straight through Xlib:
#   xpaint.py DISPLAY X Y WIDTH HEIGHT 0xRRGGBB [X Y WIDTH HEIGHT 0xRRGGBB ...]
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XDefaultRootWindow.restype = ctypes.c_ulong
x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x11.XCreateGC.restype = ctypes.c_void_p
x11.XCreateGC.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_ulong, ctypes.c_void_p]
x11.XSetForeground.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_ulong]
x11.XFillRectangle.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_void_p, ctypes.c_int,
                               ctypes.c_int, ctypes.c_uint, ctypes.c_uint]
x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
x11.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = x11.XOpenDisplay(sys.argv[1].encode())
if not display:
    sys.exit("xpaint: cannot open display " + sys.argv[1])
root = x11.XDefaultRootWindow(display)
gc = x11.XCreateGC(display, root, 0, None)
args = sys.argv[2:]
for i in range(0, len(args) - 4, 5):
    x, y, w, h = (int(v) for v in args[i:i + 4])
    x11.XSetForeground(display, gc, int(args[i + 4], 16))
    x11.XFillRectangle(display, root, gc, x, y, w, h)
x11.XSync(display, 0)
x11.XCloseDisplay(display)
