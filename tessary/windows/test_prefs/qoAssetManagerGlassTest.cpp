#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "bAssetManager.h"
#include "bDocumentFixture.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "cTestSupport.h"
#include "eFilePanel.h"
#include "eWindow.h"
#include "eRukVocabulary.h"
#include "qoAssetIconService.h"
#include "qoAssetManagerGlass.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoPrefsTestKit.h"
#include "qoRemoteAddress.h"
#include "qoShotFactory.h"
#include "zQuonStrings.h"

namespace {

constexpr const char* kPresent = "/media/present.mov";
constexpr const char* kMissing = "/media/missing.mov";

// A port on 127.0.0.1 that is bound but never listens: connections are refused.
class ClosedPort {
public:
	ClosedPort()
	{
		fSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		EXPECT_EQ(::bind(fSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
		EXPECT_EQ(::getsockname(fSocket, reinterpret_cast<sockaddr*>(&address), &length), 0);
		fPort = std::to_string(ntohs(address.sin_port));
	}
	~ClosedPort() { ::close(fSocket); }
	std::string fPort;

private:
	int fSocket = -1;
};

// A document session whose document has a media file, a missing file and
// a presenter that moved (its source delivers nothing), each on a shot of
// its own, and the asset manager dialog over it.
class qoAssetManagerTest : public bDocumentFixture, public qoPrefsKit {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fMolds.AddMold(new bFakeMold("rpc"));
		qoPrefsKit::SetUp();
		fTexts.fTexts["p_remote_viewing_name"] = "Screen of %s";
	}
	void TearDown() override
	{
		fWindow.reset();
		fSession.reset();
		fClocks.reset();
		qoPrefsKit::TearDown();
		bDocumentFixture::TearDown();
	}

	void MakeDocument(bool withMissing, const std::string& presenter = "http://127.0.0.1:7272")
	{
		fPresent = fMissing = fPresenter = 0;
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), NewDocument<qoDocument>(), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fSession->AttachApplication(&fPurse, &fApp, nullptr, nullptr);
		bAssetManager* assets = Assets();
		ASSERT_EQ(assets->AddMediaFile(kPresent, nullptr, &fPresent, nullptr), 0);
		if (withMissing) {
			ASSERT_EQ(assets->AddMediaFile(kMissing, nullptr, &fMissing, nullptr), 0);
		}
		ASSERT_EQ(assets->AddRemoteSource(presenter.c_str(), nullptr, &fPresenter, 1, 30.0f), 0);
		ASSERT_EQ(assets->SetDataFlowBits(fPresenter, 0x2, 0x2), 0);
		bShotModel* model = fSession->Document()->LiveModel();
		model->LockWrite();
		for (int32_t asset : {fPresent, fMissing, fPresenter}) {
			bShotAccessor shot;
			if (asset != 0) {
				EXPECT_EQ(new_shot_with_source(model, asset, 0, &shot, 2), 0);
			}
		}
		model->UnlockWrite();
		// The file went after the document was saved, as a document opened
		// later finds it.
		if (withMissing) {
			zRecord gone;
			gone.SetBool(kKeyUnavailable, true);
			ASSERT_EQ(assets->UpdateAsset(fMissing, gone), 0);
		}
		fSession->Document()->SetDirty(false);
	}
	void Open(uint32_t flags)
	{
		fWindow = std::make_unique<qoPrefsWindow>(fPurse, fPhoenix, "asset_manager");
		fGlass = new qoAssetManagerGlass(fPurse, 0, fSession.get(), flags);
		fWindow->Embed(fGlass);
	}
	bAssetManager* Assets() { return fSession->Document()->AssetManager(); }
	// The rows the grid shows, by their text.
	std::vector<std::string> Rows()
	{
		zRecord rows;
		fGlass->Source().GetRecord(&rows);
		std::vector<std::string> out;
		for (const zRecord* row : rows.Children())
			out.push_back(row->AsCString(kReassignDisplayName, ""));
		return out;
	}
	bool RowIsRed(int32_t assetID)
	{
		zRecord rows;
		fGlass->Source().GetRecord(&rows);
		for (int32_t i = 0; i < rows.ChildCount(); i++) {
			if (rows.Child(uint32_t(i))->RecordID() != assetID)
				continue;
			fGlass->Source().Cursor_Set(i, 0);
			const zColor colour = fGlass->Source().Cursor_GetColor('qoDN', zColor(1, 2, 3, 4));
			return colour == zColor(200, 0, 0, 255);
		}
		ADD_FAILURE() << "no row for " << assetID;
		return false;
	}
	void Select(int32_t assetID)
	{
		zRecord rows;
		fGlass->Source().GetRecord(&rows);
		fGlass->Source().Select_DeselectAll();
		for (int32_t i = 0; i < rows.ChildCount(); i++) {
			if (rows.Child(uint32_t(i))->RecordID() == assetID)
				fGlass->Source().Select_Row(i, true);
		}
		fWindow->fSash->LockWrite();
		fWindow->View("asset_manager_gridlist")->SetBool(kRukSelectionChanged, true, kNotifyAlways);
		fWindow->fSash->UnlockWrite();
		fWindow->Pump();
	}
	const zRecord* Row(int32_t assetID)
	{
		for (const zRecord* row : fGlass->WorkingRows().Children()) {
			if (row->RecordID() == assetID)
				return row;
		}
		return nullptr;
	}
	// The asset each shot's channels show, shot by shot.
	std::vector<int32_t> ShotSources()
	{
		std::vector<int32_t> out;
		bShotModel* model = fSession->Document()->LiveModel();
		model->LockRead();
		bShotAccessor shot;
		for (int32_t s = 0; model->ShotAt(s, &shot) == 0; s++) {
			bShotChannelIterator walk(&shot);
			for (walk.Start(); walk.fValid; walk.Next())
				out.push_back(walk.fChannel.SourceAsset());
		}
		model->UnlockRead();
		return out;
	}
	bool Exists(int32_t assetID)
	{
		zRecord asset;
		return Assets()->GetAsset(assetID, &asset) == 0;
	}
	void AnswerFiles(const std::vector<const char*>& paths)
	{
		auto* answer = new zRecord;
		eFilePanelRecord::SetWhat(*answer, 'vAAG');
		answer->SetUInt32(kVarWhat, 'vAAG');
		eFilePanelRecord::SetType(*answer, eFilePanelRecord::kOpen);
		for (const char* path : paths)
			eFilePanelRecord::AppendFile(*answer, path);
		ASSERT_EQ(zObserverHandler::PostNotification(fWindow->fSash->ObserverID(), answer), 0);
		fWindow->Pump();
	}

