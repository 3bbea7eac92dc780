#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bDocumentFixture.h"
#include "bKeys.h"
#include "bPrefs.h"
#include "bShotAccessors.h"
#include "eKeyBoard.h"
#include "ePatois.h"
#include "moSystemClock.h"
#include "qoAppTestKit.h"
#include "qoAssetIconService.h"
#include "qoClockController.h"
#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qoShotFactory.h"
#include "roRenderer.h"
#include "wiSorn.h"
#include "xRef.h"

namespace {

using qoAppTestKit::FolderTree;
using qoAppTestKit::TestApp;

// A clock that never ticks: the sessions' tickers stay idle.
class StillClock : public moSystemClock {
public:
	explicit StillClock(double rate) : moSystemClock(rate) {}
	zThread* StartTicking(int64_t, const char*, uint8_t) override { return nullptr; }
	void StopTicking() override {}
};

zRecord device(const char* unique, const char* url)
{
	zRecord description;
	description.SetCString(kKeyType, "capture");
	description.SetCString(kKeyUrl, url);
	description.SetCString(kKeyUniqueID, unique);
	description.SetCString(kKeyName, (std::string("Camera ") + unique).c_str());
	return description;
}

// The application, not run, with sessions over the documents' fake molds:
// "capture" stands for the capture devices.
class PrefsEffects : public bDocumentFixture {
protected:
	void SetUp() override
	{
		bDocumentFixture::SetUp();
		fApp = std::make_unique<TestApp>(fTree);
		ePatois::Default()->Initialize("Vantrel", (fTree.Resources() + "/patois").c_str());
		ePatois::Default()->LoadLanguage("en");
		fClocks = std::make_unique<qoClockController>(fGroup.Get(), nullptr, 0,
			[](double rate) { return new StillClock(rate); });
		qoAppTestKit::TakeAlerts();
	}
	void TearDown() override
	{
		fApp.reset();
		fClocks.reset();
		bDocumentFixture::TearDown();
	}

	qoDocumentSession* AddSession()
	{
		auto document = NewDocument<qoDocument>();
		auto icons = std::make_unique<qoAssetIconService>();
		EXPECT_EQ(icons->Setup(document->AssetManager(), document->IconModel(), document->LiveModel(), {}), 0);
		auto session = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::move(icons), nullptr);
		qoDocumentSession* added = session.get();
		fApp->AddSession(std::move(session));
		return added;
	}
	bAssetManager* Assets(qoDocumentSession* session) { return session->Document()->AssetManager(); }

	// The renderer of the asset's source, as the asset manager keeps it.
	xRef<bFakeRenderer> Renderer(qoDocumentSession* session, int32_t assetID)
	{
		roRenderer* renderer = nullptr;
		EXPECT_EQ(Assets(session)->CreateSourceRenderer(assetID, &renderer, 0, false), 0);
		return xRef<bFakeRenderer>(static_cast<bFakeRenderer*>(renderer));
	}
	bPrefsSection Advanced()
	{
		bPrefsSection section;
		fApp->PrefsAdvanced(section);
		return section;
	}
	bPrefsSection Performance()
	{
		bPrefsSection section;
		fApp->PrefsPerformance(section);
		return section;
	}

	FolderTree fTree;
	std::unique_ptr<qoClockController> fClocks;
	std::unique_ptr<TestApp> fApp;
};

// The capture size preference as the capture devices' quality, the stored
// default among them.
TEST_F(PrefsEffects, CaptureSizeMapsToQuality)
{
	const struct {
		int32_t stored;  // 0: nothing stored
		int32_t quality;
	} kSizes[] = {{0, 1}, {'redu', 1}, {'uder', 1}, {'nati', 2}, {'low.', 0}};
	AddSession();
	for (const auto& size : kSizes) {
		SCOPED_TRACE(size.stored);
		if (size.stored != 0)
			Advanced().SetCaptureDeviceSize(size.stored);
		fApp->ApplyDeviceSettings();
		ASSERT_NE(fApp->DeviceSettings(), nullptr);
		EXPECT_EQ(fApp->DeviceSettings()->AsInt32(kWiQuality, -1), size.quality);
	}
}

