#include "../../../plugins/ffmovie/test/ffGStreamerSuppressions.h"

// The sanitizers' view of the libraries the application's test program
// runs on: Qt, GLib, libdbus, libxcb and Xlib as in the presenter's test
// programs (their own threads' hand-offs and locks are invisible to
// ThreadSanitizer, and Qt's session-bus connection and fontconfig keep
// memory for the life of the process), and, since the main window's live
// view draws through llvmpipe, Mesa: its driver ("*_dri.so") orders its
// worker threads with atomics the sanitizer cannot see, LLVM compiles the
// driver's shaders (a lock it takes is often given back from the driver),
// the unwinder's lock is taken as LLVM registers a shader's frames, and
// the JIT's lock is taken under the EGL library's display lock on one path
// and around it on another. Qt's QVariant destructor runs on Qt's bus
// thread for values our thread sent. Titles draw their text on render and
// icon threads through Pango, HarfBuzz and Cairo, whose caches and pools
// change hands under GLib's locks and atomics, as in the drawing library's
// own tests. Movies decode on FFmpeg's frame threads, which hand frames and
// buffers to ours through reference counts and progress counters kept in
// atomics the sanitizer cannot see, and its converter's slice threads
// unlock mutexes it never saw locked; the built-in server's GStreamer and
// GLib pass their objects the same way: those libraries' intercepted calls
// are left out, as in the movie plug-in's own tests, while our callbacks
// that they call (the server's, the network output's, the log's) stay
// checked. The program itself links
// these lists in a sanitizer build, so every test that starts it has them.
// The system's code stays checked.
extern "C" const char* __asan_default_suppressions()
{
	return "interceptor_via_lib:libxkbcommon-x11.so.0\n";
}

extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n"
		   "leak:libfontconfig.so\n";
}

extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libdbus-1.so\n"
		   "called_from_lib:libQt6Core.so.6\n"
		   "called_from_lib:libQt6Gui.so.6\n"
		   "called_from_lib:libQt6Widgets.so.6\n"
		   "called_from_lib:libQt6DBus.so.6\n"
		   "called_from_lib:libQt6XcbQpa.so.6\n"
		   "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "mutex:libglib-2.0.so.0\n"
		   "called_from_lib:libdbus-1.so.3\n"
		   "called_from_lib:libxcb.so.1\n"
		   "mutex:libX11.so.6\n"
		   "mutex:libpango-1.0.so.0\n"
		   "race:QVariant::~QVariant\n"
		   "called_from_lib:_dri.so\n"
		   "called_from_lib:libLLVM\n"
		   "called_from_lib:libgcc_s\n"
		   "deadlock:libLLVM\n"
		   "deadlock:libEGL_mesa\n"
		   "mutex:libEGL_mesa.so.0\n"
		   "called_from_lib:libharfbuzz.so\n"
		   "called_from_lib:libpangoft2-1.0.so\n"
		   "called_from_lib:libfontconfig.so\n"
		   "race:libcairo.so.2\n"
		   "mutex:g_type_class_ref\n"
		   "mutex:libdbus-1.so.3\n"
		   "called_from_lib:libavcodec.so\n"
		   "called_from_lib:libavutil.so\n"
		   "called_from_lib:libswscale.so\n"
		   "called_from_lib:libavformat.so\n"
		   "called_from_lib:libswresample.so\n"
		   "mutex:libswscale.so\n"
		   FF_GSTREAMER_CALLED_FROM_LIB;
}
