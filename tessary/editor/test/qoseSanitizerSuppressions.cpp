// The sanitizers' view of the libraries under the shot editor's tests:
// those of the video view, whose preview the editor embeds, and FFmpeg.
//
// Mesa's drivers (llvmpipe's swrast_dri.so; every Mesa driver file ends in
// "_dri.so") are not built for ThreadSanitizer: they order their worker
// threads partly with atomics it cannot see, so their own mutex and free
// calls look like races. Mesa's EGL and LLVM's JIT take their locks in
// orders of their own. Qt is not built for it either: its painting and
// image sharing count with atomics of its own. Only those libraries' own
// calls are left out; the plug-in's code and what it hands between threads
// (through std::mutex and the image's shared copies) stay checked. On a
// real X server, Qt's event reader hands X events over with its own
// atomics, and xcb's connection lock, taken by EGL inside ours when a
// window surface is made, is seen as held past xcb's own calls (its
// release runs where the sanitizer cannot follow); with xcb's own calls
// left out, Mesa's EGL is seen releasing a lock xcb took for it. A
// ticker thread's first GL call allocates the dynamic TLS of the GL
// dispatch; the C library frees it when a later thread takes over the
// ended thread's cached stack, an ordering the sanitizer cannot see.
//
// FFmpeg's decoders, which the movie plug-in runs on every ticker that
// renders a movie, free frame buffers on one ticker's thread that another
// allocated, ordered by reference counts that are atomics in libraries
// not built for the sanitizer, and its scaler's worker threads release
// locks where the sanitizer cannot follow; FFmpeg's intercepted calls are
// left out, as the output tests do.
//
// Titles draw their text through Pango, HarfBuzz and Cairo, whose font
// caches and pools pass between threads under GLib's locks and atomics:
// left out as in the drawing library's own tests.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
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
		   "called_from_lib:libavcodec.so\n"
		   "called_from_lib:libavutil.so\n"
		   "called_from_lib:libswscale.so\n"
		   "called_from_lib:libavformat.so\n"
		   "called_from_lib:libswresample.so\n"
		   "mutex:libswscale.so\n"
		   "called_from_lib:libharfbuzz.so\n"
		   "called_from_lib:libpangoft2-1.0.so\n"
		   "called_from_lib:libfontconfig.so\n"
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
