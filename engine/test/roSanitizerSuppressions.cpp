// ThreadSanitizer's view of Mesa, for this test program only: Mesa's
// drivers ("*_dri.so") are not built for the sanitizer and order their
// worker threads with atomics it cannot see. Their intercepted calls are
// ignored; the engine's code stays fully checked.
extern "C" const char* __tsan_default_suppressions()
{
	return "called_from_lib:_dri.so\n";
}
