// The sanitizers' view of libsecret and the GLib stack under it, for this
// test program only.
//
// GLib, GIO, GObject and libsecret are not built for ThreadSanitizer. The
// bus connection lives on GIO's own worker thread, and the calls hand
// their messages to it and back through GLib's futex-based locks and
// atomics, which the sanitizer cannot see, so it takes the hand-over of
// each allocation for a race. Those libraries' intercepted calls are
// ignored; the layer's code and the tests stay fully checked. GObject
// makes its recursive type lock where the sanitizer cannot see that it is
// recursive.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so\n"
	       "called_from_lib:libgio-2.0.so\n"
	       "called_from_lib:libgobject-2.0.so\n"
	       "called_from_lib:libsecret-1.so\n"
	       "mutex:g_type_class_ref\n";
}
