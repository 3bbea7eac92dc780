// ThreadSanitizer's view of Mesa, for this test program only: Mesa's
// drivers ("*_dri.so") are not built for the sanitizer and order their
// worker threads with atomics it cannot see. Their intercepted calls are
// ignored, and so are those of LLVM, which compiles the driver's shaders:
// a lock LLVM takes is often given back from the driver, and the sanitizer,
// seeing only one half, would count it held for good (a long run of
// drawing tests then overflows its table of held locks). For the same
// reason the unwinder's lock, taken when LLVM registers a shader's frames,
// is ignored. The engine's code stays fully checked.
//
// llvmpipe compiles its shaders with LLVM's JIT, whose lock is taken under
// the EGL library's display lock on one path and around it on another, and
// on X11 displays Mesa's EGL nests its display lock and xcb's connection
// lock both ways: lock orders of the libraries' own, inside frames the
// sanitizer cannot follow, not ones of the engine's.
//
// Titles and PDF pages bring in the text stack, whose libraries hand data
// between threads with atomics the sanitizer cannot see (Pango loads the
// font configuration on a thread of its own, "[pango] FcInit"; HarfBuzz
// and GLib fill caches with compare-and-swap; Cairo passes pooled blocks
// between threads): their intercepted calls and Cairo's copies are left
// out, as in the drawing library's own tests.
//
// Movies decode through the movie plug-in on FFmpeg's frame threads, which
// hand frames and buffers to the renderer's thread through reference
// counts and progress counters in atomics the sanitizer cannot see, and
// the converter's slice threads unlock mutexes it never saw locked:
// FFmpeg's intercepted calls are left out, as in the plug-in's own tests.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		"called_from_lib:libLLVM\n"
		"called_from_lib:libgcc_s\n"
		"deadlock:libLLVM\n"
		"deadlock:libEGL_mesa\n"
		"deadlock:libxcb\n"
		"called_from_lib:libglib-2.0.so\n"
		"called_from_lib:libfontconfig.so\n"
		"called_from_lib:libharfbuzz.so\n"
		"called_from_lib:libpangoft2-1.0.so\n"
		"race:libcairo.so.2\n"
		"mutex:g_type_class_ref\n"
		"called_from_lib:libavcodec.so\n"
		"called_from_lib:libavutil.so\n"
		"called_from_lib:libswscale.so\n"
		"called_from_lib:libavformat.so\n"
		"called_from_lib:libswresample.so\n"
		"mutex:libswscale.so\n";
}

// Cairo and Poppler keep the fontconfig patterns of the fonts they matched
// for the life of the process; memory fontconfig itself allocated is
// forgiven (its frames cannot be followed further). A surface, document or
// page the engine failed to free is still reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
