// ThreadSanitizer's view of Mesa, for this test program only.
//
// Mesa's drivers (llvmpipe's swrast_dri.so here; every Mesa driver file
// ends in "_dri.so") are not built for ThreadSanitizer. They order their
// worker threads partly with atomics the sanitizer cannot see, so it takes
// their own mutex and free calls for races (seen: a fence mutex locked by
// an "llvmpipe-0" thread, destroyed by the drawing thread after its wait).
// The driver's intercepted calls are ignored; the layer's code and the
// tests stay fully checked.
//
// Two lock orders belong to the libraries alone, with frames the sanitizer
// cannot follow: Mesa's EGL takes its display lock around xcb's connection
// lock on one path and inside it on another (X11 displays), and llvmpipe's
// shader compiler takes LLVM's JIT lock under that display lock.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		"deadlock:libEGL_mesa\n"
		"deadlock:libLLVM\n";
}
