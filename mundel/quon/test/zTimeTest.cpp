#include "zTime.h"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "zString.h"

namespace {

constexpr int64_t kWinter = 1136214245;  // 2006-01-02 15:04:05 UTC, a Monday
constexpr int64_t kSummer = 1151852645;  // 2006-07-02 15:04:05 UTC

// Sets the locale and zone variables for one test and puts the old values
// back after it, so that no test sees the machine's settings.
class zTimeTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (Saved& s : fSaved) {
			const char* value = std::getenv(s.name);
			s.was = value != nullptr;
			s.value = value != nullptr ? value : "";
		}
		Use("UTC0", "C.UTF-8");
	}

	void TearDown() override
	{
		for (const Saved& s : fSaved) {
			if (s.was)
				setenv(s.name, s.value.c_str(), 1);
			else
				unsetenv(s.name);
		}
		tzset();
	}

	// A null value unsets the variable.
	static void Set(const char* name, const char* value)
	{
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}

	static void Use(const char* zone, const char* all, const char* time = nullptr,
		const char* lang = nullptr)
	{
		Set("TZ", zone);
		Set("LC_ALL", all);
		Set("LC_TIME", time);
		Set("LANG", lang);
		tzset();
	}

	// The local calendar day of a time, as year, month and day.
	static std::string Day(time_t when)
	{
		tm fields{};
		localtime_r(&when, &fields);
		char text[32];
		strftime(text, sizeof text, "%Y-%m-%d", &fields);
		return text;
	}

private:
	struct Saved {
		const char* name;
		bool was;
		std::string value;
	};
	Saved fSaved[4] = {{"TZ", false, {}}, {"LC_ALL", false, {}}, {"LC_TIME", false, {}},
		{"LANG", false, {}}};
};

}  // namespace

TEST_F(zTimeTest, ClocksReadTheMonotonicAndTheWallClock)
{
	timespec before{};
	timespec after{};
	clock_gettime(CLOCK_MONOTONIC, &before);
	const int64_t micros = zTime::MicroNow();
	clock_gettime(CLOCK_MONOTONIC, &after);
	EXPECT_GE(micros, int64_t{before.tv_sec} * 1000000 + before.tv_nsec / 1000);
	EXPECT_LE(micros, int64_t{after.tv_sec} * 1000000 + after.tv_nsec / 1000);

	// The wall clock itself on both sides: time() may read a coarser
	// clock that still shows the last second just after a new one began.
	timespec wallBefore{};
	timespec wallAfter{};
	clock_gettime(CLOCK_REALTIME, &wallBefore);
	const int64_t seconds = zTime::SecondsSince1970();
	clock_gettime(CLOCK_REALTIME, &wallAfter);
	EXPECT_GE(seconds, int64_t{wallBefore.tv_sec});
	EXPECT_LE(seconds, int64_t{wallAfter.tv_sec});
}

TEST_F(zTimeTest, WritesShortDatesAndTimesInTheUsersLocaleAndZone)
{
	struct FormatCase {
		const char* zone;     // POSIX rules, so that no zone files are needed
		const char* all;      // LC_ALL, LC_TIME, LANG; null: unset
		const char* time;
		const char* lang;
		int64_t when;
		const char* date;
		const char* timeOfDay;
	};
	const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
	const FormatCase kCases[] = {
		{ "UTC0", "en_US.UTF-8", nullptr, nullptr, kWinter, "1/2/06", "3:04\u202fPM" },
		{ kBerlin, "de_DE.UTF-8", nullptr, nullptr, kWinter, "02.01.06", "16:04" },
		{ kBerlin, "de_DE.UTF-8", nullptr, nullptr, kSummer, "02.07.06", "17:04" },
		// The zone moves the date as well.
		{ "JST-9", "ja_JP.UTF-8", nullptr, nullptr, kWinter + 9 * 3600, "2006/01/03", "9:04" },
		{ "EST5EDT,M3.2.0,M11.1.0", "en_GB.UTF-8@euro", nullptr, nullptr, kSummer, "02/07/2006",
			"11:04" },
		// LC_ALL over LC_TIME over LANG, the way the C library reads them.
		{ "UTC0", nullptr, "de_DE.UTF-8", "en_US.UTF-8", kWinter, "02.01.06", "15:04" },
		{ "UTC0", "fr_FR.UTF-8", "de_DE.UTF-8", nullptr, kWinter, "02/01/2006", "15:04" },
		{ "UTC0", nullptr, nullptr, "ja_JP.UTF-8", kWinter, "2006/01/02", "15:04" },
		{ "UTC0", "", "", "de_DE", kWinter, "02.01.06", "15:04" },
		{ "UTC0", "C.UTF-8", nullptr, nullptr, kWinter, "1/2/06", "3:04\u202fPM" },
		{ "UTC0", nullptr, nullptr, nullptr, kWinter, "1/2/06", "3:04\u202fPM" },
	};
	for (const FormatCase& c : kCases) {
		SCOPED_TRACE(std::string(c.zone) + " " + (c.all ? c.all : "-") + " " + (c.time ? c.time : "-")
			+ " " + (c.lang ? c.lang : "-"));
		Use(c.zone, c.all, c.time, c.lang);
		zString date("stale");
		zString timeOfDay("stale");
		EXPECT_STREQ(zTime::AsDateString(date, c.when), c.date);
		EXPECT_STREQ(date.String(), c.date);
		EXPECT_STREQ(zTime::AsTimeString(timeOfDay, c.when, 1), c.timeOfDay);
	}
}

