/*
 * Checks the screencast popup from the show command to the presenter's reply, for a presenter that
 * answers, one that cannot be reached and one that stays silent. The glass asks the presenter in
 * the background, so the tests pump the window until a popup, an alert or a recorded request
 * appears, and only then look at the details. The fake presenter writes what it is asked to a file
 * in a temporary folder made for each test. Presenter settings must be in place before the show
 * command is sent.
 */
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "cTestSupport.h"
#include "qoServiceMainGlassKit.h"
#include "qoServiceScreencast.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr int kWaitMillis = 20000;  // a bound for what follows at once

// The screencast popup against a fake presenter on a port of its own, with
// no DNS-SD (its daemon's socket is missing).
class qoServiceMainScreencastTest : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		qoServiceRecordingDialog::gAsked.clear();
		// mkdtemp writes the real name over the X's, so this has to be a writable array and not a
		// pointer to a literal.
		char folder[] = "/tmp/qo_glass_presenter_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fDir = folder;
		Open();
	}
	void TearDown() override
	{
		qoServiceMainGlassTest::TearDown();
		std::filesystem::remove_all(fDir);
	}
	void UsePresenter(const std::string& address)
	{
		qoPresenterSettings settings;
		settings.address = address.c_str();
		settings.avahiSocket = (fDir + "/no-avahi").c_str();
		fGlass->SetPresenterSettings(settings);
	}
	// Gives an empty string while the file does not exist yet, so it can be polled before the
	// presenter has written anything.
	std::string Recorded() const
	{
		std::ifstream in(fDir + "/record.txt");
		return std::string(std::istreambuf_iterator<char>(in), {});
	}
	static std::vector<std::string> Column(const zRecord& menu, zVarID key)
	{
		std::vector<std::string> out;
		for (const zRecord* item : menu.Children())
			out.push_back(item->AsCString(key, ""));
		return out;
	}

	std::string fDir;
};

}  // namespace

TEST_F(qoServiceMainScreencastTest, ThePopupShowsThePresentersMenusAndAChoiceIsSentBack)
{
	// The fake takes a version and the path of its record file, and the first line it prints is
	// the port it listens on.
	cTestPeer presenter("python3 \"" + zTestPath("TESSARY_RESOURCES_DIR", "../shell/test/testdata/presenter_fake.py") + "\" 1.0.5 '"
		+ fDir + "/record.txt'");
	ASSERT_TRUE(presenter.IsRunning());
	UsePresenter("http://127.0.0.1:" + presenter.FirstLine());

	fWindow->Command("cmd_show_screencast");
	qoServiceFakePopup* popup = fWindow->Popup("glimova_add_screencast");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return popup->fPopUps == 1; }));
	EXPECT_EQ(Column(popup->fShown, 'titl'), (qoStrings{"Add New Screen Recording Shot", "---", "Displays", "Mouse"}));
	ASSERT_NE(popup->fShown.Child(2), nullptr);
	// The numbers run on through the nested menus in order: the three items under "Displays" take
	// 1 to 3, so "Mouse" takes 4.
	EXPECT_EQ(Column(*popup->fShown.Child(2), kRukSubCommand),
		(qoStrings{"cmd_screencast_popup_1", "cmd_screencast_popup_2", "cmd_screencast_popup_3"}));
	EXPECT_STREQ(popup->fShown.Child(3)->AsCString(kRukSubCommand, ""), "cmd_screencast_popup_4");

	// The choice is set without a notification, so the command on the next line is what makes the
	// glass act on it.
	popup->SetCString(kRukSubCommand, "cmd_screencast_popup_2", kNotifyNever);
	fWindow->Command("cmd_glimova_add_screencast");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return Recorded().find("SetSourceFromMenuItem\t") != std::string::npos; }));
	const std::string asked = Recorded();
	// The choice goes back inside its parent: the "Displays" record holding the chosen item d2,
	// without its sibling d1.
	EXPECT_NE(asked.find("<record title=\"Displays\" id=\"displays\""), std::string::npos) << asked;
	EXPECT_NE(asked.find("id=\"d2\""), std::string::npos) << asked;
	EXPECT_EQ(asked.find("id=\"d1\""), std::string::npos) << asked;
}

TEST_F(qoServiceMainScreencastTest, WithoutAPresenterThePopupAlerts)
{
	UsePresenter("http://127.0.0.1:1");  // nobody listens there, and ours cannot start from these resources
	fWindow->Command("cmd_show_screencast");
	ASSERT_TRUE(fWindow->PumpUntil([&] { return !qoServiceRecordingDialog::gAsked.empty(); }));
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked.back().options.message, "Cannot start screen recording.");
	EXPECT_STREQ(qoServiceRecordingDialog::gAsked.back().options.secondMessage, "Please contact technical support.");
	EXPECT_EQ(fWindow->Popup("glimova_add_screencast")->fPopUps, 0);
}

// A window that closes while the presenter is asked stops the exchange
// and gets no answer: the presenter, which took the connection and never
// answers, sees it closed; no alert is asked, and the closed window's
// observer takes nothing more.
TEST_F(qoServiceMainScreencastTest, AClosedWindowDropsTheAnswer)
{
	const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	ASSERT_GE(listener, 0);
	sockaddr_in address{};
	address.sin_family = AF_INET;
	// The port stays 0, so the system picks a free one. getsockname then reads it back for the
	// presenter's address.
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	socklen_t length = sizeof(address);
	ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
	ASSERT_EQ(listen(listener, 4), 0);
	ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
	UsePresenter("http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)));

	fWindow->Command("cmd_show_screencast");
	pollfd asked{ listener, POLLIN, 0 };
	ASSERT_EQ(poll(&asked, 1, kWaitMillis), 1) << "the presenter was never asked";
	const int connection = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
	ASSERT_GE(connection, 0);
	// Read while the window still exists, since the reset destroys it and the late notification
	// below needs the number.
	const int32_t observer = fWindow->fSash->ObserverID();
	fWindow.reset();

	// Whatever the exchange sent, it has let go of the connection.
	char buffer[4096];
	// Starts above zero so that the loop runs. Request bytes still waiting are read first, then
	// read returns 0 once the other end has closed. A poll that times out leaves the last positive
	// count, and a failed read gives -1, so both fail the check.
	ssize_t got = 1;
	pollfd closed{ connection, POLLIN, 0 };
	while (got > 0 && poll(&closed, 1, kWaitMillis) == 1)
		got = read(connection, buffer, sizeof(buffer));
	EXPECT_EQ(got, 0) << "the exchange still holds the connection";
	EXPECT_TRUE(qoServiceRecordingDialog::gAsked.empty());
	auto* late = new zRecord;
	late->SetUInt32(kVarWhat, 'prMn');
	EXPECT_NE(zObserverHandler::PostNotification(observer, late), 0) << "a late answer finds no one";
	close(connection);
	close(listener);
}
