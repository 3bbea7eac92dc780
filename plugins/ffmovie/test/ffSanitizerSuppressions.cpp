// The sanitizers' view of FFmpeg, which is not built with them. Its
// decoders' frame threads hand frames and buffers to each other through
// atomic progress counters ThreadSanitizer cannot see, so what they share
// looks unsynchronised; reports inside FFmpeg's libraries are left out.
// The converter's slice threads lock and unlock their mutexes where
// ThreadSanitizer sees only the unlock, which it reports as a misuse.
// GLib and GStreamer (the built-in server) hand their slices, objects and
// buffers between threads through atomic reference counts and lock-free
// caches the same way. Our code, and what it hands between threads
// through its own locks, stays checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "race:libavcodec.so\n"
		   "race:libavutil.so\n"
		   "race:libavformat.so\n"
		   "race:libswscale.so\n"
		   "race:libswresample.so\n"
		   "mutex:libswscale.so\n"
		   "race:libglib-2.0.so\n"
		   "race:libgobject-2.0.so\n"
		   "race:libgio-2.0.so\n"
		   "race:libgst\n"  // its libraries and its plug-in modules
		   "called_from_lib:libavcodec.so\n"
		   "called_from_lib:libavutil.so\n";
}

// GLib keeps its quark tables for the life of the process: each time
// the table grows (the streaming library names many), the old block stays
// for readers that hold no lock. The fast unwinder sees no further than
// GLib's allocator in such a report.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:libglib-2.0.so.0\n";
}
