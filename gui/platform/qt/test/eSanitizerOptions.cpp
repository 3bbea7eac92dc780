// The thread checker refuses any thread started after a fork in a process
// that had threads, and it counts the forks QProcess makes in the test
// process itself once Qt's session-bus thread runs. The children the tests
// start (the private bus daemon, gdbus, Xvfb, xdotool, a drag source) exec at once and
// start no thread of ours, so the refusal is switched off; every other
// check stays as the environment sets it.
extern "C" const char* __tsan_default_options()
{
	return "die_after_fork=0";
}
