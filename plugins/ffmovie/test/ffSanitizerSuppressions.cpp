#include "ffGStreamerSuppressions.h"

// The sanitizers' view of FFmpeg, GLib and GStreamer (the built-in
// server), which are not built with them. Their threads hand frames,
// buffers and objects to each other through reference counts, progress
// counters and lock-free caches kept in atomics ThreadSanitizer cannot
// see, so their intercepted calls (copies, frees, locks) are left out.
// Our code stays checked, with the callbacks those libraries
// call on their threads (the server's media hooks, the network output's
// interrupt check, the file output's writes, the log). The converter's
// slice threads lock and unlock their mutexes where ThreadSanitizer sees
// only the unlock, which it reports as a misuse.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libavcodec.so\n"
		   "called_from_lib:libavutil.so\n"
		   "called_from_lib:libavformat.so\n"
		   "called_from_lib:libswscale.so\n"
		   "called_from_lib:libswresample.so\n"
		   "mutex:libswscale.so\n"
		   "called_from_lib:libglib-2.0.so\n"
		   "called_from_lib:libgobject-2.0.so\n"
		   "called_from_lib:libgio-2.0.so\n"
		   FF_GSTREAMER_CALLED_FROM_LIB;
}

// The leak checker sees through GLib's allocator only with the full
// unwinder: each report then names what asked GLib for the memory, so
// the objects, caps and strings we leak through it are reported.
extern "C" const char* __asan_default_options()
{
	return "fast_unwind_on_malloc=0";
}

// GLib keeps its quark table for the life of the process, and each time
// the table grows the old block stays behind for readers that hold no
// lock (the streaming library names many). The first block is made by
// GLib's constructor as the library loads, under the loader's _dl_init
// (Debian's GLib has no names for its own static functions); the later
// ones where a string first becomes a quark.
extern "C" const char* __lsan_default_suppressions()
{
	return "leak:_dl_init\n"
		   "leak:g_quark_from_static_string\n"
		   "leak:g_quark_from_string\n"
		   "leak:g_intern_static_string\n"
		   "leak:g_intern_string\n";
}
