// The main window's capture device menu over the capture library's own
// V4L2 session: the cameras are fakes put at the library's platform edge
// (its node list and its device opener), so the real capture mold, the
// real session and the real capture renderer stand between them and the
// window.
#include <gtest/gtest.h>
#include <linux/videodev2.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "eMenuRecord.h"
#include "eWindow.h"
#include "platform/wiVideoDevice.h"
#include "platform/wiVideoDeviceList.h"
#include "qomwTestKit.h"
#include "roCaptureMold.h"
#include "wiFakeVideoDevice.h"
#include "wiIdler.h"
#include "wiSettingsDialog.h"
#include "wiSorn.h"
#include "xRef.h"
#include "zList.h"

namespace {

// The cameras of one test by node; the session's devices forward to them,
// so the test sees what the session set on them.
std::map<std::string, wiFakeVideoDevice*> gCameras;
std::vector<wiVideoNode> gNodes;

int32_t open_camera(const char* path, std::unique_ptr<wiVideoDevice>* out)
{
	auto found = gCameras.find(path);
	if (found == gCameras.end())
		return -1;
	*out = std::make_unique<wiForwardingVideoDevice>(found->second);
	return 0;
}

std::vector<wiVideoNode> list_nodes()
{
	return gNodes;
}

// The user's hand in the settings dialog: what it was shown, and the
// brightness it picks before answering.
struct DialogHand {
	std::vector<std::string> shownFor;
	std::vector<wiSettingsControl> shown;
	int32_t brightness = 0;
	bool confirm = true;
};

bool answer_dialog(void* context, const char* deviceName, std::vector<wiSettingsControl>* controls)
{
	auto* hand = static_cast<DialogHand*>(context);
	hand->shownFor.push_back(deviceName);
	hand->shown = *controls;
	for (wiSettingsControl& control : *controls) {
		if (control.id == V4L2_CID_BRIGHTNESS)
			control.value = hand->brightness;
	}
	return hand->confirm;
}

// The window's document sees the machine's devices through the real
// capture mold alone, so the fakes of the other main window tests do not
// claim the cameras.
class qomWindowDevicesTest : public qomwFixture {
protected:
	void SetUp() override
	{
		wiVideoDevice::SetOpener(open_camera);
		wiSetVideoNodeLister(list_nodes);
		qomwFixture::SetUp();
		fCaptureMolds = std::make_unique<roMoldRegistry>();
		fCaptureMolds->AddMold(new roCaptureMold());
		fSession.reset();
		auto document = std::make_unique<qoDocument>();
		ASSERT_EQ(document->Init(fGroup.Get(), fCaptureMolds.get(), &fHandler), 0);
		fSession = std::make_unique<qoDocumentSession>(fClocks.get(), std::move(document), &fHandler,
			std::make_unique<qoAssetIconService>(), nullptr);
		fSessionPtr = fSession.get();
		fSession->AttachApplication(&fPurse, &fApp, &fLibrary, nullptr);
	}
	void TearDown() override
	{
		qomwFixture::TearDown();
		// The mold keeps the sessions it opened; they go before the idler
		// that streams them and the cameras they forward to.
		fCaptureMolds.reset();
		wiSettingsDialog::Register(nullptr, nullptr);
		wiIdler::CloseDefault();
		wiVideoDevice::SetOpener(nullptr);
		wiSetVideoNodeLister(nullptr);
		gCameras.clear();
		gNodes.clear();
	}

