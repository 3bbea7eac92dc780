// The chroma key panel in a window of the Qt layer over a theater of the
// test's own whose asset manager has the engine's chroma-key asset. A fake
// keyer stands for the key renderer: it keeps the request and the holder,
// and the test answers as the renderer would, with frames of its own.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bShotAccessors.h"
#include "bShotModelFixture.h"
#include "ePhoenix.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "eSash.h"
#include "eView.h"
#include "qoEditorModel.h"
#include "qoseBench.h"
#include "qoseChromaKeyGlass.h"
#include "qoseFakeHost.h"
#include "roChromaKeyAccessor.h"
#include "roChromaKeyRenderer.h"
#include "roChromaKeyer.h"
#include "roMoldMakers.h"
#include "zQuonStrings.h"
#include "zUndo.h"

namespace {

// Drives the chroma key panel without a renderer. A command or a click makes TestKeyGlass send a
// request to FakeKeyer, which keeps the frame holder and a copy of the request. Answer() then
// fills the holder and passes that copy back to the glass as the reply, after which the tests read
// the stored key settings from the editor model. One request is answered before the next is
// expected. The raw frame tests need no window and call the panel's file writer directly.
constexpr zVarID kTitleVar = 'titl';

// gpu_no_chroma_key starts hidden, so finding it visible proves that the panel showed it. The
// preview is 100 x 100, which makes a click's coordinates percentages of the frame.
constexpr const char* kChromaKeyGlassWindow = R"(
<eView>
	<eFlow name='chroma_key_gui_holder' direction='v' gap='4'>
		<eCheckBox name='chroma_key_active' title='Key' command='cmd_chroma_key_active'/>
		<eButton name='chroma_defaults' title='Defaults' command='cmd_chroma_defaults'/>
		<eFlow name='chroma_controls' direction='v'>
			<eSlider name='chroma_key_angle' range_min='0' range_max='1'/>
			<eSlider name='chroma_key_cutoff' range_min='0' range_max='1'/>
			<eStaticText name='chroma_key_cutoff_num' title=''/>
			<eSlider name='chroma_luma_threshold_low' range_min='0' range_max='1'/>
			<eSlider name='chroma_luma_threshold_high' range_min='0' range_max='1'/>
			<eStaticText name='chroma_luma_threshold_high_num' title=''/>
			<eSlider name='chroma_black_clip' range_min='0' range_max='1'/>
			<eStaticText name='chroma_black_clip_num' title=''/>
		</eFlow>
	</eFlow>
	<eStaticText name='gpu_no_chroma_key' title='none' visible='false'/>
	<eView name='preview_video_view' width='100' height='100'/>
</eView>)";

// What the key renderer would be: it keeps the last request.
class FakeKeyer : public roXIChromaKey {
public:
	int32_t QueryInterface(const char*, void** out) override
	{
		if (out != nullptr)
			*out = nullptr;
		return -1;
	}
	// Constant counts: the fixture owns the keyer as a member, so a Release must never delete it.
	int32_t AddRef() override { return 2; }
	int32_t Release() override { return 1; }
	int32_t RequestFrame(roChromaKeyFrameHolder* holder, long, const zRecord* request) override
	{
		if (holder == nullptr || request == nullptr)
			return -22;
		// The new reference is taken before the old one is dropped, so being handed the same
		// holder twice cannot free it in between.
		holder->AddRef();
		fHolder.reset(holder);
		// Emptied first, so no field of the previous request survives in the copy.
		fRequest.MakeEmpty();
		fRequest.Copy(*request, true, false);
		fRequests++;
		return 0;
	}

	// The holder is reference counted, so the pointer gives back its reference instead of
	// deleting.
	struct Unref {
		void operator()(roChromaKeyFrameHolder* holder) const { holder->Release(); }
	};
	std::unique_ptr<roChromaKeyFrameHolder, Unref> fHolder;
	zRecord fRequest;
	int32_t fRequests = 0;
};

// Replaces the two things the panel would get from outside: the keyer it asks for frames and the
// folder its snapshots go to. The keyer is borrowed and has to outlive the glass.
class TestKeyGlass : public qoseChromaKeyGlass {
public:
	TestKeyGlass(ePurse& purse, qosePanelHost* host, FakeKeyer* keyer, std::string folder)
		: qoseChromaKeyGlass(purse, host), fKeyer(keyer), fFolder(std::move(folder))
	{
	}

protected:
	roXIChromaKey* KeyInterface() override { return fKeyer; }
	std::string SnapshotFolder() override { return fFolder; }

private:
	FakeKeyer* fKeyer;
	std::string fFolder;
};

