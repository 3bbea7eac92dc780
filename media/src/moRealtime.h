#pragma once

// Puts the calling thread under real-time round-robin scheduling at the
// clocks' priority, above every other thread of the system, as a clock
// that wakes late makes everything late. A process that may not, and any
// process with Z_NO_REALTIME set (the tests), keeps the default.
void mo_make_thread_realtime();
