// The sanitizers' view of the text stack for this test program, which
// draws grid cells and centred text through Cairo and Pango.
//
// GLib, fontconfig, HarfBuzz and Pango's fontconfig layer are not built for
// ThreadSanitizer: they hand data between threads with atomics it cannot
// see (Pango loads the font configuration on a thread of its own), and
// Cairo passes pooled contexts between threads by compare-and-swap. Their
// intercepted calls and Cairo's copies are ignored; the framework's code
// and the tests stay fully checked. GObject's recursive type lock is made
// where the sanitizer cannot see that it is recursive.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so\n"
	       "called_from_lib:libfontconfig.so\n"
	       "called_from_lib:libharfbuzz.so\n"
	       "called_from_lib:libpangoft2-1.0.so\n"
	       "race:libcairo.so.2\n"
	       "mutex:g_type_class_ref\n";
}

// A font match Pango still runs on a worker thread when the program ends
// leaves its fontconfig pattern behind; memory fontconfig allocated itself
// is forgiven (its frames cannot be followed further). Layouts, surfaces
// and pictures the framework fails to free are still reported.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libfontconfig.so\n";
}
