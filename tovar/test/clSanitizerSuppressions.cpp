// The sanitizers' view of the text stack, for the programs that check the
// library (its tests and the sample sheet) only.
//
// GLib, fontconfig, HarfBuzz and Pango's fontconfig layer are not built for
// ThreadSanitizer. They hand data between threads with atomics the
// sanitizer cannot see (Pango loads the font configuration on a thread of
// its own, "[pango] FcInit"; HarfBuzz and GLib fill caches lazily with
// compare-and-swap), so it takes their allocations and copies for races.
// Those libraries' intercepted calls are ignored; the library's code and
// the tests stay fully checked.
//
// Cairo keeps pools of freed patterns and contexts that threads hand to
// each other with compare-and-swap, so a block one thread freed is seen
// written by the next without ordering: races reported in Cairo's copies
// are ignored (its locks stay seen; its plain memory accesses, and
// pixman's drawing, are never seen anyway).
// GObject makes its recursive type lock where the sanitizer cannot see
// that it is recursive, so re-entering it counts as a double lock.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so\n"
	       "called_from_lib:libfontconfig.so\n"
	       "called_from_lib:libharfbuzz.so\n"
	       "called_from_lib:libpangoft2-1.0.so\n"
	       "race:libcairo.so.2\n"
	       "mutex:g_type_class_ref\n";
}

// Pango's fontconfig layer matches fonts on worker threads; a match still
// running when its font map goes (at the end of a drawing thread, here at
// exit) leaves its fontconfig pattern behind. This library calls
// fontconfig only through Pango, so leaks of memory that fontconfig itself
// allocated are forgiven (the stack cannot be followed further: fontconfig
// keeps no frame pointers). A layout, font description, surface or pixel
// store this library failed to free is still reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
