/*
 * Runs zSecrets against a real keyring on a private session bus. SetUp comes before each test body
 * and its first call of Failure starts the bus and the keyring and points the environment at them,
 * so nothing here may use zSecrets earlier. Entries outlive the test that stored them, so the
 * storing tests keep to separate host names. Where zSecrets' own answers prove too little,
 * secret-tool looks into the same keyring from outside.
 */
#include "zSecrets.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "zErrors.h"
#include "zSecretServiceSession.h"

namespace {

class zSecretsTest : public ::testing::Test {
protected:
	// A fatal failure here makes gtest skip the test body, so no test runs without the service.
	void SetUp() override { ASSERT_EQ(zSecretServiceSession::Failure(), ""); }

	static std::string Lookup(const char* url, const char* user, int32_t expected = 0)
	{
		// Filled beforehand, so that a failed look-up which leaves the output alone shows up as
		// "stale" instead of "".
		std::string password = "stale";
		EXPECT_EQ(zSecrets::Lookup(url, user, &password), expected) << url << " " << user;
		return password;
	}
};

TEST_F(zSecretsTest, KeepsOnePasswordPerUrlAndUser)
{
	ASSERT_EQ(zSecrets::Store("rtmp://live.example/app", "ann", "first"), 0);
	ASSERT_EQ(zSecrets::Store("rtmp://live.example/app", "bob", "second"), 0);
	ASSERT_EQ(zSecrets::Store("rtmp://other.example/app", "ann", "third"), 0);
	EXPECT_EQ(Lookup("rtmp://live.example/app", "ann"), "first");
	EXPECT_EQ(Lookup("rtmp://live.example/app", "bob"), "second");
	EXPECT_EQ(Lookup("rtmp://other.example/app", "ann"), "third");

	// A new password replaces the old one rather than standing beside it.
	ASSERT_EQ(zSecrets::Store("rtmp://live.example/app", "ann", "fïrst again ✓"), 0);
	EXPECT_EQ(Lookup("rtmp://live.example/app", "ann"), "fïrst again ✓");

	EXPECT_EQ(zSecrets::Clear("rtmp://live.example/app", "ann"), 0);
	EXPECT_EQ(Lookup("rtmp://live.example/app", "ann", zerr_not_found), "");
	EXPECT_EQ(Lookup("rtmp://live.example/app", "bob"), "second");
	EXPECT_EQ(zSecrets::Clear("rtmp://live.example/app", "ann"), 0);
}

TEST_F(zSecretsTest, LivesInTheServiceUnderUrlAndUser)
{
	ASSERT_EQ(zSecrets::Store("rtmp://seen.example/live", "", "visible"), 0);
	ASSERT_EQ(zSecrets::Store("rtmp://seen.example/live", "carol", "to the tool"), 0);
	EXPECT_EQ(zSecretServiceSession::FirstLine("secret-tool lookup url rtmp://seen.example/live user carol"),
		"to the tool");
	EXPECT_EQ(Lookup("rtmp://seen.example/live", ""), "visible");

	// Another program's entry under the same attributes is not ours.
	ASSERT_EQ(system("printf foreign | secret-tool store --label=x url rtmp://foreign.example user dan"), 0);
	// The tool's entry does not carry the schema name that zSecrets matches besides the
	// attributes.
	EXPECT_EQ(Lookup("rtmp://foreign.example", "dan", zerr_not_found), "");
	EXPECT_EQ(zSecrets::Clear("rtmp://foreign.example", "dan"), 0);
	// Clear answers 0 whether or not it removed something, so only the tool can show that the
	// entry survived.
	EXPECT_EQ(zSecretServiceSession::FirstLine("secret-tool lookup url rtmp://foreign.example user dan"), "foreign");
}

TEST_F(zSecretsTest, RejectsMissingKeysAndPasswords)
{
	std::string password;
	const struct {
		const char* url;
		const char* user;
		const char* password;
	} cases[] = {
		{nullptr, "u", "p"},
		{"", "u", "p"},
		{"rtmp://h", nullptr, "p"},
		{"rtmp://h", "u", nullptr},
		{"rtmp://h", "u", ""},
	};
	for (const auto& c : cases) {
		EXPECT_EQ(zSecrets::Store(c.url, c.user, c.password), zerr_bad_argument);
		// The last two rows have a valid key and only a bad password; Lookup and Clear would not
		// reject them.
		if (c.password != nullptr && *c.password != '\0') {
			EXPECT_EQ(zSecrets::Lookup(c.url, c.user, &password), zerr_bad_argument);
			EXPECT_EQ(zSecrets::Clear(c.url, c.user), zerr_bad_argument);
		}
	}
	EXPECT_EQ(zSecrets::Lookup("rtmp://h", "u", nullptr), zerr_bad_argument);
}

TEST_F(zSecretsTest, ServesSeveralThreadsAtOnce)
{
	std::vector<std::thread> threads;
	// One element for each thread, sized before they start, so the counts need no lock; they are
	// read only after the joins.
	std::vector<int32_t> failures(4, 0);
	for (int32_t t = 0; t < 4; t++) {
		threads.emplace_back([t, &failures] {
			// With a URL of its own, each thread must read back exactly what it just stored, pw0
			// to pw4 in turn.
			const std::string url = "rtmp://thread" + std::to_string(t) + ".example";
			for (int32_t i = 0; i < 5; i++) {
				const std::string value = "pw" + std::to_string(i);
				std::string back;
				if (zSecrets::Store(url.c_str(), "u", value.c_str()) != 0 ||
					zSecrets::Lookup(url.c_str(), "u", &back) != 0 || back != value)
					failures[t]++;
			}
		});
	}
	for (auto& thread : threads)
		thread.join();
	EXPECT_EQ(failures, std::vector<int32_t>(4, 0));
}

}  // namespace
