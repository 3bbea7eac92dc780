// The shot media control on a real movie: ffmpeg makes it, the movie
// plug-in of the build tree reads it through the engine's movie file
// renderer, and ffprobe judges the length.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bAssetManager.h"
#include "bKeys.h"
#include "bShotAccessors.h"
#include "bShotModel.h"
#include "jigManager.h"
#include "moFiles.h"
#include "qoseMediaControl.h"
#include "roMoldRegistry.h"
#include "roMovieFileRenderer.h"
#include "roTheater.h"
#include "zObserverHandler.h"
#include "zRecord.h"
#include "zTestPaths.h"

namespace {

// Compares the length the media control reports for a channel with the one ffprobe reads from the
// same ten-second file. The shell helper makes and probes the movie, the plug-in loader lets the
// engine open it, and the test then builds a shot, layer and channel around it before asking for
// the duration. Times are in microseconds, the unit the theater is created with.
constexpr int64_t kSecond = 1000000;
// One frame at the movie's 25 frames a second, 40000 units, is the tolerance in either direction.
constexpr int64_t kFrame = kSecond / 25;

// What the command printed; empty when it failed.
std::string control_output_of(const std::string& command)
{
	std::string out;
	FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return out;
	std::array<char, 256> buffer{};
	while (std::fgets(buffer.data(), int(buffer.size()), pipe) != nullptr)
		out += buffer.data();
	// The output is read to its end before closing, so the child can't block on a full pipe. A
	// non-zero exit status discards whatever was printed.
	return pclose(pipe) == 0 ? out : std::string();
}

// The build tree's plug-ins, the movie plug-in among them, as the
// application loads them.
void load_movie_plugin()
{
	// The static initialiser runs once per process, and the manager is never deleted, so the
	// plug-ins stay loaded for later tests.
	static jigManager* manager = [] {
		auto* made = new jigManager;
		EXPECT_EQ(made->LoadFromPath(zTestPath("Z_PLUGINS_DIR")), 0);
		moFiles::LoadAddons(*made);
		return made;
	}();
	(void)manager;
}

TEST(qoseMediaControlMovie, ChannelDurationMatchesFFprobeWithinAFrame)
{
	load_movie_plugin();
	const std::filesystem::path movie =
		std::filesystem::temp_directory_path() / ("qose-ten-seconds-" + std::to_string(getpid()) + ".mov");
	// With errors only logged, a successful ffmpeg prints nothing to standard output; the echo
	// after && makes success show as non-empty text.
	ASSERT_FALSE(control_output_of("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=s=160x120:r=25:d=10 "
						   "-f lavfi -i sine=f=440:r=48000:d=10 -c:v libx264 -c:a aac "
			+ movie.string() + " && echo made")
					 .empty())
		<< "ffmpeg made no movie";
	const std::string probed =
		control_output_of("ffprobe -v error -show_entries format=duration -of csv=p=0 " + movie.string());
	ASSERT_FALSE(probed.empty()) << "ffprobe read nothing";
	// A printed "10.000000" becomes 10000000; stod stops at the trailing newline.
	const int64_t expected = std::llround(std::stod(probed) * kSecond);

	zObserverHandler handler("main");
	roMoldRegistry molds;
	molds.AddMold(roMovieFileMold_New());
	// If no length were written, -1 would miss the expected value by about ten seconds and fail
	// the last check.
	int64_t length = -1;
	{
		// Declaration order matters: the model holds pointers to the assets and the theater, and
		// is destroyed before them.
		bAssetManager assets(&molds, &handler);
		roTheater theater(0, kSecond);
		bShotModel model(&assets, nullptr, &theater);
		zRecord description;
		description.SetCString(kKeyType, "file");
		description.SetCString(kKeyUrl, movie.c_str());
		int32_t asset = 0;
		ASSERT_EQ(assets.AddAsset(description, &asset, nullptr, false), 0);
		bShotAccessor shot;
		ASSERT_EQ(model.NewShot(&shot, false), 0);
		bLayerAccessor layer;
		ASSERT_EQ(shot.FindNormalLayer(&layer, true), 0);
		bChannelAccessor channel;
		ASSERT_EQ(layer.FindChannelA(&channel, true), 0);
		ASSERT_EQ(model.SetChannelSource(asset, &channel, 6), 0);
		// Delivers messages until the handler has none left to give, so work queued by setting the
		// source is done before the length is read.
		while (handler.ObserveOneMessage() == 0) {
		}

		qoseMediaControl control(&model, nullptr, qoseMediaControl::kVideoAndAudio);
		model.LockRead();
		EXPECT_EQ(control.ChannelDuration(&channel, &length), 0);
		model.UnlockRead();
	}
	std::filesystem::remove(movie);
	EXPECT_LE(std::llabs(length - expected), kFrame) << length << " against ffprobe's " << expected;
}

}  // namespace
