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
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so\n"
	       "called_from_lib:libfontconfig.so\n"
	       "called_from_lib:libharfbuzz.so\n"
	       "called_from_lib:libpangoft2-1.0.so\n";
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