// An 'ARGB' frame of one colour.
struct ArgbFrame {
	// Each word is 0xAARRGGBB and rows are packed without padding, so a row takes width x 4 bytes.
	ArgbFrame(int32_t w, int32_t h, uint32_t colour) : width(w), height(h), words(size_t(w) * size_t(h), colour) {}
	// All four edges are included: 8 to 12 both ways paints 5 x 5 pixels. Nothing is clipped, so
	// the rectangle must lie within the frame.
	void Paint(int32_t left, int32_t top, int32_t right, int32_t bottom, uint32_t colour)
	{
		for (int32_t y = top; y <= bottom; y++)
			for (int32_t x = left; x <= right; x++)
				words[size_t(y) * size_t(width) + size_t(x)] = colour;
	}
	int32_t width;
	int32_t height;
	std::vector<uint32_t> words;
};

// Copies bytesPerRow x height bytes, so data must hold at least that many; 64 x 32 'ARGB' pixels
// need 256 x 32 = 8192.
void fill(roChromaKeyFrameHolder* holder, const void* data, int32_t width, int32_t height, int32_t bytesPerRow,
	uint32_t encoding)
{
	holder->width = width;
	holder->height = height;
	holder->bytesPerRow = bytesPerRow;
	holder->encoding = encoding;
	holder->pixels.SetAndCopyData(data, uint32_t(bytesPerRow * height), 0);
}

// The chroma expected for a key sampled from a plain colour: 0xFF20C030 splits into red 32, green
// 192 and blue 48. The results are cut to whole numbers to match the key the panel stores.
void chroma_of(uint32_t argb, float* cb, float* cr)
{
	float y = 0.0f;
	roChromaKey_RGBToYCbCr(&y, cb, cr, float((argb >> 16) & 0xFF), float((argb >> 8) & 0xFF), float(argb & 0xFF));
	*cb = std::trunc(*cb);
	*cr = std::trunc(*cr);
}

