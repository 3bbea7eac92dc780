// ThreadSanitizer's view of Mesa, for this test program only: Mesa's
// drivers ("*_dri.so") are not built for the sanitizer and order their
// worker threads with atomics it cannot see. Their intercepted calls are
// ignored; the engine's code stays fully checked.
//
// llvmpipe compiles its shaders with LLVM's JIT, whose lock is taken under
// the EGL library's display lock on one path and around it on another, and
// on X11 displays Mesa's EGL nests its display lock and xcb's connection
// lock both ways: lock orders of the libraries' own, inside frames the
// sanitizer cannot follow, not ones of the engine's.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		"deadlock:libLLVM\n"
		"deadlock:libEGL_mesa\n"
		"deadlock:libxcb\n";
}
