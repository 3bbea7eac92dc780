// ThreadSanitizer's view of the bus libraries, for this test program only.
// The DNS-SD library talks to its daemon through libdbus, which takes its
// connection and message locks in either order on the one thread that
// resolves and closes. The firewall check and its fake firewalld talk
// through GDBus, whose worker thread hands memory over under GLib's own
// locks, which the sanitizer cannot see. Both lie wholly inside those
// libraries; our own locks stay fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libdbus-1.so\n"
		   "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "mutex:libglib-2.0.so.0\n";
}
