/*
 * Requests SCHED_RR at priority 70 for the calling thread and ignores a refusal.
 */
#include "moRealtime.h"

#include <pthread.h>
#include <sched.h>

#include <cstdlib>

namespace {

constexpr int kClockRealtimePriority = 70;

}  // namespace

void mo_make_thread_realtime()
{
	// Presence alone counts, so even an empty value skips the request.
	if (std::getenv("Z_NO_REALTIME") != nullptr)
		return;
	sched_param param{};
	param.sched_priority = kClockRealtimePriority;
	pthread_setschedparam(pthread_self(), SCHED_RR, &param);
}
