// ThreadSanitizer's view of the outside libraries, for this test program
// only. FFmpeg: the movie plug-in's packets are shared between its
// encoders and its network threads through FFmpeg's reference counts,
// atomics in libraries not built for the sanitizer. GDBus: the broadcast
// panel's keep-awake hold and GDBus's worker thread hand memory over
// under GLib's own locks, as do the Secret Service's calls (libsecret,
// and libgcrypt, which it encrypts the session with).
// Those libraries' intercepted calls are left out; our code, the
// callbacks they call among it, and what it hands between threads through
// its own locks, stay checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libavcodec.so\n"
		   "called_from_lib:libavutil.so\n"
		   "called_from_lib:libavformat.so\n"
		   "called_from_lib:libswscale.so\n"
		   "called_from_lib:libswresample.so\n"
		   "called_from_lib:libglib-2.0.so.0\n"
		   "called_from_lib:libgio-2.0.so.0\n"
		   "called_from_lib:libgobject-2.0.so.0\n"
		   "called_from_lib:libsecret-1.so.0\n"
		   "called_from_lib:libgcrypt.so\n"
		   "mutex:libgobject-2.0.so.0\n"
		   "mutex:libglib-2.0.so.0\n";
}