// Changing only the presenter quality reaches the presenter sources and
// leaves the capture devices alone.
TEST_F(PrefsEffects, PresenterQualityAloneLeavesDevicesAlone)
{
	qoDocumentSession* session = AddSession();
	fCapture->SetStreams("/dev/video0", {bFakeStream{}});
	int32_t cameraID = 0;
	ASSERT_EQ(Assets(session)->AddAsset(Description("capture", "/dev/video0"), &cameraID, nullptr, false), 0);
	auto* screens = new bFakeMold("rpc");
	bFakeStream screen;
	screen.remote = true;
	screens->SetStreams("127.0.0.1:7272", {screen});
	fMolds.AddMold(screens);
	int32_t remote = 0;
	ASSERT_EQ(Assets(session)->AddRemoteSource("127.0.0.1:7272", nullptr, &remote, 1, 30.0f), 0);
	fApp->PrefsChanged();
	const int32_t configured = Renderer(session, cameraID)->Configurations();
	EXPECT_EQ(configured, 1);

	Performance().SetPresenterQuality('high');
	fApp->PrefsChanged();
	EXPECT_EQ(Renderer(session, remote)->RemoteQuality(), 2);
	EXPECT_EQ(Renderer(session, cameraID)->Configurations(), configured) << "the device settings compare equal";

	Advanced().SetDeviceDeinterlace('blnd');
	fApp->PrefsChanged();
	EXPECT_EQ(Renderer(session, cameraID)->Configurations(), configured + 1);
}

// The first report of a full bus or of too many HDV cameras gives the one
// alert; the bus text is a translated format, filled through the checked
// formatter.
TEST_F(PrefsEffects, CaptureErrorsGiveTheFirstAlertOnly)
{
	const struct {
		const char* name;
		std::vector<int32_t> errors;
		const char* header;  // null: no alert
	} kReports[] = {
		{"hdv_first", {-2005, -2002}, "hdv_too_many_header"},
		{"bus_first", {-2002, -2005}, "dv_bus_full_header"},
		{"other", {-2001}, nullptr},
	};
	for (const auto& report : kReports) {
		SCOPED_TRACE(report.name);
		qoDocumentSession* session = AddSession();
		for (size_t i = 0; i < report.errors.size(); i++) {
			const std::string url = std::string("/dev/") + report.name + std::to_string(i);
			bFakeStream stream;
			stream.groupError = report.errors[i];
			fCapture->SetStreams(url.c_str(), {stream});
			int32_t id = 0;
			ASSERT_EQ(Assets(session)->AddAsset(Description("capture", url.c_str()), &id, nullptr, false), 0);
		}
		fApp->ReportCaptureErrors(session);
		const auto alerts = qoAppTestKit::TakeAlerts();
		if (report.header == nullptr) {
			EXPECT_TRUE(alerts.empty());
			continue;
		}
		ASSERT_EQ(alerts.size(), 1u);
		EXPECT_EQ(alerts[0].header, report.header);
		if (std::string(report.header) == "dv_bus_full_header") {
			EXPECT_NE(alerts[0].body.find("(<unknown>)"), std::string::npos) << alerts[0].body;
		}
	}
}

// Control and shift held at any check before a document opens leave it
// without device assets, and releasing them does not bring devices back.
TEST_F(PrefsEffects, ControlAndShiftLeaveNoDeviceAssets)
{
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	qoDocumentSession* session = AddSession();
	fApp->fModifiers = eKeyBoard::kControl | eKeyBoard::kShift;
	fApp->CheckDevices(Assets(session));
	EXPECT_FALSE(fApp->DeviceLoading());
	EXPECT_EQ(Assets(session)->FindByUniqueId("cam1"), 0);
	fApp->fModifiers = 0;
	fApp->CheckDevices(Assets(session));
	EXPECT_EQ(Assets(session)->FindByUniqueId("cam1"), 0);

	auto other = std::make_unique<TestApp>(fTree);
	other->fModifiers = eKeyBoard::kControl;
	other->CheckDevices(Assets(session));
	EXPECT_TRUE(other->DeviceLoading()) << "control alone";
	EXPECT_NE(Assets(session)->FindByUniqueId("cam1"), 0);
}

