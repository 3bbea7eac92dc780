// ThreadSanitizer's view of Mesa, for this test program only: Mesa's
// drivers ("*_dri.so") are not built for the sanitizer and order their
// worker threads with atomics it cannot see. Their intercepted calls are
// ignored; the scene library's code stays fully checked.
//
// llvmpipe compiles its shaders with LLVM's JIT, whose lock is taken under
// the EGL library's display lock on one path and around it on another,
// both inside the driver with frames the sanitizer cannot follow; a lock
// order of the driver's own, not one of the engine's.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		"deadlock:libLLVM\n";
}
