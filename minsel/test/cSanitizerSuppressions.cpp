// ThreadSanitizer's view of libdbus, for this test program only: the
// DNS-SD library talks to its daemon through libdbus, which takes its
// connection and message locks in either order on the one thread that
// resolves and closes. The cycle lies wholly inside libdbus; our own locks
// stay fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libdbus-1.so\n";
}