	qoPrefsApp fApp;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<qoDocumentSession> fSession;
	std::unique_ptr<qoPrefsWindow> fWindow;  // goes before the session
	qoAssetManagerGlass* fGlass = nullptr;
	int32_t fPresent = 0;
	int32_t fMissing = 0;
	int32_t fPresenter = 0;
};

}  // namespace

// What the dialog says and which rows it lists: a missing file is named
// with its colours; opened for missing media with nothing unlinked, it
// asks to reassign and lists only the silent rows.
TEST_F(qoAssetManagerTest, MessagesAndRowsFollowWhyItOpened)
{
	struct Case {
		bool withMissing;
		uint32_t flags;
		const char* message;
		const char* second;  // null: hidden
		std::vector<std::string> rows;
	};
	const Case cases[] = {
		{true, 0, "app_missing_media", "app_media_not_found_colors",
			{"present.mov", "Screen of http://127.0.0.1:7272", "missing.mov"}},
		{false, 1, "app_reassign_media", nullptr, {"Screen of http://127.0.0.1:7272"}},
		{false, 0, nullptr, nullptr, {"present.mov", "Screen of http://127.0.0.1:7272"}},
	};
	for (const Case& c : cases) {
		MakeDocument(c.withMissing);
		Open(c.flags);
		EXPECT_EQ(fWindow->Visible("dialog_msg"), c.message != nullptr);
		if (c.message != nullptr) {
			EXPECT_EQ(fWindow->Title("dialog_msg"), c.message);
		}
		EXPECT_EQ(fWindow->Visible("dialog_msg2"), c.second != nullptr);
		EXPECT_EQ(Rows(), c.rows);
		EXPECT_EQ(fWindow->Grid("asset_manager_gridlist")->fSource, &fGlass->Source());
		EXPECT_TRUE(fWindow->Ghosted("btn_apply"));
		EXPECT_TRUE(fWindow->Ghosted("asset_popup"));
		EXPECT_EQ(fWindow->Popup("asset_popup")->Commands(), (qoStrings{"cmd_no_media_selected"}));
		fWindow.reset();
		fSession.reset();
	}
}

