#include "zTime.h"

#include <time.h>
#include <unicode/udat.h>

#include <cstdlib>
#include <cstring>
#include <iterator>
#include <utility>

#include "zString.h"

namespace {

// The local calendar fields of a time; false when out of the calendar's
// reach. tzset first, so that a changed TZ counts at once.
bool local_fields(int64_t secondsSince1970, tm* fields)
{
	tzset();
	const time_t when = static_cast<time_t>(secondsSince1970);
	return localtime_r(&when, fields) != nullptr;
}

bool same_day(const tm& a, const tm& b)
{
	return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday;
}

// The ICU name of the locale for dates: "de_DE.UTF-8@euro" gives "de_DE".
zString locale_for_dates()
{
	const char* name = nullptr;
	for (const char* variable : {"LC_ALL", "LC_TIME", "LANG"}) {
		name = std::getenv(variable);
		if (name != nullptr && name[0] != 0)
			break;
	}
	if (name == nullptr)
		name = "";
	zString locale(name, static_cast<int32_t>(std::strcspn(name, ".@")));
	if (locale.Length() == 0 || locale == "C" || locale == "POSIX")
		locale = "en_US_POSIX";
	return locale;
}

enum class Shown { kDate, kTime };

// The C library turns the time into local fields, which ICU then writes as
// if they were UTC: one source of zone rules for these texts and for
// IsToday and IsYesterday. The short styles print no zone, so the borrowed
// UTC never shows.
const char* as_date_or_time_string(zString& output, int64_t secondsSince1970, Shown shown)
{
	output = "";
	tm fields{};
	if (!local_fields(secondsSince1970, &fields))
		return output.String();
	const double wallMillis = static_cast<double>(timegm(&fields)) * 1000.0;

	UErrorCode status = U_ZERO_ERROR;
	const zString locale = locale_for_dates();
	UDateFormat* format = udat_open(shown == Shown::kTime ? UDAT_SHORT : UDAT_NONE,
		shown == Shown::kDate ? UDAT_SHORT : UDAT_NONE, locale.String(), u"UTC", -1,
		nullptr, 0, &status);
	if (U_FAILURE(status))
		return output.String();
	UChar text[128];
	const int32_t length = udat_format(format, wallMillis, text, std::size(text), nullptr, &status);
	udat_close(format);
	if (U_SUCCESS(status) && status != U_STRING_NOT_TERMINATED_WARNING)
		output.SetWideStr(text, length);
	return output.String();
}

// Copies format with its first "%s" replaced by value and "%%" read as "%".
zString filled_format(const char* format, const char* value)
{
	zString output;
	bool filled = false;
	for (const char* c = format != nullptr ? format : ""; *c != 0; ++c) {
		if (c[0] == '%' && c[1] == '%') {
			output += '%';
			++c;
		} else if (c[0] == '%' && c[1] == 's' && !filled) {
			output += value;
			filled = true;
			++c;
		} else {
			output += *c;
		}
	}
	return output;
}

}  // namespace

int64_t zTime::MicroNow()
{
	timespec now{};
	clock_gettime(CLOCK_MONOTONIC, &now);
	return int64_t{now.tv_sec} * 1000000 + now.tv_nsec / 1000;
}

int64_t zTime::SecondsSince1970()
{
	timespec now{};
	clock_gettime(CLOCK_REALTIME, &now);
	return int64_t{now.tv_sec};
}

bool zTime::IsToday(int64_t secondsSince1970)
{
	tm then{};
	tm today{};
	return local_fields(secondsSince1970, &then) && local_fields(SecondsSince1970(), &today)
		&& same_day(then, today);
}

// By calendar, not by adding a day of seconds: around a change of summer
// time a local day lasts 23 or 25 hours.
bool zTime::IsYesterday(int64_t secondsSince1970)
{
	tm then{};
	tm yesterday{};
	if (!local_fields(secondsSince1970, &then) || !local_fields(SecondsSince1970(), &yesterday))
		return false;
	yesterday.tm_mday -= 1;
	yesterday.tm_hour = 12;
	yesterday.tm_isdst = -1;
	if (mktime(&yesterday) == static_cast<time_t>(-1))
		return false;
	return same_day(then, yesterday);
}

const char* zTime::AsDateString(zString& output, int64_t secondsSince1970, int32_t)
{
	return as_date_or_time_string(output, secondsSince1970, Shown::kDate);
}

const char* zTime::AsTimeString(zString& output, int64_t secondsSince1970, int32_t)
{
	return as_date_or_time_string(output, secondsSince1970, Shown::kTime);
}

const char* zTime::AsStringRelativeToNow(zString& output, int64_t secondsSince1970, int32_t,
	const char* todayFormat, const char* yesterdayFormat)
{
	// Built aside: a format may be the output's own text.
	zString timeText;
	AsTimeString(timeText, secondsSince1970);
	zString text;
	if (IsToday(secondsSince1970)) {
		text = filled_format(todayFormat, timeText);
	} else if (IsYesterday(secondsSince1970)) {
		text = filled_format(yesterdayFormat, timeText);
	} else {
		AsDateString(text, secondsSince1970);
		text += ", ";
		text += timeText;
	}
	output = std::move(text);
	return output.String();
}
