// ThreadSanitizer's view of GLib, for this test program only: the output
// window's firewall check and the test's fake firewalld talk through
// GDBus, whose worker thread hands memory over under GLib's own locks,
// which the sanitizer cannot see. Our own locks stay fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "mutex:libglib-2.0.so.0\n";
}
