// The sanitizers' view of the libraries Qt loads for this test program:
// Qt's platform integration opens a session-bus connection through libdbus,
// which keeps its buffers for the life of the process, and takes libdbus's
// own locks in either order. Our own allocations and locks stay checked.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n";
}

extern "C" const char* __tsan_default_suppressions()
{
	return "deadlock:libdbus-1.so\n";
}