	// Plugs a camera in (its inputs each listed as a device); the document
	// rescans its devices as on a hot-plug and adds the new ones.
	void PlugIn(const char* path, const char* card, const char* bus, wiFakeVideoDevice* camera,
		std::vector<std::string> inputs)
	{
		camera->fCard = card;
		camera->fBusInfo = bus;
		camera->fInputs = inputs;
		camera->fFormats = {V4L2_PIX_FMT_UYVY};
		camera->fWidth = 720;
		camera->fHeight = 576;
		camera->fControls = {{V4L2_CID_BRIGHTNESS, 0, 255, 128, "Brightness"}};
		camera->fValues = {{V4L2_CID_BRIGHTNESS, 128}};
		gCameras[path] = camera;
		wiVideoNode node;
		node.name = card;
		node.busInfo = bus;
		node.inputs = inputs;
		node.path = path;
		gNodes.push_back(node);
		std::vector<int32_t> added;
		std::vector<int32_t> changed;
		Document()->AssetManager()->RefreshMoldAssets(&added, &changed);
		Pump();
		for (const std::string& input : inputs)
			EXPECT_NE(AssetNamed(input.c_str()), 0) << input;
	}

	// The asset the capture mold made for a device input.
	int32_t AssetNamed(const char* name)
	{
		bAssetManager* assets = Document()->AssetManager();
		for (int32_t n = 0; n < assets->AssetCount(0); n++) {
			zRecord asset;
			const int32_t id = assets->AssetIdAt(n, 0);
			if (assets->GetAsset(id, &asset) == 0 && std::string(asset.AsCString(kKeyName, "")) == name)
				return id;
		}
		return 0;
	}

	// The device menu as the window rebuilds it, over a stale item.
	zRecord DeviceMenu()
	{
		zRecord menu;
		eMenuRecord record(menu);
		record.Item_Add("stale", false, "cmd_chgdev_0", nullptr, zRecord::kAppend);
		record.SetDimmed(true);
		fGlass->Menu_RebuildItem(menu, "configure_dev", nullptr);
		return menu;
	}

	// Items as "title command", dimmed ones marked.
	static std::vector<std::string> Items(zRecord& menu)
	{
		eMenuRecord record(menu);
		std::vector<std::string> items;
		for (int32_t i = 0; i < menu.ChildCount(); i++)
			items.push_back(std::string(record.Item_Title(i, "")) + " " + record.Item_Command(i, "")
				+ (record.Item_Dimmed(i, false) ? " (dimmed)" : ""));
		return items;
	}

