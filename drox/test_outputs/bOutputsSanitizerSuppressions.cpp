// ThreadSanitizer's view of FFmpeg, for this test program only: the movie
// plug-in's packets are shared between its encoders and its network
// threads through FFmpeg's reference counts, atomics in libraries not
// built for the sanitizer, so their hand-over looks unsynchronised.
// Reports inside FFmpeg's libraries are left out; our code, and what it
// hands between threads through its own locks, stays checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "race:libavcodec.so\n"
	       "race:libavutil.so\n"
	       "race:libavformat.so\n"
	       "race:libswscale.so\n"
	       "race:libswresample.so\n"
	       "called_from_lib:libavcodec.so\n"
	       "called_from_lib:libavutil.so\n";
}