class qoseChromaKeyGlassTest : public bShotModelFixture {
protected:
	void SetUp() override
	{
		// The keyer's mold goes in before the base fixture is set up and before AddMoldAssets
		// turns molds into assets of the manager.
		fMolds.AddMold(roSoftChromaKeyFactoryMaker::New());
		bShotModelFixture::SetUp();
		fManager->AddMoldAssets(nullptr);
		fEditor = std::make_unique<qoEditorModel>(fManager.get(), nullptr, fTheater.get());
		fHost = std::make_unique<qoseFakeHost>(fEditor.get(), fManager.get());
		fHost->fPanelBit = qoseChromaKeyGlass::kPanelBit;
		// The shot has one normal layer whose channel A plays the camera file. The host edits that
		// layer, so the panel's selected channel is this one and the key settings belong to this
		// source.
		const int32_t camera = File("file:///camera.mov", { bFakeStream{} });
		bShotAccessor shot;
		Shot({ kLayerNormal }, &shot);
		bLayerAccessor layer;
		bChannelAccessor channel;
		ASSERT_EQ(shot.find_layer(&layer, kLayerNormal, false), 0);
		ASSERT_EQ(layer.FindChannelA(&channel, false), 0);
		channel.SetSourceAsset(camera);
		fHost->Edit(shot.GetRecordID(), &fUndo, kLayerNormal, 0);
		qoseRegisterKinds(fPhoenix);
		fFolder = std::filesystem::path(::testing::TempDir()) / ("qose_key_" + std::to_string(getpid()));
		std::filesystem::remove_all(fFolder);
		std::filesystem::create_directories(fFolder);
	}
	void TearDown() override
	{
		// Users go before what they use: the window deletes the glass that points to the host, the
		// host points to the editor model, and the model to the manager and theater of the base
		// fixture.
		fWindow.reset();
		fHost.reset();
		fEditor.reset();
		std::filesystem::remove_all(fFolder);
		bShotModelFixture::TearDown();
	}
	// Left to each test rather than done in SetUp, so that a test can change the manager's assets
	// before the panel is made.
	void Open()
	{
		fWindow = std::make_unique<qoseWindow>(fPhoenix, fPurse, kChromaKeyGlassWindow, 400, 400);
		ASSERT_TRUE(fWindow->IsBuilt());
		fGlass = new TestKeyGlass(fPurse, fHost.get(), &fKeyer, fFolder.string());
		fWindow->Embed(fGlass);
		fWindow->Layout();
	}
	void SwitchKey(bool on)
	{
		fWindow->Sash()->LockWrite();
		// The box is set silently and the command is then given by hand, so the panel handles the
		// switch exactly once. The lock is released before the command runs.
		fWindow->View("chroma_key_active")->SetInt32(kRukValue, on ? 1 : 0, kNotifyNever);
		fWindow->Sash()->UnlockWrite();
		ASSERT_TRUE(fGlass->HandleCommand("cmd_chroma_key_active"));
	}
	// The renderer's answer to the pending request, with the frame given.
	void Answer(const void* data, int32_t width, int32_t height, int32_t bytesPerRow, uint32_t encoding)
	{
		ASSERT_NE(fKeyer.fHolder, nullptr);
		fill(fKeyer.fHolder.get(), data, width, height, bytesPerRow, encoding);
		// The keyer's reference is dropped before the answer is delivered; the glass must have its
		// own to read the pixels. It also makes an answer without a new request fail the check
		// above.
		fKeyer.fHolder.reset();
		// The reply is the request itself, so the panel gets back the kind of request it made.
		zRecord answer(fKeyer.fRequest);
		EXPECT_TRUE(fGlass->handle_Default(qoseChromaKeyGlass::kFrameAnswer, &answer, nullptr, nullptr));
	}
	// The stored configuration of the channel's source.
	roChromaKeyParams Stored(bool* configured = nullptr)
	{
		roChromaKeyParams block;
		// Without exactly one record the defaults are returned and configured is left as the
		// caller set it. Tests therefore start the flag at the opposite of what they expect.
		roChromaKeyParams_Init(&block);
		fEditor->LockRead();
		const zRecord* data = fEditor->ChromaKeyDataRecord();
		if (data != nullptr && data->ChildCount() == 1) {
			roChromaKeyAccessor accessor(data->Child(0));
			accessor.GetSettings(&block);
			if (configured != nullptr)
				*configured = accessor.IsConfigured();
		}
		fEditor->UnlockRead();
		return block;
	}
	bool Attached()
	{
		bChannelAccessor channel;
		fGlass->GetSelectedChannel(&channel);
		return fEditor->HasAttachedAsset("chroma key", &channel);
	}
	std::string Title(const char* view) { return fWindow->View(view)->AsCString(kTitleVar, ""); }
	float Slider(const char* view) { return fWindow->View(view)->AsFloat(kRukValue, -1.0f); }
	void Click(int32_t x, int32_t y)
	{
		fWindow->Sash()->LockWrite();
		// Always notified, because the tests click the same point several times and an unchanged
		// value would otherwise send nothing.
		fWindow->View("preview_video_view")->SetPoint(kRukTrackPoint, zPoint(x, y), kNotifyAlways);
		fWindow->Sash()->UnlockWrite();
		fWindow->Pump();
	}
	// Switched on and answered with a frame of one colour: configured.
	void Configure(uint32_t colour)
	{
		SwitchKey(true);
		ArgbFrame frame(32, 16, colour);
		Answer(frame.words.data(), 32, 16, 128, 'ARGB');
	}

	ePurse fPurse;
	ePhoenix fPhoenix;
	zUndo fUndo;
	FakeKeyer fKeyer;
	std::filesystem::path fFolder;
	std::unique_ptr<qoEditorModel> fEditor;
	std::unique_ptr<qoseFakeHost> fHost;
	std::unique_ptr<qoseWindow> fWindow;
	TestKeyGlass* fGlass = nullptr;  // the sash's
};