	DialogHand fHand;
	wiFakeVideoDevice fStudio;
	wiFakeVideoDevice fGrabber;
	std::unique_ptr<roMoldRegistry> fCaptureMolds;
};

// A camera gets an item only while a settings dialog is registered; each
// input the grabber shows as a device gets one of its own, in asset order.
TEST_F(qomWindowDevicesTest, ACameraIsOfferedOnlyWithTheSettingsDialog)
{
	Open();
	const std::string none = "none_available  (dimmed)";
	const struct {
		const char* step;
		const char* plugIn;  // the card plugged in before the step, or none
		bool dialog;
		std::vector<std::string> items;  // "%d" stands for the asset of the title
	} kSteps[] = {
		{"no device, a dialog", nullptr, true, {none}},
		{"a camera, no dialog", "Studio", false, {none}},
		{"a camera and a dialog", nullptr, true, {"Front cmd_chgdev_%d"}},
		{"a grabber's two inputs as well", "Grabber", true,
			{"Front cmd_chgdev_%d", "Composite cmd_chgdev_%d", "S-Video cmd_chgdev_%d"}},
		{"the dialog gone again", nullptr, false, {none}},
	};
	for (const auto& step : kSteps) {
		SCOPED_TRACE(step.step);
		if (step.plugIn != nullptr && std::string(step.plugIn) == "Studio")
			PlugIn("/dev/video0", "Studio", "usb-1", &fStudio, {"Front"});
		else if (step.plugIn != nullptr)
			PlugIn("/dev/video2", "Grabber", "pci-1", &fGrabber, {"Composite", "S-Video"});
		wiSettingsDialog::Register(step.dialog ? answer_dialog : nullptr, &fHand);

		std::vector<std::string> wanted;
		for (const std::string& item : step.items) {
			const size_t mark = item.find("%d");
			if (mark == std::string::npos) {
				wanted.push_back(item);
				continue;
			}
			const std::string title = item.substr(0, item.find(' '));
			wanted.push_back(item.substr(0, mark) + std::to_string(AssetNamed(title.c_str())));
		}
		zRecord menu = DeviceMenu();
		EXPECT_EQ(Items(menu), wanted);
		EXPECT_FALSE(eMenuRecord(menu).IsDimmed(true)) << "the menu itself is enabled";
	}
	EXPECT_TRUE(fHand.shownFor.empty()) << "building the menu shows no dialog";
}

// Choosing the camera's item runs the dialog over the camera's own
// controls: confirmed, the value chosen reaches the camera; cancelled,
// the camera keeps its value.
TEST_F(qomWindowDevicesTest, ChoosingTheCameraRunsItsDialogOnTheCamera)
{
	PlugIn("/dev/video0", "Studio", "usb-1", &fStudio, {"Front"});
	Open();
	wiSettingsDialog::Register(answer_dialog, &fHand);
	const int32_t camera = AssetNamed("Front");
	ASSERT_NE(camera, 0);
	zRecord menu = DeviceMenu();
	ASSERT_EQ(menu.ChildCount(), 1);
	const std::string command = eMenuRecord(menu).Item_Command(0, "");

	fHand.brightness = 300;
	Document()->SetDirty(false);
	Command(command.c_str());
	ASSERT_EQ(fHand.shownFor, std::vector<std::string>{"Studio"});
	ASSERT_EQ(fHand.shown.size(), 1u);
	EXPECT_EQ(fHand.shown[0].name, "Brightness");
	EXPECT_EQ(fHand.shown[0].value, 128);
	EXPECT_EQ(fStudio.fValues[V4L2_CID_BRIGHTNESS], 255) << "a value past the control's end is clamped";
	zRecord kept;
	ASSERT_EQ(Document()->AssetManager()->GetAsset(camera, &kept), 0);
	const std::string settings = kept.AsCString(kWiDeviceSettings, "");
	EXPECT_FALSE(settings.empty()) << "the confirmed values are kept in the document";
	EXPECT_TRUE(Document()->IsDirty());

	fHand.brightness = 7;
	fHand.confirm = false;
	Document()->SetDirty(false);
	Command(command.c_str());
	EXPECT_EQ(fHand.shownFor.size(), 2u);
	EXPECT_EQ(fHand.shown[0].value, 255) << "the dialog starts from the camera's present value";
	EXPECT_EQ(fStudio.fValues[V4L2_CID_BRIGHTNESS], 255) << "cancelled";
	ASSERT_EQ(Document()->AssetManager()->GetAsset(camera, &kept), 0);
	EXPECT_EQ(kept.AsCString(kWiDeviceSettings, ""), settings);
	EXPECT_FALSE(Document()->IsDirty());

	// The camera opened again from the kept asset, as when the document
	// opens, gets the confirmed values back.
	fStudio.fValues[V4L2_CID_BRIGHTNESS] = 128;
	{
		xRef<roCaptureMold> reopened(new roCaptureMold());
		zList<roRenderer*> renderers;
		bool handled = false;
		ASSERT_EQ(reopened->CreateRenderer(&kept, &renderers, fGroup.Get(), nullptr, nullptr, &handled, nullptr), 0);
		EXPECT_TRUE(handled);
		EXPECT_EQ(fStudio.fValues[V4L2_CID_BRIGHTNESS], 255);
		for (uint32_t i = 0; i < renderers.Count(); i++)
			renderers.ItemAt(i)->Release();
	}

	// Without a dialog, or for an asset that is no device, nothing shows.
	wiSettingsDialog::Register(nullptr, nullptr);
	Command(command.c_str());
	wiSettingsDialog::Register(answer_dialog, &fHand);
	Command(("cmd_chgdev_" + std::to_string(camera + 1000)).c_str());
	EXPECT_EQ(fHand.shownFor.size(), 2u);
}

}  // namespace
