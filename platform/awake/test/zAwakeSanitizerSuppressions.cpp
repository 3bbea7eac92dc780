// ThreadSanitizer's view of GDBus, for this test program only: the hold's
// thread and GDBus's worker thread hand memory over under GLib's own
// locks, which the sanitizer cannot see. The reports lie wholly inside
// those libraries; the hold's own lock stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "mutex:libglib-2.0.so.0\n";
}