TEST_F(qoseChromaKeyGlassTest, ANewSourceShowsTheDefaultSettingsAndTheControlsGhosted)
{
	Open();
	// The slider holds a fraction while the label shows a number in its own unit: 0.13 reads 13
	// here, and the high threshold 225 / 255 reads 225.
	EXPECT_FLOAT_EQ(Slider("chroma_key_cutoff"), 0.13f);
	EXPECT_EQ(Title("chroma_key_cutoff_num"), "13") << "single precision: 1.3 x 10 is 13";
	EXPECT_EQ(Title("chroma_luma_threshold_high_num"), "225");
	EXPECT_EQ(Title("chroma_black_clip_num"), "0");
	EXPECT_FLOAT_EQ(Slider("chroma_luma_threshold_high"), 225.0f / 255.0f);
	EXPECT_TRUE(fWindow->View("chroma_controls")->IsGhosted(false));
	// Opening the panel alone asks for no frame.
	EXPECT_EQ(fKeyer.fRequests, 0);
	bool configured = true;
	Stored(&configured);
	EXPECT_FALSE(configured);
}

TEST_F(qoseChromaKeyGlassTest, KeyingAnUnconfiguredSourceSamplesTheTopLeftOfTheFirstFrame)
{
	Open();
	SwitchKey(true);
	EXPECT_TRUE(Attached());
	ASSERT_EQ(fKeyer.fRequests, 1);
	EXPECT_EQ(fKeyer.fRequest.AsInt32(kRukValue, 0), qoseChromaKeyGlass::kRequestDefaults);
	EXPECT_EQ(fKeyer.fRequest.AsUInt32(kVarWhat, 0), qoseChromaKeyGlass::kFrameAnswer);
	EXPECT_TRUE(fGlass->RequestPending());
	// A second request while one is pending asks nothing.
	fGlass->HandleCommand("cmd_chroma_defaults");
	EXPECT_EQ(fKeyer.fRequests, 1);

	constexpr uint32_t kGreen = 0xFF20C030;
	ArgbFrame frame(64, 32, 0xFFFF0000);
	// Pixels 8 to 12 both ways are green and the rest is red, so a sample reaching outside the
	// patch would pull the average away from the expected chroma.
	frame.Paint(8, 8, 12, 12, kGreen);
	Answer(frame.words.data(), 64, 32, 64 * 4, 'ARGB');
	EXPECT_FALSE(fGlass->RequestPending());
	bool configured = false;
	const roChromaKeyParams stored = Stored(&configured);
	float cb = 0.0f;
	float cr = 0.0f;
	chroma_of(kGreen, &cb, &cr);
	EXPECT_TRUE(configured);
	EXPECT_FLOAT_EQ(stored.keyCb, cb);
	EXPECT_FLOAT_EQ(stored.keyCr, cr);
	EXPECT_EQ(stored.keyingOn, 1);
	// The encoding of the sampled frame is stored along with the key.
	EXPECT_EQ(stored.sourceSampling, uint32_t('ARGB'));
	EXPECT_FALSE(fWindow->View("chroma_controls")->IsGhosted(false));
	EXPECT_GT(fHost->fCommits, 0);
}

TEST_F(qoseChromaKeyGlassTest, AClickPicksTheBlockAroundTheMappedPixelOnlyOnThisPanel)
{
	Open();
	Configure(0xFF0000FF);
	constexpr uint32_t kPicked = 0xFF30B050;
	ArgbFrame frame(720, 480, 0xFFFF00FF);
	// The click at (50, 25) in the 100 x 100 preview maps to 50 / 100 x 720 = 360 and 25 / 100 x
	// 480 = 120. The block reaches 3 pixels to each side, so 357 to 363 and 117 to 123.
	frame.Paint(357, 117, 363, 123, kPicked);  // the 7 x 7 block around (360, 120)
	float cb = 0.0f;
	float cr = 0.0f;
	chroma_of(kPicked, &cb, &cr);

	// Off by default; on another panel a drag moves the layer.
	Click(50, 25);
	// Still the one request made by Configure.
	EXPECT_EQ(fKeyer.fRequests, 1);
	fGlass->HandleCommand("cmd_toggle_click_picks_color");
	EXPECT_TRUE(fGlass->TakesPreviewClicks());
	// The host now reports another panel, while picking stays switched on in the glass.
	fHost->fPanelBit = 128;
	Click(50, 25);
	EXPECT_EQ(fKeyer.fRequests, 1) << "a drag on another panel does not re-key";

	fHost->fPanelBit = qoseChromaKeyGlass::kPanelBit;
	Click(50, 25);
	ASSERT_EQ(fKeyer.fRequests, 2);
	EXPECT_EQ(fKeyer.fRequest.AsInt32(kRukValue, 0), qoseChromaKeyGlass::kRequestPick);
	Answer(frame.words.data(), 720, 480, 720 * 4, 'ARGB');
	const roChromaKeyParams stored = Stored();
	EXPECT_FLOAT_EQ(stored.keyCb, cb) << "the picked colour is stored, not the default";
	EXPECT_FLOAT_EQ(stored.keyCr, cr);
}

