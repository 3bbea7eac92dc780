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
// cannot see either. The shipped titles are drawn through the text stack
// (Pango, HarfBuzz, fontconfig, Cairo), whose hand-offs the drawing
// library's own tests leave out for the same reason: its caches filled
// with compare-and-swap, Cairo's pools, and GObject's recursive type lock;
// Pango gives back here a lock GLib took where the sanitizer does not look.
// The system's code stays fully checked.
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
	       "deadlock:libEGL_mesa\n"
	       "called_from_lib:libharfbuzz.so\n"
	       "called_from_lib:libpangoft2-1.0.so\n"
	       "called_from_lib:libfontconfig.so\n"
	       "race:libcairo.so.2\n"
	       "mutex:g_type_class_ref\n"
	       "mutex:libpango-1.0.so\n";
}

// The shipped titles are drawn here through Pango and Cairo, which keep
// the fontconfig patterns of the fonts they matched for the life of the
// process; memory fontconfig itself allocated is forgiven (its frames
// cannot be followed further). A title the system failed to free is still
// reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
