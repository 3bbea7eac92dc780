// The output window's firewall check against a firewalld stand-in on a
// system bus of the test's own (DBUS_SYSTEM_BUS_ADDRESS).
#include <gtest/gtest.h>

#include <memory>

#include "cFakeFirewalld.h"
#include "qoOutputWindowTest.h"

namespace {

// A firewalld whose only zone, the default, drops everything: every
// interface falls into it, so every port is blocked.
const cFakeSettings kDroppingEverything = {{{"drop", {}, "DROP", {}, {}}}, "drop", {}};

class qoOutputWindowFirewallTest : public qoOutputWindowTest {
protected:
	void SetUp() override
	{
		qoOutputWindowTest::SetUp();
		fBus = std::make_unique<cPrivateSystemBus>(fFolder.Path());
		ASSERT_TRUE(fBus->IsRunning());
	}
	void TearDown() override
	{
		qoOutputWindowTest::TearDown();
		fBus.reset();
	}
	// A window with one enabled output of the transport.
	void OpenWithOutput(int32_t transport)
	{
		zRecord outputs;
		auto* output = new zRecord;
		moOutputAccessor(*output).SetOutputType(kMoOutputNetworkStream);
		moOutputAccessor(*output).SetStreamingTransport(transport);
		moOutputAccessor(*output).SetURL("server.example");
		moOutputAccessor(*output).SetOutputEnabled(true);
		moOutputAccessor(*output).SetPresetName("kite one");
		outputs.AddChild(output);
		Document()->SetAdvancedOutput(outputs);
		Document()->SetDirty(false);
		Open(qoActions::kJobBroadcast, false);
	}

	std::unique_ptr<cPrivateSystemBus> fBus;
};

}  // namespace

TEST_F(qoOutputWindowFirewallTest, BlockedServerPortAsksBeforeSaving)
{
	fTexts.fTexts.emplace_back("iss_firewalled_2", "Port %d closed %s");
	cFakeFirewalld firewalld(fBus->Address(), kDroppingEverything);
	ASSERT_TRUE(firewalld.IsServing());
	OpenWithOutput(kMoTransportBuiltInServer);
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	ASSERT_EQ(qoRecordingDialog::gAsked.size(), 1u);
	const eDialogOptions asked = qoRecordingDialog::gAsked[0];
	EXPECT_EQ(asked.which, qoOutputWindowGlass::kAskFirewall);
	EXPECT_STREQ(asked.message.String(), "iss_firewalled_1");
	EXPECT_STREQ(asked.secondMessage.String(), "Port 7070 closed %s");
	EXPECT_FALSE(Document()->IsDirty());
	// Cancel keeps the window; the first button saves anyway.
	Answer(asked.which, eDialogOptions::kButtonSecond);
	EXPECT_FALSE(Document()->IsDirty());
	EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
	EXPECT_EQ(qoRecordingDialog::gAsked.size(), 2u);
	Answer(asked.which, eDialogOptions::kButtonFirst);
	EXPECT_TRUE(Document()->IsDirty());
}

TEST_F(qoOutputWindowFirewallTest, NothingShowsWithoutFirewalldOrForOtherTransports)
{
	struct Case {
		const char* what;
		bool firewalld;
		int32_t transport;
	};
	const Case cases[] = {
		{"no firewalld on the bus", false, kMoTransportBuiltInServer},
		{"an announce does not use the port", true, kMoTransportAnnounce},
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		qoRecordingDialog::gAsked.clear();
		std::unique_ptr<cFakeFirewalld> firewalld;
		if (c.firewalld)
			firewalld = std::make_unique<cFakeFirewalld>(fBus->Address(), kDroppingEverything);
		OpenWithOutput(c.transport);
		EXPECT_TRUE(fGlass->HandleCommand("cmd_okay"));
		EXPECT_TRUE(qoRecordingDialog::gAsked.empty());
		EXPECT_TRUE(Document()->IsDirty());
		Close();
	}
}
