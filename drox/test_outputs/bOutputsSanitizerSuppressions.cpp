// ThreadSanitizer's view of FFmpeg, for this test program only: the movie
// plug-in's packets are shared between its encoders and its network
// threads through FFmpeg's reference counts, atomics in libraries not
// built for the sanitizer, so their hand-over looks unsynchronised.
// FFmpeg's intercepted calls are left out; our code, the callbacks FFmpeg
// calls among it, and what it hands between threads through its own
// locks, stay checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:libavcodec.so\n"
	       "called_from_lib:libavutil.so\n"
	       "called_from_lib:libavformat.so\n"
	       "called_from_lib:libswscale.so\n"
	       "called_from_lib:libswresample.so\n";
}
