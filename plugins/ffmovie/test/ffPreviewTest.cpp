#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "ffMarkWriter.h"
#include "ffTestSupport.h"
#include "moEncodedPreview.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xCUnknown.h"
#include "xRef.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr auto kPreviewDeadline = std::chrono::seconds(30);

// An output view's preview as the movie sees it: keeps the announced
// format, the states and the luma of every picture with its time.
class RecordingPreview : public xCObject<moXIEncodedPreviewCallback> {
public:
	explicit RecordingPreview(uint32_t accepted = '2vuy') : fAccepted(accepted) {}

	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kmoXIEncodedPreviewCallback))
			return GetInterface(static_cast<moXIEncodedPreviewCallback*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	int32_t AcceptsFormat(const moMediaRecord& format) override
	{
		return format.AsUInt32(kMoColourSpace, 0) == fAccepted ? 0 : -1;
	}
	int32_t SetState(int32_t state, const moMediaRecord* format) override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fStates.push_back(state);
		if (format != nullptr)
			fFormat.Copy(*format, false, false);
		return 0;
	}
	int32_t Frame(const void* pixels, int32_t length, const moMediaRecord& format, int32_t tagLow, int32_t tagHigh) override
	{
		const int32_t width = format.AsInt32(kMoWidth, 0);
		const int32_t height = format.AsInt32(kMoHeight, 0);
		const int32_t rowBytes = format.AsInt32(kMoBytesPerRow, 0);
		if (int64_t(rowBytes) * height > length || width * 2 > rowBytes)
			return -1;
		std::vector<uint8_t> luma;
		for (int32_t y = 0; y < height; y++) {
			for (int32_t x = 0; x < width; x++)
				luma.push_back(static_cast<const uint8_t*>(pixels)[size_t(y) * size_t(rowBytes) + size_t(x) * 2 + 1]);
		}
		std::lock_guard<std::mutex> hold(fLock);
		fLuma.push_back(std::move(luma));
		fMicros.push_back(int64_t(uint64_t(uint32_t(tagHigh)) << 32 | uint32_t(tagLow)));
		fChanged.notify_all();
		return 0;
	}

	// Until the newest picture shown is of the time.
	bool WaitUntilShown(int64_t micros)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, kPreviewDeadline, [&] { return !fMicros.empty() && fMicros.back() >= micros; });
	}
	std::vector<int32_t> States()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fStates;
	}
	moMediaRecord Format()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fFormat;
	}
	std::vector<std::vector<uint8_t>> Luma()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fLuma;
	}
	std::vector<int64_t> Micros()
	{
		std::lock_guard<std::mutex> hold(fLock);
		return fMicros;
	}

private:
	const uint32_t fAccepted;
	std::mutex fLock;
	std::condition_variable fChanged;
	std::vector<int32_t> fStates;                // guarded by fLock
	moMediaRecord fFormat;                       // guarded by fLock
	std::vector<std::vector<uint8_t>> fLuma;     // guarded by fLock
	std::vector<int64_t> fMicros;                // guarded by fLock
};

int32_t set_preview(moMovie* movie, moXIEncodedPreviewCallback* callback)
{
	moXIEncodedPreviewSource* source = nullptr;
	if (int32_t err = movie->QueryInterface(kmoXIEncodedPreviewSource, reinterpret_cast<void**>(&source)); err != 0)
		return err;
	xRef<moXIEncodedPreviewSource> hold(source);
	return source->SetEncodedPreview(callback);
}

// ffmpeg's decode of the file's pictures, luma only (taken from '2vuy':
// its grey would stretch the video range).
std::vector<std::vector<uint8_t>> decoded_luma(const std::string& path)
{
	std::string bytes;
	ffRun("ffmpeg -nostdin -v error -i '" + path + "' -map 0:v -f rawvideo -pix_fmt uyvy422 -", &bytes);
	const size_t frame = size_t(ffMarkWriter::kWidth) * ffMarkWriter::kHeight * 2;
	std::vector<std::vector<uint8_t>> pictures;
	for (size_t at = 0; at + frame <= bytes.size(); at += frame) {
		std::vector<uint8_t> luma(frame / 2);
		for (size_t i = 0; i < luma.size(); i++)
			luma[i] = uint8_t(bytes[at + 2 * i + 1]);
		pictures.push_back(std::move(luma));
	}
	return pictures;
}

// The tick of the first key frame of the file at or after a tick; -1 when none.
int first_key_from(const std::string& path, int tick)
{
	std::string flags;
	ffRun("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" + path + "'", &flags);
	int index = 0;
	for (size_t at = 0; at < flags.size(); at = flags.find('\n', at) + 1, index++) {
		if (index >= tick && flags[at] == 'K')
			return index;
		if (flags.find('\n', at) == std::string::npos)
			break;
	}
	return -1;
}

