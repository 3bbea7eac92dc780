/*
 * Checks the plug-in's reading side through the public movie interfaces: that its format is
 * registered once, that tracks, descriptions and chapter markers agree with ffprobe, and that
 * files it cannot open give the expected codes and trace output. Most expected values come from
 * running ffprobe on the same fixture, so a fixture can be made anew without editing numbers here;
 * the track counts in kProbeCases are the exception. ASSERT guards the steps whose result is used
 * afterwards, EXPECT the independent checks.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "ffTestSupport.h"
#include "jigManager.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "xRef.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

TEST(ffMovieFormat, StartUpFindsTheFormatNamedQuickTimeAndListsIt)
{
	// The plug-ins have to be loaded before the lookups below, which search what is registered.
	ffLoadPlugins();
	// The start-up check: a plug-in answering "moXIMovieFile" whose format
	// name is exactly "QuickTime".
	xRef<moXIMovieFile> format;
	ASSERT_EQ(moFiles::GetMovieFileInterface("QuickTime", format.Out()), 0);
	EXPECT_STREQ(format->FormatName(), "QuickTime");
	EXPECT_EQ(format->FormatID(), 2u);
	uint32_t id = 0;
	EXPECT_EQ(moFiles::GetFormatID("QuickTime", &id), 0);
	EXPECT_EQ(id, 2u);

	moFormatsIterator* formats = moFiles::CreateFormatIterator();
	// The iterator is a plain pointer, given back with Delete() after the loop rather than held by
	// an xRef.
	ASSERT_NE(formats, nullptr);
	int found = 0;
	for (formats->Init(); !formats->Done(); formats->Next()) {
		moFormatsIterator::mo_format entry{};
		ASSERT_GE(formats->Current(entry), 0);
		if (std::strcmp(entry.format_name, "QuickTime") == 0) {
			found++;
			EXPECT_EQ(entry.format_id, 2u);
			EXPECT_TRUE(entry.listed);
		}
	}
	formats->Delete();
	// Exactly one: a format registered twice would be found by name above just the same, and only
	// this count would show it.
	EXPECT_EQ(found, 1);
}

// What a fixture should hold. Stills are counted among the video tracks as well, so still.png has
// 1 video, 0 audio and 1 still but a TrackCount() of 1.
struct ProbeCase {
	const char* fixture;
	int32_t video;
	int32_t audio;
	int32_t stills;
};

const ProbeCase kProbeCases[] = {
	{"h264.mov", 1, 1, 0},
	{"mpeg4.mp4", 1, 0, 0},
	{"twovideo.mov", 2, 1, 0},
	{"chapters.mov", 1, 0, 0},
	{"still.png", 1, 0, 1},
	{"still.jpg", 1, 0, 1},
	{"tone.wav", 0, 1, 0},
	{"ffv1.mov", 1, 0, 0},
};

// Each track's record against ffprobe's stream of the same order.
void expect_track_matches(moStream& stream, const std::map<std::string, std::string>& probe,
	const std::string& key, bool stillPicture)
{
	// The probe is a flat map from paths such as "streams.0.width" to text, so numbers are turned
	// into strings to compare. A key that is missing makes at() throw, which fails the test.
	const moMediaRecord& format = *stream.CreationFormat();
	const std::string type = probe.at(key + ".codec_type");
	EXPECT_EQ(format.AsUInt32(kMoType, 0), type == "video" ? kMoTypeVideo : kMoTypeAudio);
	const std::string timeBase = probe.at(key + ".time_base");
	// Holds only for time bases with a numerator of 1, such as 1/600.
	EXPECT_EQ(timeBase, "1/" + std::to_string(stream.Timescale()));
	EXPECT_EQ(format.AsInt64(kMoTimescale, 0), stream.Timescale());
	EXPECT_EQ(format.AsInt64(kMoDuration, 0), stream.Duration());
	const bool still = type == "video" && stillPicture;
	// ffprobe may give no duration for a stream. A still must then last one frame; for other
	// tracks only the agreement of record and stream is checked.
	if (probe.contains(key + ".duration_ts")) {
		EXPECT_EQ(std::to_string(stream.Duration()), probe.at(key + ".duration_ts"));
	} else if (still) {
		EXPECT_EQ(stream.Duration(), 1);  // one frame
	}
	// A still picture is the one kind of track that is not marked as a sequence.
	EXPECT_EQ(format.AsBool(kMoSequence, false), !still);
	if (type == "video") {
		EXPECT_EQ(std::to_string(format.AsInt32(kMoWidth, 0)), probe.at(key + ".width"));
		EXPECT_EQ(std::to_string(format.AsInt32(kMoHeight, 0)), probe.at(key + ".height"));
	} else {
		EXPECT_EQ(std::to_string(format.AsInt32(kMoSampleRate, 0)), probe.at(key + ".sample_rate"));
		EXPECT_EQ(std::to_string(format.AsInt32(kMoChannels, 0)), probe.at(key + ".channels"));
	}
}

TEST(ffMovieFormat, TracksAgreeWithFfprobe)
{
	for (const ProbeCase& c : kProbeCases) {
		SCOPED_TRACE(c.fixture);
		const std::string path = ffFixture(c.fixture);
		const auto probe = ffProbe(path);
		xRef<moMovie> movie;
		ASSERT_EQ(ffLoad(path, movie.Out()), 0);
		EXPECT_EQ(movie->FormatID(), 2u);
		EXPECT_EQ(movie->TrackCount(), c.video + c.audio);

		// ffprobe lists the chapter text track of a movie too: only its
		// video and audio streams are tracks.
		int32_t track = 0;
		// Goes on until a stream number is missing from the probe. The track number advances
		// separately, because skipped streams have none.
		for (int i = 0; probe.contains("streams." + std::to_string(i) + ".index"); i++) {
			const std::string key = "streams." + std::to_string(i);
			const std::string type = probe.at(key + ".codec_type");
			if (type != "video" && type != "audio")
				continue;
			SCOPED_TRACE(key);
			xRef<moStream> stream;
			ASSERT_EQ(movie->CreateReadStream(uint32_t(track++), stream.Out()), 0);
			// The ID keeps ffprobe's index, not the track number: with a text stream at index 1,
			// the sound at index 2 would be track 1 with ID 2.
			EXPECT_EQ(std::to_string(stream->ID()), probe.at(key + ".index"));
			expect_track_matches(*stream, probe, key, c.stills > 0);
		}
		// Catches tracks of the movie that ffprobe does not list as video or audio.
		EXPECT_EQ(track, movie->TrackCount());

		zRecord description;
		ASSERT_EQ(movie->Describe(description), 0);
		EXPECT_STREQ(description.AsCString("url", ""), path.c_str());
		EXPECT_EQ(description.AsInt32(kMoVideoTracks, 0), c.video);
		EXPECT_EQ(description.AsInt32(kMoAudioTracks, 0), c.audio);
		EXPECT_EQ(description.AsInt32(kMoStillImageTracks, 0), c.stills);
		// AsInt32 gives 0 for a missing entry too, so this checks separately that the entry is
		// left out when there are no stills.
		EXPECT_EQ(description.ExistsID(kMoStillImageTracks), c.stills > 0);

		zRecord archive;
		ASSERT_EQ(movie->ArchiveTracksToRecord(archive), 0);
		EXPECT_STREQ(archive.AsCString("format_name", ""), "QuickTime");
	}
}

TEST(ffMovieFormat, MarkersAreTheChapters)
{
	const std::string path = ffFixture("chapters.mov");
	const auto probe = ffProbe(path);
	xRef<moMovie> movie;
	ASSERT_EQ(ffLoad(path, movie.Out()), 0);
	xRef<moStream> stream;
	ASSERT_EQ(movie->CreateReadStream(0, stream.Out()), 0);
	xRef<moXIStreamMarkers> markers;
	ASSERT_EQ(stream->QueryInterface(kmoXIStreamMarkers, reinterpret_cast<void**>(markers.Out())), 0);
	// Stops here on another count, since index 2 is used below as the first one past the end.
	ASSERT_EQ(markers->MarkerCount(), 2);
	for (int32_t i = 0; i < markers->MarkerCount(); i++) {
		SCOPED_TRACE(i);
		const std::string key = "chapters." + std::to_string(i);
		// Starting values that no chapter has, so an output left unset cannot pass for a real
		// time.
		int64_t start = -1;
		int64_t end = -1;
		int64_t timescale = -1;
		ASSERT_EQ(markers->GetMarker(i, &start, &end, &timescale), 0);
		EXPECT_EQ(std::to_string(start), probe.at(key + ".start"));
		EXPECT_EQ(std::to_string(end), probe.at(key + ".end"));
		EXPECT_EQ("1/" + std::to_string(timescale), probe.at(key + ".time_base"));
	}
	// All three outputs point at one variable, so a write to whichever of them would show as
	// something other than 7.
	int64_t untouched = 7;
	EXPECT_EQ(markers->GetMarker(2, &untouched, &untouched, &untouched), zerr_bad_argument);
	EXPECT_EQ(untouched, 7);
}

TEST(ffMovieFormat, RefusedFilesAnswerTheirCodes)
{
	// Each case pairs a path with the exact code expected, so a file refused for another reason
	// fails as well.
	struct RefusedCase {
		std::string path;
		int32_t result;
	};
	const RefusedCase cases[] = {
		{ffFixture("notmedia.txt"), moerr_not_this_format},
		{ffFixture("datasonly.txt"), moerr_not_this_format},
		{ffFixture("novideodecoder.mov"), -1007},
		{ffTempPath("missing.mov"), zerr_not_found},
	};
	for (const RefusedCase& c : cases) {
		SCOPED_TRACE(c.path);
		// A made-up pointer that is not null and is never followed: the check below passes only if
		// the failed load clears the output itself.
		moMovie* movie = reinterpret_cast<moMovie*>(1);
		EXPECT_EQ(ffLoad(c.path, &movie), c.result);
		EXPECT_EQ(movie, nullptr);
	}
}

TEST(ffMovieFormat, FfmpegWarningsGoToTheTraceLog)
{
	// The load has to run inside the captured call. Its file is one the plug-in refuses, which
	// gives ffmpeg something to report.
	const std::string trace = ffCaptureTrace([] {
		moMovie* movie = nullptr;
		EXPECT_LT(ffLoad(ffFixture("novideodecoder.mov"), &movie), 0);
	});
	// Looks for the prefix alone, as the wording of the messages is ffmpeg's and may change; the
	// whole trace is printed on failure.
	EXPECT_NE(trace.find("ffmpeg: "), std::string::npos) << trace;
}

}  // namespace
