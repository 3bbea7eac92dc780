#pragma once

// How long a contended lock call retries before it goes to sleep: long
// enough to outlast a short hold on another core, short against a
// sleep and wake-up.
constexpr int kSpinsBeforeSleep = 200;

inline void spin_pause()
{
#if defined(__x86_64__) || defined(__i386__)
	__builtin_ia32_pause();
#endif
}