int64_t tick_micros(int tick)
{
	return (int64_t(tick) * 1000000 + ffMarkWriter::kFps / 2) / ffMarkWriter::kFps;  // rounded, as the encoder does
}

// The preview of a running recording shows every picture the encoder made,
// as a decoder of the file sees it, from the next key frame on.
TEST(ffPreview, ARunningRecordingShowsWhatItsEncoderMade)
{
	constexpr int kTicks = 60;
	constexpr int kKeyInterval = 20;  // at most: a cut may make one sooner
	constexpr int kBefore = 12;       // the preview joins between key frames
	ffMarkWriter writer("H.264", "MPEG-4 Audio", 0, kKeyInterval);
	ASSERT_TRUE(writer.Ready());
	const std::string path = ffTempPath("previewed.mov");
	zRecord file = ffFileOutputRecord(path);
	zRecord result;
	ASSERT_EQ(writer.Movie()->UpdateOutput(moOutputAccessor(file), nullptr, result, kMoOutputAdd), 0);
	for (int i = 0; i < kBefore; i++)
		ASSERT_EQ(writer.Tick(), 0);

	xRef<RecordingPreview> preview(new RecordingPreview);
	ASSERT_EQ(set_preview(writer.Movie(), preview.Get()), 0);
	EXPECT_EQ(preview->States(), (std::vector<int32_t>{1, 2}));
	const moMediaRecord format = preview->Format();
	EXPECT_EQ(format.AsUInt32(kMoColourSpace, 0), uint32_t('2vuy'));
	EXPECT_EQ(format.AsInt32(kMoWidth, 0), ffMarkWriter::kWidth);
	EXPECT_EQ(format.AsInt32(kMoHeight, 0), ffMarkWriter::kHeight);
	EXPECT_GE(format.AsInt32(kMoBytesPerRow, 0), ffMarkWriter::kWidth * 2);
	// From the tick by which a key frame was made, each picture is shown
	// before the next is written: the preview's queue never overflows.
	for (int i = kBefore; i < kTicks; i++) {
		ASSERT_EQ(writer.Tick(), 0);
		if (i >= kKeyInterval) {
			ASSERT_TRUE(preview->WaitUntilShown(tick_micros(i))) << "tick " << i;
		}
	}
	ASSERT_EQ(set_preview(writer.Movie(), nullptr), 0);
	EXPECT_EQ(preview->States(), (std::vector<int32_t>{1, 2, 3}));
	ASSERT_EQ(writer.Movie()->FinishWriting(), 0);

	const int firstKey = first_key_from(path, kBefore);
	ASSERT_GT(firstKey, kBefore);
	ASSERT_LE(firstKey, kKeyInterval);
	const std::vector<std::vector<uint8_t>> shown = preview->Luma();
	const std::vector<int64_t> micros = preview->Micros();
	const std::vector<std::vector<uint8_t>> decoded = decoded_luma(path);
	ASSERT_EQ(shown.size(), size_t(kTicks - firstKey));
	ASSERT_EQ(decoded.size(), size_t(kTicks));
	for (size_t k = 0; k < shown.size(); k++) {
		const int tick = int(k) + firstKey;
		EXPECT_EQ(micros[k], tick_micros(tick)) << "picture " << k;
		EXPECT_TRUE(shown[k] == decoded[size_t(tick)]) << "picture " << k;
	}
}

TEST(ffPreview, RefusedFormatsAndMoviesWithoutPictures)
{
	ffMarkWriter writer("H.264", "MPEG-4 Audio");
	ASSERT_TRUE(writer.Ready());
	xRef<RecordingPreview> rgbOnly(new RecordingPreview('rgb '));
	EXPECT_EQ(set_preview(writer.Movie(), rgbOnly.Get()), zerr_unsupported_format);
	EXPECT_TRUE(rgbOnly->States().empty());

	xRef<moMovie> sound;
	ASSERT_EQ(moFiles::CreateMovieWithName(sound.Out(), "QuickTime"), 0);
	zRecord tracks;
	auto* audio = new moMediaRecord(kMoTypeAudio);
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "None");
	tracks.AddChild(audio);
	ASSERT_EQ(sound->CreateStreams(tracks), 0);
	xRef<RecordingPreview> preview(new RecordingPreview);
	EXPECT_EQ(set_preview(sound.Get(), preview.Get()), zerr_bad_state);
	EXPECT_TRUE(preview->States().empty());

	// Finishing the movie stops the preview.
	ASSERT_EQ(set_preview(writer.Movie(), preview.Get()), 0);
	ASSERT_EQ(writer.Movie()->FinishWriting(), 0);
	EXPECT_EQ(preview->States(), (std::vector<int32_t>{1, 2, 3}));
}

}  // namespace
