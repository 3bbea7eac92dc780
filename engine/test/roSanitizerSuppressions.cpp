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
//
// Titles and PDF pages draw text through GLib, fontconfig, HarfBuzz, Pango
// and Cairo, which are not built for the sanitizer either: they fill caches
// with compare-and-swap and hand Cairo's pooled contexts between threads,
// which it takes for races (the drawing library's own tests say the same).
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n"
		"deadlock:libLLVM\n"
		"deadlock:libEGL_mesa\n"
		"called_from_lib:libglib-2.0.so\n"
		"called_from_lib:libfontconfig.so\n"
		"called_from_lib:libharfbuzz.so\n"
		"called_from_lib:libpangoft2-1.0.so\n"
		"race:libcairo.so.2\n"
		"mutex:g_type_class_ref\n";
}

// Cairo and Poppler keep the fontconfig patterns of the fonts they matched
// for the life of the process; memory fontconfig itself allocated is
// forgiven (its frames cannot be followed further). A surface, document or
// page the engine failed to free is still reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