TEST_F(zTimeTest, TimesBeyondTheCalendarGiveNothing)
{
	for (int64_t when : {INT64_MAX, INT64_MIN}) {
		SCOPED_TRACE(when);
		zString text("stale");
		EXPECT_STREQ(zTime::AsDateString(text, when), "");
		EXPECT_STREQ(zTime::AsTimeString(text, when), "");
		EXPECT_FALSE(zTime::IsToday(when));
		EXPECT_FALSE(zTime::IsYesterday(when));
	}
}

TEST_F(zTimeTest, TodayAndYesterdayFollowTheLocalCalendar)
{
	Use("CET-1CEST,M3.5.0,M10.5.0/3", "C.UTF-8");
	struct DayCase {
		int64_t when;
		bool isToday;
		bool isYesterday;
	};
	// Every local day lasts 23 to 25 hours here.
	for (int attempt = 0; attempt < 2; ++attempt) {
		const time_t now = time(nullptr);
		tm midnight{};
		localtime_r(&now, &midnight);
		midnight.tm_hour = midnight.tm_min = midnight.tm_sec = 0;
		midnight.tm_isdst = -1;
		const time_t today = mktime(&midnight);
		const time_t before25Hours = now - 25 * 3600;
		const DayCase kCases[] = {
			{ now, true, false },
			{ today, true, false },
			{ today - 1, false, true },
			{ today - 20 * 3600, false, true },
			{ before25Hours, false, Day(before25Hours) == Day(today - 1) },
			{ today - 47 * 3600, false, false },
			{ today + 49 * 3600, false, false },
		};
		bool answers[2][7] = {};
		for (size_t i = 0; i < 7; ++i) {
			answers[0][i] = zTime::IsToday(kCases[i].when);
			answers[1][i] = zTime::IsYesterday(kCases[i].when);
		}
		if (Day(now) != Day(time(nullptr)))
			continue;  // midnight passed while the cases ran
		for (size_t i = 0; i < 7; ++i) {
			SCOPED_TRACE(Day(static_cast<time_t>(kCases[i].when)));
			EXPECT_EQ(answers[0][i], kCases[i].isToday);
			EXPECT_EQ(answers[1][i], kCases[i].isYesterday);
		}
		return;
	}
}

// A day that lasts 25 hours: summer time ended at 01:00 yesterday. A time
// in the first hour of yesterday plus 86,400 seconds is still yesterday,
// so counting seconds would miss it; the calendar must not.
TEST_F(zTimeTest, YesterdayOfTwentyFiveHoursIsStillYesterday)
{
	Use("UTC0", "C.UTF-8");
	const time_t now = time(nullptr);
	tm fields{};
	gmtime_r(&now, &fields);
	fields.tm_mday -= 1;
	fields.tm_hour = fields.tm_min = fields.tm_sec = 0;
	const time_t yesterdayUTC = timegm(&fields);
	gmtime_r(&yesterdayUTC, &fields);

	// Standard time UTC+0, summer time UTC+1, from half a year before
	// yesterday until yesterday 01:00 summer time (day numbers from 0).
	const std::string zone = "STD0DST-1," + std::to_string((fields.tm_yday + 180) % 365) + "/0,"
		+ std::to_string(fields.tm_yday) + "/1";
	Use(zone.c_str(), "C.UTF-8");
	// 00:30 summer time yesterday is 23:30 UTC the day before.
	const int64_t early = int64_t{yesterdayUTC} - 1800;
	tm check{};
	const time_t earlyTime = static_cast<time_t>(early);
	localtime_r(&earlyTime, &check);
	ASSERT_EQ(check.tm_hour, 0) << zone;
	ASSERT_EQ(check.tm_isdst, 1) << zone;
	ASSERT_EQ(Day(earlyTime), Day(now - 86400)) << zone;

	if (Day(now) != Day(time(nullptr)))
		GTEST_SKIP() << "midnight passed during the test";
	EXPECT_TRUE(zTime::IsYesterday(early));
	EXPECT_FALSE(zTime::IsToday(early));
}

TEST_F(zTimeTest, RelativeTextsNameTodayAndYesterday)
{
	Use("UTC0", "de_DE.UTF-8");
	const int64_t now = zTime::SecondsSince1970();
	const int64_t midnight = now - now % 86400;
	struct RelativeCase {
		int64_t when;
		const char* today;
		const char* yesterday;
		std::string text;
	};
	zString date;
	const RelativeCase kCases[] = {
		{ midnight + 60, "Heute %s", "Gestern %s", "Heute 00:01" },
		{ midnight - 60, "Heute %s", "Gestern %s", "Gestern 23:59" },
		{ midnight - 86400 - 60, "Heute %s", "Gestern %s",
			std::string(zTime::AsDateString(date, midnight - 86400 - 60)) + ", 23:59" },
		// Only the first "%s" and "%%" are read: the formats come from files.
		{ midnight + 60, "%d %s %s 100%% %n", nullptr, "%d 00:01 %s 100% %n" },
		{ midnight - 60, nullptr, "%s", "23:59" },
		{ midnight - 60, "%s", nullptr, "" },
	};
	std::vector<std::string> answers;
	for (const RelativeCase& c : kCases) {
		zString output("stale");
		const char* text = zTime::AsStringRelativeToNow(output, c.when, 0, c.today, c.yesterday);
		EXPECT_EQ(text, output.String());
		answers.push_back(text);
	}
	zString own("Heute %s");
	answers.push_back(zTime::AsStringRelativeToNow(own, midnight + 60, 0, own.String(), nullptr));
	if (zTime::SecondsSince1970() / 86400 != now / 86400)
		GTEST_SKIP() << "midnight passed during the test";

	for (size_t i = 0; i < std::size(kCases); ++i)
		EXPECT_EQ(answers[i], kCases[i].text);
	EXPECT_EQ(answers.back(), "Heute 00:01") << "a format that is the output's own text";
}
