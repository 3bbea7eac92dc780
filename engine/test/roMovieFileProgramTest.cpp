#include <gtest/gtest.h>

extern "C" {
#include <libswscale/swscale.h>
}

#include <cstring>
#include <string>
#include <vector>

#include "moClock.h"
#include "roMold.h"
#include "roMovieFileRenderer.h"
#include "roOGLOutputView.h"
#include "roOGLTestSupport.h"
#include "roRenderProgram.h"
#include "roRendererCache.h"
#include "roResources.h"
#include "roSourceTestSupport.h"
#include "roTheater.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

constexpr int64_t kMovieSecond = 1000000;
constexpr int32_t kMovieFileProgramWidth = 160;
constexpr int32_t kMovieFileProgramHeight = 120;

// ffmpeg's 4:2:2 picture at a time (what the movie source reads) in BGRA
// by libswscale's accurate path, each pair's chroma for both its pixels:
// the reference the OpenGL frames' own conversion is held to.
std::vector<uint8_t> ffmpeg_bgra(const std::string& path, double seconds)
{
	std::vector<uint8_t> uyvy = roTestFFmpegFrame(path, seconds, "uyvy422");
	if (uyvy.size() != size_t(kMovieFileProgramWidth) * kMovieFileProgramHeight * 2)
		return {};
	// libswscale reads and writes whole vector steps past the last row:
	// both pictures have 64 bytes to spare.
	uyvy.resize(uyvy.size() + 64);
	std::vector<uint8_t> bgra(size_t(kMovieFileProgramWidth) * kMovieFileProgramHeight * 4 + 64);
	SwsContext* context = sws_getContext(kMovieFileProgramWidth, kMovieFileProgramHeight, AV_PIX_FMT_UYVY422, kMovieFileProgramWidth, kMovieFileProgramHeight, AV_PIX_FMT_BGRA,
		SWS_POINT | SWS_FULL_CHR_H_INT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
	const uint8_t* source[4] = {uyvy.data()};
	const int sourceStride[4] = {kMovieFileProgramWidth * 2};
	uint8_t* destination[4] = {bgra.data()};
	const int destinationStride[4] = {kMovieFileProgramWidth * 4};
	sws_scale(context, source, sourceStride, 0, kMovieFileProgramHeight, destination, destinationStride);
	sws_freeContext(context);
	bgra.resize(size_t(kMovieFileProgramWidth) * kMovieFileProgramHeight * 4);
	return bgra;
}

class MovieCache : public roRendererCache {
public:
	int32_t FindForMediaType(int32_t sourceID, roRenderer** outRenderer, uint32_t) override
	{
		return Find(sourceID, outRenderer) ? 0 : -1;
	}
};

class roMovieFileProgramTest : public OGLFixture {
protected:
	void SetUp() override
	{
		OGLFixture::SetUp();
		roResources::SetFolder(zTestPath("Z_ENGINE_RESOURCES"));
		roTestLoadMoviePlugins();
		ASSERT_EQ(zGLContext::ClearCurrent(), 0);
	}
};

// A movie shown on the main scene, played by a render program into a
// hostless output view of its size, gives ffmpeg's pictures at the same
// times (the copy renderer puts the frame's first row at the bottom).
TEST_F(roMovieFileProgramTest, MoviePlayedIntoAHostlessViewMatchesFFmpeg)
{
	const std::string path = roTestLosslessMovie();
	xRef<roXIFactoryMold> mold(roMovieFileMold_New());
	zRecord source;
	source.SetCString("type", "file");
	source.SetCString("url", path.c_str());
	zList<roRenderer*> renderers;
	bool handled = false;
	ASSERT_EQ(mold->CreateRenderer(&source, &renderers, fGroup, nullptr, nullptr, &handled, nullptr), 0);
	ASSERT_EQ(renderers.Count(), 1u);

	MovieCache cache;
	cache.Add(renderers.ItemAt(0), 101, 0, false);
	roTheater theater(0, kMovieSecond);
	theater.LockWrite();
	const int32_t shown = theater.AddEvent(roTheater::kTypeSource, theater.GetMainSceneID(), nullptr, 101, 0, 0);
	// Played from the start, looping over the clip's four seconds.
	theater.SetEventAction(shown, 0, 4 * kMovieSecond, 2);
	theater.UnlockWrite();

	moMediaRecord format = OGLFormat(kMovieFileProgramWidth, kMovieFileProgramHeight, 'rgba');
	roMediaBuffer* made = nullptr;
	ASSERT_EQ(fGroup->CreateOutputDevice(nullptr, &format, 0, &made), 0);
	xRef<roMediaBuffer> view(made);
	{
		roRenderProgram program(fGroup, view.Get(), &theater, &cache, 7, 0);
		for (double seconds : {0.48, 2.0, 1.0, 3.2}) {
			SCOPED_TRACE(seconds);
			mo_time_rec tick;
			tick.media_time = int64_t(seconds * kMovieSecond);
			tick.system_time = tick.media_time;
			program.SetRenderParams(tick);
			ASSERT_EQ(program.Build(0, 0), 0);
			ASSERT_EQ(program.Execute(), 0);
			view->Flush();

			std::vector<uint8_t> picture(size_t(kMovieFileProgramWidth) * kMovieFileProgramHeight * 4);
			int32_t bytes = 0;
			ASSERT_EQ(view->ReadOutput(picture.data(), int32_t(picture.size()), &bytes), 0);
			const std::vector<uint8_t> expected = ffmpeg_bgra(path, seconds);
			ASSERT_EQ(expected.size(), picture.size());
			int32_t worst = 0;
			for (int32_t y = 0; y < kMovieFileProgramHeight; y++) {
				const uint8_t* ours = picture.data() + size_t(kMovieFileProgramHeight - 1 - y) * kMovieFileProgramWidth * 4;
				const uint8_t* theirs = expected.data() + size_t(y) * kMovieFileProgramWidth * 4;
				for (int32_t i = 0; i < kMovieFileProgramWidth * 4; i++) {
					if (i % 4 != 3)
						worst = std::max(worst, std::abs(int32_t(ours[i]) - int32_t(theirs[i])));
				}
			}
			EXPECT_LE(worst, 2);
		}
	}
	cache.Clear();
}

}  // namespace