// A device that arrives gets its asset, the kept capture settings and a
// shot in every session; one that leaves marks its asset unavailable.
TEST_F(PrefsEffects, DeviceArrivalAndDepartureRefreshEverySession)
{
	fCapture->AddDescription(device("cam1", "/dev/video1"));
	qoDocumentSession* first = AddSession();
	qoDocumentSession* second = AddSession();
	for (qoDocumentSession* session : {first, second})
		fApp->CheckDevices(Assets(session));
	const int32_t cam1 = Assets(first)->FindByUniqueId("cam1");
	ASSERT_NE(cam1, 0);

	fCapture->AddDescription(device("cam2", "/dev/video2"));
	fApp->HandleMessage('devA', nullptr, nullptr, nullptr);
	for (qoDocumentSession* session : {first, second}) {
		const int32_t cam2 = Assets(session)->FindByUniqueId("cam2");
		ASSERT_NE(cam2, 0);
		EXPECT_EQ(Renderer(session, cam2)->Configurations(), 1) << "the kept settings";
		std::vector<int32_t> shots;
		collect_shot_assets_showing(session->Document()->LiveModel(), cam2, &shots);
		EXPECT_EQ(shots.size(), 1u) << "a shot for the new device";
	}

	fCapture->RemoveDescription("cam1");
	fApp->HandleMessage('devR', nullptr, nullptr, nullptr);
	for (qoDocumentSession* session : {first, second}) {
		zRecord asset;
		ASSERT_EQ(Assets(session)->GetAsset(Assets(session)->FindByUniqueId("cam1"), &asset), 0);
		EXPECT_TRUE(asset.AsBool(kKeyUnavailable, false));
	}
}

// The checkerboard preference shows and hides the editor's overlay layer.
TEST_F(PrefsEffects, CheckerboardShowsAndHidesTheEditorsOverlay)
{
	qoDocumentSession* session = AddSession();
	auto invisible = [&] {
		qoEditorModel* editor = session->EditorModel();
		editor->LockWrite();
		bLayerAccessor layer;
		const bool hidden = editor->GetEditedOverlayLayer(&layer) == 0 && layer.IsInvisible();
		editor->UnlockWrite();
		return hidden;
	};
	bPrefsSection general;
	for (const bool on : {false, true, false}) {
		fApp->PrefsGeneral(general);
		general.SetBackgroundCheckerboard(on);
		fApp->PrefsChanged();
		EXPECT_EQ(invisible(), !on) << on;
	}
}

// Control and command held together invert every document's auto-live
// while they are held.
TEST_F(PrefsEffects, ControlAndCommandInvertAutoLive)
{
	std::vector<bool> seen;
	fApp->fScenario = [&](TestApp& self) {
		qoDocumentSession* first = AddSession();
		qoDocumentSession* second = AddSession();
		const bool normal = first->Document()->IsAutoLive();
		for (const int32_t held : {eKeyBoard::kControl | eKeyBoard::kCommand, eKeyBoard::kControl,
				 eKeyBoard::kControl | eKeyBoard::kCommand | eKeyBoard::kShift, 0}) {
			self.ModifierKeysModified(held);
			seen.push_back(first->Document()->IsAutoLive() != normal);
			EXPECT_EQ(second->Document()->IsAutoLive(), first->Document()->IsAutoLive());
		}
	};
	ASSERT_EQ(fApp->RunToLoop(), 0);
	EXPECT_EQ(seen, (std::vector<bool>{true, false, true, false}));
}

// The display's rate stands for 60 ticks a second; a rate no clock can
// run at (a hand-edited file) leaves the clock at the default 30.
TEST(PrefsEffectsRunning, TheDisplayClockRunsAtARateItCanKeep)
{
	const struct {
		int32_t stored;
		double rate;
	} kCases[] = {{kPreviewFPSMonitor, 60}, {-5, 30}, {15, 15}, {1000000, 30}, {0, 30}};
	FolderTree tree;
	TestApp app(tree);
	std::vector<double> rates;
	app.fScenario = [&](TestApp& self) {
		bPrefsSection performance;
		self.PrefsPerformance(performance);
		for (const auto& c : kCases) {
			performance.SetPreviewFPS(c.stored);
			self.PrefsChanged();
			rates.push_back(self.ClockController()->CurrentClock()->GetRate());
		}
	};
	ASSERT_EQ(app.RunToLoop(), 0);
	ASSERT_EQ(rates.size(), std::size(kCases));
	for (size_t i = 0; i < rates.size(); ++i)
		EXPECT_EQ(rates[i], kCases[i].rate) << "stored " << kCases[i].stored;
}

}  // namespace
