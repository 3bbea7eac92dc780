#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bKeys.h"
#include "bModule.h"
#include "zString.h"
#include "zStringID.h"

TEST(bModule, RegistersTheDocumentKeys)
{
	zStringID* ids = zStringID::Default();
	EXPECT_STREQ(ids->StringForID(kKeyMediaType, ""), "media-type");
	EXPECT_STREQ(ids->StringForID(kKeyUnavailable, ""), "is_unlinked");
	EXPECT_STREQ(ids->StringForID('vpPE', ""), "pref_prompter_colors_while_editing");
	EXPECT_EQ(ids->IDForString("filter_operator", true), kKeyFilterOperator);
}

TEST(bModule, PrefixIsUpperCaseHexadecimal)
{
	const std::string prefix = bIDPrefix();
	EXPECT_TRUE(prefix.empty() || prefix.size() == 12) << prefix;
	for (char c : prefix)
		EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << prefix;
}

// Ids made back to back, from several threads, never repeat, though the
// clock often has not moved on between two of them.
TEST(bModule, UniqueIdsNeverRepeat)
{
	constexpr int kThreads = 4;
	constexpr int kPerThread = 5000;
	std::vector<std::vector<std::string>> made(kThreads);
	std::vector<std::thread> threads;
	for (int t = 0; t < kThreads; t++)
		threads.emplace_back([&made, t] {
			for (int i = 0; i < kPerThread; i++) {
				zString id;
				make_unique_id(id);
				made[size_t(t)].emplace_back(id.String());
			}
		});
	for (std::thread& thread : threads)
		thread.join();
	std::set<std::string> all;
	for (const std::vector<std::string>& part : made)
		all.insert(part.begin(), part.end());
	EXPECT_EQ(all.size(), size_t(kThreads * kPerThread));
	EXPECT_EQ(made[0][0].compare(0, std::string(bIDPrefix()).size(), bIDPrefix()), 0);
}