// "p_no_media" gives the row -1 and says so; apply empties the shots that
// showed the missing file and removes it, and marks the document changed.
TEST_F(qoAssetManagerTest, NoMediaEmptiesTheShotsAndRemovesTheMissingFile)
{
	MakeDocument(true);
	Open(0);
	Select(fMissing);
	EXPECT_FALSE(fWindow->Ghosted("asset_popup"));
	const qoStrings choices = fWindow->Popup("asset_popup")->Commands();
	EXPECT_EQ(choices, (qoStrings{"cmd_no_media_selected", "", "cmd_asset_mgr_pop_" + std::to_string(fPresent)}));
	EXPECT_TRUE(fWindow->Ghosted("btn_apply"));
	fWindow->Command("cmd_no_media_selected");
	EXPECT_EQ(Row(fMissing)->AsInt32(kReassignNewAsset, 0), -1);
	EXPECT_EQ(Rows()[2], "missing.mov -> No Media");
	EXPECT_FALSE(fWindow->Ghosted("btn_apply"));
	EXPECT_EQ(fWindow->PopupCommand("asset_popup"), "cmd_no_media_selected");
	const std::vector<int32_t> before = ShotSources();
	EXPECT_EQ(std::count(before.begin(), before.end(), fMissing), 1);
	fWindow->Command("cmd_apply");
	EXPECT_TRUE(fWindow->CloseAsked());
	const std::vector<int32_t> after = ShotSources();
	EXPECT_EQ(std::count(after.begin(), after.end(), fMissing), 0);
	EXPECT_EQ(std::count(after.begin(), after.end(), fPresent), 1);
	EXPECT_FALSE(Exists(fMissing));
	EXPECT_TRUE(Exists(fPresent));
	EXPECT_TRUE(fSession->Document()->IsDirty());
}

