#pragma once
#include <cstdint>

class zString;

// The clock of all timing, wall-clock seconds, and dates and times written
// for people. Every function is safe from any thread.
class zTime {
public:
	// Microseconds of CLOCK_MONOTONIC, counted from about system start-up.
	// It never steps with the wall clock: every timed wait, clock tick,
	// time stamp and time-out in the system is on this clock.
	static int64_t MicroNow();

	// Wall-clock seconds since 1970 (UTC). Only for dates shown to people
	// and stored as dates, never for measuring time.
	static int64_t SecondsSince1970();

	// Local calendar days, in the zone that TZ names (the system's when
	// unset), read afresh at each call. A time the calendar cannot hold
	// is neither.
	static bool IsToday(int64_t secondsSince1970);
	static bool IsYesterday(int64_t secondsSince1970);  // the local day before today

	// The date alone or the time of day alone, in the short style of the
	// user's locale (LC_ALL, else LC_TIME, else LANG; "C" and "POSIX" give
	// US English) and the local zone. style is not consulted. A time the
	// calendar cannot hold gives "". Answer the output's text.
	static const char* AsDateString(zString& output, int64_t secondsSince1970, int32_t style = 0);
	static const char* AsTimeString(zString& output, int64_t secondsSince1970, int32_t style = 0);

	// A time of today: todayFormat with its "%s" replaced by the time
	// string; of yesterday: yesterdayFormat likewise; any other time: the
	// date string, ", " and the time string. The formats come from
	// localisation files, so only "%s" (the first) and "%%" are read;
	// anything else is copied as it stands. A null format counts as "".
	// style is not consulted.
	static const char* AsStringRelativeToNow(zString& output, int64_t secondsSince1970,
		int32_t style, const char* todayFormat, const char* yesterdayFormat);
};
