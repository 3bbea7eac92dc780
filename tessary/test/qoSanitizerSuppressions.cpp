// ThreadSanitizer's view of Mesa, for this test program only: the program
// snapshot draws through llvmpipe, whose driver ("*_dri.so") is not built
// for the sanitizer and orders its worker threads with atomics it cannot
// see. The driver's intercepted calls are ignored, and so are those of
// LLVM, which compiles the driver's shaders (a lock LLVM takes is often
// given back from the driver, which the sanitizer would count held for
// good), and of the unwinder, whose lock LLVM takes when it registers a
// shader's frames. The JIT's lock is taken under the EGL library's display
// lock on one path and around it on another: a lock order of the
// libraries' own. The shell reveals files through GDBus, whose worker
// thread hands memory over under GLib's own locks, which the sanitizer
// cannot see either. The system's code stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
	       "called_from_lib:libLLVM\n"
	       "called_from_lib:libgcc_s\n"
	       "called_from_lib:libglib-2.0.so.0\n"
	       "called_from_lib:libgio-2.0.so.0\n"
	       "called_from_lib:libgobject-2.0.so.0\n"
	       "mutex:libgobject-2.0.so.0\n"
	       "mutex:libglib-2.0.so.0\n"
	       "deadlock:libLLVM\n"
	       "deadlock:libEGL_mesa\n";
}