// An edited address stays red until CheckConnection answers without a
// fault; a fault or a closed port leave it red with the status saying so.
TEST_F(qoAssetManagerTest, AnEditedAddressStaysRedUntilItAnswers)
{
	cTestPeer ok("python3 \"$DATA/presenter_rpc.py\" ok");
	cTestPeer fault("python3 \"$DATA/presenter_rpc.py\" fault");
	ASSERT_TRUE(ok.IsRunning());
	ASSERT_TRUE(fault.IsRunning());
	ClosedPort closed;
	struct Case {
		std::string typed;
		bool answers;
	};
	const Case cases[] = {
		{"127.0.0.1:" + fault.FirstLine(), false},
		{"127.0.0.1:" + closed.fPort, false},
		{"HTTP://127.0.0.1:" + ok.FirstLine() + "/", true},
	};
	MakeDocument(false);
	Open(0);
	Select(fPresenter);
	EXPECT_TRUE(fWindow->Visible("rv_tcp_ip_flow"));
	EXPECT_EQ(fWindow->View("rv_ip_addr")->AsCString(kRukText, ""), std::string("http://127.0.0.1:7272"));
	for (const Case& c : cases) {
		fWindow->Type("rv_ip_addr", c.typed.c_str());
		zString location;
		ASSERT_EQ(qoNormalizeRemoteAddress(c.typed.c_str(), location), 0);
		EXPECT_STREQ(Row(fPresenter)->AsCString(kReassignNewURL, ""), location.String());
		EXPECT_TRUE(RowIsRed(fPresenter)) << c.typed;
		// A translation is a format from outside: the last one gets only the
		// address, whatever it asks for.
		const bool hostile = &c == &cases[2];
		if (hostile)
			fTexts.fTexts["p_amgr_validating"] = "%n%d %s %s";
		fGlass->Ticker_Tick(0);
		EXPECT_TRUE(fGlass->Probing());
		EXPECT_EQ(fWindow->Title("amgr_status"), hostile ? std::string("%n%d ") + location.String() + " %s"
														   : std::string("Checking ") + location.String() + "...");
		ASSERT_TRUE(fWindow->PumpUntil([this] { return !fGlass->Probing(); })) << c.typed;
		EXPECT_EQ(RowIsRed(fPresenter), !c.answers) << c.typed;
		fGlass->Ticker_Tick(0);
		EXPECT_FALSE(fGlass->Probing()) << "a row that was checked is not checked again";
		if (!c.answers) {
			EXPECT_EQ(fWindow->Title("amgr_status"), "A remote screen address does not answer yet.");
		}
	}
	// Apply makes the source of the answering address, re-points the shot
	// and removes the old source, which no row points to any more.
	fWindow->Command("cmd_apply");
	zString location;
	qoNormalizeRemoteAddress(cases[2].typed.c_str(), location);
	const int32_t made = Assets()->FindByUrl(location);
	ASSERT_GT(made, 0);
	EXPECT_FALSE(Exists(fPresenter));
	const std::vector<int32_t> sources = ShotSources();
	EXPECT_EQ(std::count(sources.begin(), sources.end(), made), 1);
	EXPECT_EQ(std::count(sources.begin(), sources.end(), fPresenter), 0);
}

// A file chosen that is already an asset reuses its row; a new file gets
// a row of its own; both become the selected row's replacement.
TEST_F(qoAssetManagerTest, BrowsingToAnExistingAssetReusesItsRow)
{
	MakeDocument(true);
	Open(0);
	Select(fMissing);
	AnswerFiles({kPresent});
	EXPECT_EQ(fGlass->WorkingRows().ChildCount(), 3);
	EXPECT_EQ(Row(fMissing)->AsInt32(kReassignNewAsset, 0), fPresent);
	EXPECT_EQ(Rows()[2], "missing.mov -> present.mov");
	EXPECT_EQ(fWindow->PopupCommand("asset_popup"), "cmd_asset_mgr_pop_" + std::to_string(fPresent));
	AnswerFiles({"/media/new.mov"});
	const int32_t added = Assets()->FindByUrl("/media/new.mov");
	ASSERT_GT(added, 0);
	EXPECT_EQ(fGlass->WorkingRows().ChildCount(), 4);
	EXPECT_EQ(Row(fMissing)->AsInt32(kReassignNewAsset, 0), added);
	fWindow->Command("cmd_apply");
	const std::vector<int32_t> sources = ShotSources();
	EXPECT_EQ(std::count(sources.begin(), sources.end(), added), 1);
	EXPECT_FALSE(Exists(fMissing));
}

