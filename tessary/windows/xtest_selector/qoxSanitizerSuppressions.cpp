// The sanitizers' view of the libraries under the camera selector's test:
// those of the video view's tests, and the text stack the titles draw
// with.
//
// Mesa's drivers ("*_dri.so"), LLVM, Qt, libdbus, GLib and xcb are not
// built for ThreadSanitizer and order their threads with atomics and locks
// of their own it cannot follow, as the video view's tests say at length.
// Six previews draw their titles on six ticker threads at once, each
// through Pango with a font map of its own; fontconfig, HarfBuzz and
// Pango's fontconfig layer share caches they fill with atomics the
// sanitizer cannot see, and Cairo passes pooled blocks between threads:
// their intercepted calls are left out, as in the engine's and the drawing
// library's tests. The system's code stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		   "called_from_lib:libLLVM\n"
		   "called_from_lib:libgcc_s\n"
		   "deadlock:libEGL_mesa\n"
		   "deadlock:libLLVM\n"
		   "called_from_lib:libQt6Core.so.6\n"
		   "called_from_lib:libQt6Gui.so.6\n"
		   "called_from_lib:libQt6Widgets.so.6\n"
		   "called_from_lib:libQt6XcbQpa.so.6\n"
		   "called_from_lib:libQt6DBus.so.6\n"
		   "called_from_lib:libdbus-1.so.3\n"
		   "deadlock:libdbus-1.so\n"
		   "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libxcb.so.1\n"
		   "deadlock:libxcb.so.1\n"
		   "mutex:libEGL_mesa.so.0\n"
		   "mutex:libX11.so.6\n"
		   "race:_dl_deallocate_tls\n"
		   "called_from_lib:libfontconfig.so\n"
		   "called_from_lib:libharfbuzz.so\n"
		   "called_from_lib:libpangoft2-1.0.so\n"
		   "race:libcairo.so.2\n"
		   "mutex:g_type_class_ref\n";
}

// On X11, Qt reads the keyboard map through libxkbcommon, which copies
// names out of X replies with strndup; they are not NUL-terminated, and
// the strict string checks take that for an overflow inside the library.
// Qt's bus connection keeps libdbus buffers, and fontconfig its patterns,
// for the life of the process.
extern "C" const char* __asan_default_suppressions()
{
	return "interceptor_via_lib:libxkbcommon-x11.so.0\n";
}

extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n"
		   "leak:libfontconfig.so\n";
}
