// ThreadSanitizer's view of the text stack, for this test program only.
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
