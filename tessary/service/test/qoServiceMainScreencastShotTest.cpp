#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "cTestSupport.h"
#include "qoServiceMainGlassKit.h"
#include "qoServiceScreencast.h"
#include "qoSettingsStore.h"
#include "roMoldMakers.h"
#include "zTestPaths.h"

namespace {

// The screencast shot as the window makes it: its source is the presenter's
// screen as the engine shows it (the engine's presenter mold, which the
// document library's fakes do not stand in for), here pointed at the fake
// presenter. DNS-SD is there when something listens on the daemon's socket.
class qoServiceMainScreencastShotTest : public qoServiceMainGlassTest {
protected:
	void SetUp() override
	{
		qoServiceMainGlassTest::SetUp();
		char folder[] = "/tmp/qo_glass_screencast_XXXXXX";
		ASSERT_NE(mkdtemp(folder), nullptr);
		fDir = folder;
		fMolds.AddMold(roRPCFactoryMaker::Get());
		Open();
		fPresenter = std::make_unique<cTestPeer>(
			"python3 \"" + zTestPath("TESSARY_RESOURCES_DIR", "../shell/test/testdata/presenter_fake.py") + "\" 1.0.5 '" + fDir
			+ "/record.txt'");
		ASSERT_TRUE(fPresenter->IsRunning());
		fAddress = "http://127.0.0.1:" + fPresenter->FirstLine();
	}
	void TearDown() override
	{
		if (fAvahi >= 0)
			close(fAvahi);
		qoServiceMainGlassTest::TearDown();
		std::filesystem::remove_all(fDir);
	}
	void UsePresenter(bool withDNSSD)
	{
		qoPresenterSettings settings;
		settings.address = fAddress.c_str();
		settings.avahiSocket = (fDir + "/avahi").c_str();
		if (withDNSSD) {
			fAvahi = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
			sockaddr_un address = {};
			address.sun_family = AF_UNIX;
			std::strcpy(address.sun_path, settings.avahiSocket.String());
			ASSERT_EQ(bind(fAvahi, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
			ASSERT_EQ(listen(fAvahi, 4), 0);
			ASSERT_TRUE(system_has_bonjour(settings.avahiSocket));
		}
		fGlass->SetPresenterSettings(settings);
	}
	void ShowPopup()
	{
		qoServiceFakePopup* popup = fWindow->Popup("glimova_add_screencast");
		const int before = popup->fPopUps;
		fWindow->Command("cmd_show_screencast");
		ASSERT_TRUE(fWindow->PumpUntil([&] { return popup->fPopUps > before; }));
	}
	void Choose(const char* subCommand)
	{
		fWindow->Popup("glimova_add_screencast")->SetCString(kRukSubCommand, subCommand, kNotifyNever);
		fWindow->Command("cmd_glimova_add_screencast");
	}
	// A shot made for the normal layer shows the presenter's screen, whose
	// source asset is the presenter's address; both are named "Screencast".
	void ExpectScreencastSource()
	{
		ASSERT_TRUE(has_screencast_shot(fSession.get()));
		const int32_t source = Assets()->FindByUrl(fAddress.c_str());
		ASSERT_NE(source, 0);
		zRecord asset;
		ASSERT_EQ(Assets()->GetAsset(source, &asset), 0);
		EXPECT_STREQ(asset.AsCString(kKeyType, ""), "rpc");
		EXPECT_STREQ(asset.AsCString(kKeyUniqueID, ""), fAddress.c_str());
		EXPECT_STREQ(asset.AsCString(kKeyName, ""), "Screencast");
		int32_t shot = 0;
		EXPECT_EQ(Document()->FindLayerShotByName(&shot, 'norm', "Screencast", 0), 0) << "no shot named Screencast";
	}
	int32_t Shots() const { return Document()->LayerShotCount('norm'); }

	std::string fDir;
	std::string fAddress;
	std::unique_ptr<cTestPeer> fPresenter;
	int fAvahi = -1;
};

}  // namespace

// With DNS-SD the popup makes no shot; the choice of a screen does.
TEST_F(qoServiceMainScreencastShotTest, WithDNSSDTheChoiceMakesTheShot)
{
	UsePresenter(true);
	const int32_t before = Shots();
	ShowPopup();
	EXPECT_FALSE(has_screencast_shot(fSession.get()));
	EXPECT_EQ(Assets()->FindByUrl(fAddress.c_str()), 0);
	EXPECT_EQ(Shots(), before);

	Choose("cmd_screencast_popup_2");
	ExpectScreencastSource();
	EXPECT_EQ(Shots(), before + 1);
	Choose("cmd_screencast_popup_3");
	EXPECT_EQ(Shots(), before + 1) << "a second choice only switches the presenter's source";
}

// Without DNS-SD the presenter check before the popup makes it, once.
TEST_F(qoServiceMainScreencastShotTest, WithoutDNSSDThePopupMakesTheShot)
{
	UsePresenter(false);
	const int32_t before = Shots();
	ShowPopup();
	ExpectScreencastSource();
	EXPECT_EQ(Shots(), before + 1);
	ShowPopup();
	Choose("cmd_screencast_popup_4");
	EXPECT_EQ(Shots(), before + 1);
}
