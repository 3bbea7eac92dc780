/*
 * Checks a table that numbers command strings in 16 bits and maps the numbers back. Numbers start
 * at 1, a known string keeps its number, and failure is -1 for a string or null for a number. The
 * tests go from two strings to a full table and then to eight threads sharing one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "eCmd16ID.h"
#include "zTestSync.h"

TEST(eCmd16ID, NumbersInFirstUseOrder)
{
	eCmd16ID table;
	EXPECT_EQ(table.ID("cmd_open"), 1);
	EXPECT_EQ(table.ID("cmd_close"), 2);
	EXPECT_EQ(table.ID("cmd_open"), 1);
	EXPECT_STREQ(table.String(1), "cmd_open");
	EXPECT_STREQ(table.String(2), "cmd_close");
	for (int16_t unused : {int16_t(0), int16_t(3), int16_t(-1), int16_t(0x7fff)})
		EXPECT_EQ(table.String(unused), nullptr) << unused;
	EXPECT_EQ(table.ID(nullptr), -1);
}

// Beyond 32,767 a number would read back negative and collide: the table
// refuses new commands and keeps those it has.
TEST(eCmd16ID, StopsAtTheLastSixteenBitNumber)
{
	eCmd16ID table;
	char name[32];
	for (int32_t i = 1; i <= eCmd16ID::kLastNumber; i++) {
		std::snprintf(name, sizeof(name), "cmd_%d", i);
		ASSERT_EQ(table.ID(name), i);
	}
	// Asked twice, because a refused string must not be remembered by the first attempt.
	EXPECT_EQ(table.ID("cmd_one_too_many"), -1);
	EXPECT_EQ(table.ID("cmd_one_too_many"), -1);
	EXPECT_EQ(table.ID("cmd_32767"), 32767);
	EXPECT_STREQ(table.String(32767), "cmd_32767");
	EXPECT_EQ(table.String(-32768), nullptr);
}

// Every thread asks for the same new strings, each in its own order: each
// string gets one number, and that number maps back to it.
TEST(eCmd16ID, ThreadsAskingForOneNewStringGetOneNumber)
{
	constexpr int kThreads = 8;
	constexpr int kStrings = 1000;
	std::vector<std::string> names;
	for (int i = 0; i < kStrings; i++)
		names.push_back("cmd_threaded_" + std::to_string(i));

	eCmd16ID table;
	std::vector<std::vector<int16_t>> answers(kThreads, std::vector<int16_t>(kStrings, 0));
	// Holds the threads until all are created, so that their first requests overlap.
	zTestGate start;
	zTestCounter finished;
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			start.Pass("start");
			for (int n = 0; n < kStrings; n++) {
				// Even threads walk upwards and odd ones downwards: for n = 0 they ask for strings
				// 0 and 999, so both known and new strings meet in the middle.
				const int i = t % 2 == 0 ? n : kStrings - 1 - n;
				answers[t][i] = table.ID(names[i].c_str());
			}
			finished.Add();
		});
	}
	start.Open();
	finished.WaitFor(kThreads, "the asking threads");
	for (std::thread& thread : threads)
		thread.join();

	std::vector<int16_t> numbers;
	for (int i = 0; i < kStrings; i++) {
		for (int t = 1; t < kThreads; t++)
			ASSERT_EQ(answers[t][i], answers[0][i]) << names[i];
		ASSERT_GT(answers[0][i], 0);
		ASSERT_STREQ(table.String(answers[0][i]), names[i].c_str());
		numbers.push_back(answers[0][i]);
	}
	// After sorting, equal numbers would be neighbours. 1000 different positive numbers whose
	// largest is 1000 must be exactly 1 to 1000, so no number was skipped in a race.
	std::sort(numbers.begin(), numbers.end());
	EXPECT_EQ(std::adjacent_find(numbers.begin(), numbers.end()), numbers.end());
	EXPECT_EQ(numbers.back(), kStrings);
}