TEST_F(qoseChromaKeyGlassTest, AUyvyFrameOfTheDefaultGreenSamplesTheDefaultKeyColour)
{
	const std::string raw = (fFolder / "green.uyvy").string();
	// One frame of red 100, green 200, blue 100, made by the ffmpeg program, which must be
	// installed. At 2 bytes a pixel a row takes 128 bytes and the frame 4096.
	const std::string command = "ffmpeg -v error -y -f lavfi -i color=0x64C864:s=64x32 -frames:v 1 -pix_fmt uyvy422 "
		"-f rawvideo '" + raw + "'";
	ASSERT_EQ(std::system(command.c_str()), 0);
	std::ifstream in(raw, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	ASSERT_EQ(bytes.size(), 64u * 32 * 2);
	Open();
	SwitchKey(true);
	Answer(bytes.data(), 64, 32, 128, '4:22');
	const roChromaKeyParams stored = Stored();
	// The frame's bytes hold whole numbers, so 98.9007 can at best come back as 99; half a step is
	// allowed for that.
	EXPECT_NEAR(stored.keyCb, 98.9007, 0.5);
	EXPECT_NEAR(stored.keyCr, 91.2211, 0.5);
}

TEST_F(qoseChromaKeyGlassTest, ASnapshotWritesItsFileAndLeavesTheKeyColourAlone)
{
	Open();
	Configure(0xFF0000FF);
	const roChromaKeyParams before = Stored();
	// Counted after Configure, which commits on its own, so any later difference would be the
	// snapshot's doing.
	const int32_t commits = fHost->fCommits;
	fGlass->HandleCommand("cmd_chroma_key_snapshot");
	ASSERT_EQ(fKeyer.fRequest.AsInt32(kRukValue, 0), qoseChromaKeyGlass::kRequestSnapshot);
	ArgbFrame frame(8, 2, 0xFF102030);
	Answer(frame.words.data(), 8, 2, 32, 'ARGB');
	const roChromaKeyParams after = Stored();
	EXPECT_EQ(after.keyCb, before.keyCb);
	EXPECT_EQ(after.keyCr, before.keyCr);
	EXPECT_EQ(after.modificationCounter, before.modificationCounter);
	EXPECT_EQ(fHost->fCommits, commits);
	EXPECT_TRUE(std::filesystem::exists(fFolder / "TolvRawImage_0.ppm"));
}

TEST_F(qoseChromaKeyGlassTest, WithoutTheKeyAssetThePanelSaysSo)
{
	// Done before Open, so the panel finds no key asset from the start.
	fManager->RemoveAsset(fManager->FindByUniqueId("chroma key"));
	Open();
	EXPECT_FALSE(fWindow->View("chroma_key_gui_holder")->IsVisible(false));
	EXPECT_TRUE(fWindow->View("gpu_no_chroma_key")->IsVisible(false));
	// False means the command was not taken at all.
	EXPECT_FALSE(fGlass->HandleCommand("cmd_chroma_key_active"));
}

// Raw frame files, written by the panel's writer into a folder of the
// test's own.
class qoseRawFrameTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		fFolder = std::filesystem::path(::testing::TempDir()) / ("qose_raw_" + std::to_string(getpid()));
		std::filesystem::remove_all(fFolder);
		std::filesystem::create_directories(fFolder);
		// Created with the one reference that TearDown releases.
		fHolder = new roChromaKeyFrameHolder;
	}
	void TearDown() override
	{
		fHolder->Release();
		std::filesystem::remove_all(fFolder);
	}
	// Empty when the writer returns anything but 1.
	std::string Write()
	{
		std::string path;
		return qoseChromaKeyGlass::WriteRawFrame(*fHolder, fFolder.string(), &path) == 1 ? path : "";
	}
	std::string Name(const std::string& path) { return std::filesystem::path(path).filename().string(); }
	static int Run(const std::string& command) { return std::system(command.c_str()); }

	std::filesystem::path fFolder;
	roChromaKeyFrameHolder* fHolder = nullptr;
};

