/*
 * Tests a two-way registry of names and four-byte IDs, and the generator behind unique numbers and
 * UUIDs. A name asked for with false is registered under the next automatic ID if it is new, while
 * true only looks it up and gives 0 when it is missing; Add ties a name to an ID of the caller's
 * choice. The threaded tests release their threads together through a latch, let them fill
 * separate rows of results, and compare those rows after the joins.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "zIDGenerator.h"
#include "zQuonStrings.h"
#include "zString.h"
#include "zStringID.h"

namespace {

TEST(zStringID, FoundationNamesAreRegisteredAtBoot)
{
	const struct {
		zVarID id;
		const char* name;
	} cases[] = {
		{'ridx', "rec_index"}, {'what', "what"}, {'tbid', "table_id"}, {'obID', "obs_id"},
		{'size', "size"}, {'colr', "color"}, {'type', "type"}, {'xTag', "_xml_tag"},
	};
	zStringID* registry = zStringID::Default();
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		// Passing true keeps the lookup from registering the name itself, which would hide a
		// missing entry.
		EXPECT_EQ(registry->IDForString(c.name, true), c.id);
		EXPECT_STREQ(registry->StringForID(c.id, nullptr), c.name);
		EXPECT_EQ(zStringID::ID(c.name), c.id);
	}
}

TEST(zStringID, NewNamesGetAutomaticIDsInOrder)
{
	zStringID registry;
	EXPECT_EQ(registry.IDForString("first", false), kAutomaticIDBase | 1);
	EXPECT_EQ(registry.IDForString("second", false), kAutomaticIDBase | 2);
	// Takes number 3 before the registry reaches it, so "third" has to skip to 4.
	EXPECT_EQ(registry.Add(kAutomaticIDBase | 3, "taken"), 0);
	EXPECT_EQ(registry.IDForString("third", false), kAutomaticIDBase | 4);
	EXPECT_EQ(registry.IDForString("first", false), kAutomaticIDBase | 1);
	EXPECT_STREQ(registry.StringForID(kAutomaticIDBase | 4, nullptr), "third");

	EXPECT_EQ(registry.IDForString("unknown", true), 0u);
	EXPECT_EQ(registry.IDForString("unknown", true), 0u);  // asking registered nothing
	// Number 5 follows 4 directly, so the failed lookups used up no number.
	EXPECT_EQ(registry.IDForString("unknown", false), kAutomaticIDBase | 5);
	EXPECT_EQ(registry.IDForString(nullptr, false), 0u);
}

TEST(zStringID, TheFirstRegistrationStays)
{
	zStringID registry;
	ASSERT_EQ(registry.Add('what', "what"), 0);
	const struct {
		zVarID id;
		const char* name;
		int32_t result;
	} cases[] = {
		{'what', "what", 0},      // the same pair again
		{'what', "other", -1},    // the ID belongs to another name
		{'othr', "what", -1},     // the name has another ID
		{'Colr', "Color", 0},     // names are case-sensitive
		{'colr', "color", 0},
		{'xxxx', nullptr, -1},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name != nullptr ? c.name : "null");
		EXPECT_EQ(registry.Add(c.id, c.name), c.result);
	}
	EXPECT_STREQ(registry.StringForID('what', nullptr), "what");
	// A refused Add must leave neither half behind: "other" has no ID and 'othr' has no name.
	EXPECT_EQ(registry.IDForString("other", true), 0u);
	EXPECT_STREQ(registry.StringForID('othr', "fallback"), "fallback");
	EXPECT_EQ(registry.IDForString("Color", true), zVarID('Colr'));
	EXPECT_EQ(registry.IDForString("color", true), zVarID('colr'));
}

// Threads register shared names in different orders and names of their
// own: every thread sees one ID per name, and no ID serves two names.
TEST(zStringID, ConcurrentRegistrationAgrees)
{
	constexpr int kThreads = 8;
	constexpr int kShared = 300;
	constexpr int kOwn = 100;
	zStringID registry;
	std::vector<std::vector<zVarID>> seen(kThreads, std::vector<zVarID>(kShared));
	// Holds the threads back until all eight have arrived, so that their registrations overlap.
	std::latch start(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			for (int i = 0; i < kShared; i++) {
				// Odd threads walk the names backwards: for t = 1 and i = 0, n is 299. Both
				// directions race to be the first to register a name.
				const int n = (t % 2 == 0) ? i : kShared - 1 - i;
				seen[t][n] = registry.IDForString(("shared_" + std::to_string(n)).c_str(), false);
				// With 300 rounds and 100 names, each own name is asked for three times and must
				// keep its first ID.
				registry.IDForString(("own_" + std::to_string(t) + "_" + std::to_string(i % kOwn)).c_str(), false);
				// Six times per thread the same fixed pair is added again, mixing Add with the
				// automatic numbering.
				if (i % 50 == 0)
					registry.Add(zVarID('fx00' + t), ("fixed_" + std::to_string(t)).c_str());
			}
		});
	}
	for (std::thread& thread : threads)
		thread.join();

	std::set<zVarID> ids;
	for (int n = 0; n < kShared; n++) {
		const std::string name = "shared_" + std::to_string(n);
		const zVarID id = registry.IDForString(name.c_str(), true);
		for (int t = 0; t < kThreads; t++)
			ASSERT_EQ(seen[t][n], id) << name << " in thread " << t;
		EXPECT_STREQ(registry.StringForID(id, nullptr), name.c_str());
		ids.insert(id);
	}
	for (int t = 0; t < kThreads; t++)
		for (int i = 0; i < kOwn; i++)
			ids.insert(registry.IDForString(("own_" + std::to_string(t) + "_" + std::to_string(i)).c_str(), true));
	// 300 shared and 8 * 100 own names must give 1100 different IDs. As the highest ends in number
	// 1100 too, racing threads neither shared a number nor wasted one.
	EXPECT_EQ(ids.size(), size_t(kShared + kThreads * kOwn));
	EXPECT_EQ(ids.count(0), 0u);
	EXPECT_EQ(*ids.rbegin(), kAutomaticIDBase | uint32_t(kShared + kThreads * kOwn));
}

TEST(zIDGenerator, NumbersAreUniqueAcrossThreads)
{
	constexpr int kThreads = 8;
	constexpr int kEach = 5000;
	std::vector<std::vector<uint32_t>> got(kThreads);
	std::latch start(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++) {
		threads.emplace_back([&, t] {
			start.arrive_and_wait();
			// Both entry points must draw from one sequence, or numbers from even and odd threads
			// could collide.
			for (int i = 0; i < kEach; i++)
				got[t].push_back(t % 2 == 0 ? zIDGenerator::Generate('x') : GetIDFromZGenerator());
		});
	}
	for (std::thread& thread : threads)
		thread.join();
	std::set<uint32_t> all;
	for (const auto& numbers : got) {
		// Within one thread the numbers must rise, even though other threads take some in between.
		EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end()));
		all.insert(numbers.begin(), numbers.end());
	}
	EXPECT_EQ(all.size(), size_t(kThreads * kEach));
	EXPECT_EQ(all.count(0), 0u);
	EXPECT_GT(zIDGenerator::Generate('t'), *all.rbegin());
}

TEST(zIDGenerator, UUIDsAreRandomAndUpperCase)
{
	zString first, second;
	const char* text = zIDGenerator::GenerateUUID(first);
	// The returned pointer is the text of the string passed in, so it depends on that string's
	// lifetime.
	EXPECT_EQ(text, first.String());
	zIDGenerator::GenerateUUID(second);
	EXPECT_NE(first, second);
	for (const zString* uuid : {&first, &second}) {
		ASSERT_EQ(uuid->Length(), 36);
		for (int i = 0; i < 36; i++) {
			const char c = (*uuid)[i];
			if (i == 8 || i == 13 || i == 18 || i == 23)
				EXPECT_EQ(c, '-');
			else
				EXPECT_TRUE(std::isdigit(c) || (c >= 'A' && c <= 'F')) << uuid->String();
		}
		// In the standard UUID layout, the character at index 14 holds the version, and 4 means
		// random.
		EXPECT_EQ((*uuid)[14], '4');  // a random UUID
	}
}

}  // namespace
