/*
 * Puts the question whether TCP port 7272 is open to the firewall check, first against a fake
 * firewalld that answers from a table of zones, then with nobody there to answer. The fixture
 * gives each test a private system bus in a temporary folder, and a fake joins that bus by its
 * address. The order counts: the bus must run before a fake is made, and the fake must be serving
 * before the question is put.
 */
#include "cFirewall.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "cFakeFirewalld.h"
#include "cFirewalld.h"

namespace {

// The fake firewalld on a system bus of the test's own.
class cFirewallTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char folder[] = "/tmp/minsel_firewall.XXXXXX";
		ASSERT_NE(::mkdtemp(folder), nullptr);
		fFolder = folder;
		fBus = std::make_unique<cPrivateSystemBus>(fFolder);
		ASSERT_TRUE(fBus->IsRunning());
	}
	void TearDown() override
	{
		// The bus listens inside the folder, so it ends before the folder is removed.
		fBus.reset();
		EXPECT_EQ(std::system(("rm -rf '" + fFolder + "'").c_str()), 0);
	}

	std::string fFolder;
	std::unique_ptr<cPrivateSystemBus> fBus;
};

}  // namespace

TEST_F(cFirewallTest, AnswersFromTheZonesOfTheInterfaces)
{
	// Of these two only "studio" covers the port, as 7272 lies between 7000 and 7300.
	const std::vector<cFakeService> services = {{"ssh", {{"22", "tcp"}}}, {"studio", {{"7000-7300", "tcp"}}}};
	struct Case {
		const char* what;
		cFakeSettings settings;
		std::vector<std::string> interfaces;
		cFirewalld::Answer answer;
	};
	// In the default zone case wlan0 is in no zone, so "drop" decides and the 7272 that public
	// opens for eth0 must not count.
	const Case kCases[] = {
		{"the port listed in the interface's zone",
			{{{"public", {"eth0"}, "default", {{"7272", "tcp"}}, {}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kOpen},
		{"a service of the zone covers the port with a range",
			{{{"public", {"eth0"}, "default", {}, {"ssh", "studio"}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kOpen},
		{"the port open for UDP only, other services",
			{{{"public", {"eth0"}, "default", {{"7272", "udp"}}, {"ssh"}}}, "public", services}, {"eth0"},
			cFirewalld::Answer::kBlocked},
		{"an interface in no active zone falls in the default zone",
			{{{"public", {"eth0"}, "default", {{"7272", "tcp"}}, {}}, {"drop", {}, "DROP", {}, {}}}, "drop", services},
			{"wlan0"}, cFirewalld::Answer::kBlocked},
		{"a zone that accepts everything",
			{{{"trusted", {"eth0"}, "ACCEPT", {}, {}}}, "public", services}, {"eth0"}, cFirewalld::Answer::kOpen},
		{"open through one of two interfaces",
			{{{"public", {"eth0"}, "default", {}, {"ssh"}}, {"home", {"wlan0"}, "default", {{"7272", "tcp"}}, {}}},
				"public", services},
			{"eth0", "wlan0"}, cFirewalld::Answer::kOpen},
		{"blocked through both of two interfaces",
			{{{"public", {"eth0"}, "default", {}, {"ssh"}}, {"home", {"wlan0"}, "default", {{"7273", "tcp"}}, {}}},
				"public", services},
			{"eth0", "wlan0"}, cFirewalld::Answer::kBlocked},
		{"no interface a peer could come through", {{}, "drop", services}, {}, cFirewalld::Answer::kOpen},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.what);
		// The fake ends with each turn of the loop, which frees the daemon's name on the shared
		// bus for the next one.
		cFakeFirewalld firewalld(fBus->Address(), c.settings);
		ASSERT_TRUE(firewalld.IsServing());
		std::string why;
		EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, c.interfaces, &why), c.answer);
		// A blocked port is an answer too; the reason is filled only when no answer came.
		EXPECT_EQ(why, "");
	}
}

TEST_F(cFirewallTest, WithoutAnAnswerThePortCountsAsOpen)
{
	// The bus runs here, but no fake has taken firewalld's name on it.
	std::string why;
	EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, {"eth0"}, &why), cFirewalld::Answer::kUnknown);
	EXPECT_NE(why, "");
	EXPECT_FALSE(cFirewall::IsTCPPortFirewalled(7272));

	::setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + fFolder + "/no_bus").c_str(), 1);
	// Now the bus itself can't be reached, as nothing listens at that path.
	EXPECT_EQ(cFirewalld::IsTCPPortOpen(7272, {"eth0"}, &why), cFirewalld::Answer::kUnknown);
	EXPECT_NE(why, "");
	EXPECT_FALSE(cFirewall::IsTCPPortFirewalled(7272));
}