TEST_F(qoseRawFrameTest, TakenNamesAndLinksAreSkippedAndNeverWrittenThrough)
{
	std::vector<uint32_t> pixels(16, 0xFF102030);
	fill(fHolder, pixels.data(), 8, 2, 32, 'ARGB');
	// Number 0 is taken by a file and number 1 by a link, so the first free name is 2. The sizes
	// checked below, 4 bytes for "kept" and 6 for "victim", would change if either were written
	// to.
	std::ofstream(fFolder / "TolvRawImage_0.ppm") << "kept";
	const std::filesystem::path victim = fFolder / "victim";
	std::ofstream(victim) << "victim";
	std::filesystem::create_symlink(victim, fFolder / "TolvRawImage_1.ppm");

	const std::string path = Write();
	EXPECT_EQ(Name(path), "TolvRawImage_2.ppm");
	EXPECT_EQ(std::filesystem::file_size(victim), 6u) << "the link was not followed";
	EXPECT_EQ(std::filesystem::file_size(fFolder / "TolvRawImage_0.ppm"), 4u);
	struct stat info {};
	ASSERT_EQ(stat(path.c_str(), &info), 0);
	// Readable and writable by the owner alone.
	EXPECT_EQ(info.st_mode & 0777, 0600u);
	const std::string header = "P6\n#.\n8 2\n255\n";
	// The header is 14 bytes; 8 x 2 pixels at 3 bytes each add 48, as alpha is not written, for 62
	// in all.
	EXPECT_EQ(std::filesystem::file_size(path), header.size() + 48);
	EXPECT_EQ(Run("ffprobe -v error -show_entries stream=width,height -of csv=p=0 '" + path + "' | grep -qx '8,2'"),
		0);
	EXPECT_EQ(Name(Write()), "TolvRawImage_3.ppm");
}

TEST_F(qoseRawFrameTest, AUyvyFrameIsAFullFieldOrderedFileThatDecodes)
{
	// A word covers two pixels, so 360 words make a row of 720 pixels and 1440 bytes.
	std::vector<uint32_t> words(360 * 480, 0x80108010);
	fill(fHolder, words.data(), 720, 480, 1440, '4:22');
	const std::string path = Write();
	ASSERT_EQ(Name(path), "TolvRawImage_0.yuv");
	// 1440 x 486: the 480 rows given are filled up with 6 more to a full field-ordered frame.
	EXPECT_EQ(std::filesystem::file_size(path), 699840u);
	EXPECT_EQ(Run("ffmpeg -v error -f rawvideo -pix_fmt uyvy422 -s 720x486 -i '" + path + "' -f null -"), 0);
}

TEST_F(qoseRawFrameTest, FramesTheHolderCannotHoldAreRefused)
{
	struct Case {
		const char* what;
		int32_t width, height, bytesPerRow, copied;
		uint32_t encoding;
	};
	// Each case breaks one rule. Eight 'ARGB' pixels need 32 bytes a row, not 28; 720 pixels of
	// 4:2:2 need 1440, not 1436; four rows of 32 need 128 bytes where 64 were copied; and the last
	// has no pixels at all.
	const Case cases[] = {
		{ "short ARGB rows", 8, 2, 28, 56, 'ARGB' },
		{ "short 4:2:2 rows", 720, 2, 1436, 2872, '4:22' },
		{ "more rows than copied", 8, 4, 32, 64, 'ARGB' },
		{ "no pixels", 8, 2, 32, 0, 'ARGB' },
	};
	for (const Case& c : cases) {
		std::vector<uint8_t> bytes(size_t(c.copied), 0x40);
		// A fresh holder per case, filled by hand: fill() copies exactly bytesPerRow x height
		// bytes and so could not make the last two cases.
		roChromaKeyFrameHolder* holder = new roChromaKeyFrameHolder;
		if (c.copied > 0)
			holder->pixels.SetAndCopyData(bytes.data(), uint32_t(c.copied), 0);
		holder->width = c.width;
		holder->height = c.height;
		holder->bytesPerRow = c.bytesPerRow;
		holder->encoding = c.encoding;
		EXPECT_EQ(qoseChromaKeyGlass::WriteRawFrame(*holder, fFolder.string(), nullptr), 0) << c.what;
		holder->Release();
	}
	// Refusal comes before a file is created, so not even an empty one is left.
	EXPECT_TRUE(std::filesystem::is_empty(fFolder));
}

}  // namespace