// A change that only touches an asset's icon does not resynchronise the
// rows; any other change does.
// A notice of the table touches its own asset's row alone: an icon-only
// notice not even that, another asset's notice not this one's.
TEST_F(qoAssetManagerTest, ANoticeTouchesOnlyItsOwnAssetsRow)
{
	MakeDocument(true);
	Open(0);
	// The asset changes behind the table's back: only its own notice shows it.
	Assets()->LockWrite();
	Assets()->GetRecord(fPresent)->SetInt32(kKeyDataFlowState, 0x8, kNotifyNever);
	Assets()->UnlockWrite();
	Assets()->TouchIconState(fPresent);
	fWindow->Pump();
	EXPECT_EQ(Row(fPresent)->AsInt32(kKeyDataFlowState, 0), 0);
	Assets()->SetDataFlowBits(fPresenter, 0x2, 0);
	fWindow->Pump();
	EXPECT_EQ(Row(fPresenter)->AsInt32(kKeyDataFlowState, -1), 0);
	EXPECT_EQ(Row(fPresent)->AsInt32(kKeyDataFlowState, 0), 0) << "another asset's notice";
	Assets()->SetDataFlowBits(fPresent, 0x2, 0x2);
	fWindow->Pump();
	EXPECT_EQ(Row(fPresent)->AsInt32(kKeyDataFlowState, 0), 0x8 | 0x2);
	EXPECT_TRUE(RowIsRed(fPresent)) << "the grid shows it";
}

// A camera's square-pixel size, chosen in the aspect popup, reaches the
// asset on apply; other rows hide the popup's area.
TEST_F(qoAssetManagerTest, ACameraGetsItsSquarePixelSize)
{
	MakeDocument(false);
	zRecord camera = Description("capture", "camera://1");
	camera.SetCString(kKeyName, "Camera");
	camera.SetCString("format", "video");
	camera.SetInt32(kKeyMediaType, 2);
	int32_t id = 0;
	ASSERT_EQ(Assets()->AddAsset(camera, &id, nullptr, false), 0);
	Open(0);
	EXPECT_FALSE(fWindow->Visible("amgr_source_aspect_ratio"));
	Select(id);
	EXPECT_TRUE(fWindow->Visible("amgr_source_aspect_ratio"));
	fWindow->Command("cmd_capture_square_pixel_size:1024,576x");
	EXPECT_TRUE(fWindow->Ghosted("btn_apply"));
	fWindow->Command("cmd_capture_square_pixel_size:1024,576");
	EXPECT_FALSE(fWindow->Ghosted("btn_apply"));
	fWindow->Command("cmd_apply");
	zRecord asset;
	ASSERT_EQ(Assets()->GetAsset(id, &asset), 0);
	EXPECT_EQ(asset.AsInt32("square_pixel_width", 0), 1024);
	EXPECT_EQ(asset.AsInt32("square_pixel_height", 0), 576);
	Select(fPresent);
	EXPECT_FALSE(fWindow->Visible("amgr_source_aspect_ratio"));
}

// The main window's glass opens the dialog as its sheet 'qoAM'; without a
// window nothing opens.
TEST_F(qoAssetManagerTest, OpensAsTheWindowsSheet)
{
	class Owner : public eGlass {
	public:
		using eGlass::eGlass;
		void InstallHandlers() override {}
	};
	MakeDocument(true);
	Owner alone(fPurse);
	EXPECT_EQ(qoAssetManagerGlass::Open(alone, fSession.get(), 0), -1);
	fWindow = std::make_unique<qoPrefsWindow>(fPurse, fPhoenix, "asset_manager");
	auto* owner = new Owner(fPurse);
	fWindow->Embed(owner);
	EXPECT_EQ(qoAssetManagerGlass::Open(*owner, fSession.get(), qoAssetManagerGlass::kFlagMissingMedia), 0);
	fWindow->Pump();
	ASSERT_EQ(qoServiceRecordingDialog::gAsked.size(), 1u);
	const qoAsked& asked = qoServiceRecordingDialog::gAsked.back();
	EXPECT_EQ(asked.which, uint32_t('qoAM'));
	EXPECT_EQ(asked.window, "asset_manager_window");
	EXPECT_EQ(asked.gui, "asset_manager");
}
