/*
 * Makes whole recordings through the plug-in's write streams and has ffprobe and ffmpeg judge the
 * finished files. The track records built here go to CreateStreams, a ticker then feeds bars and
 * tone into the two streams, and the tests inspect what is left at the path. The order counts: the
 * streams exist before the ticker, the ticker starts before the output opens, and the statistics
 * are read after the finish. The later tests need no ticker: they check that unsupported tracks,
 * unreachable paths and existing files are refused with the right code.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "ffConsumerTicker.h"
#include "ffMovieTables.h"
#include "ffTestSupport.h"
#include "moErrors.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

constexpr int32_t kRecordingWidth = 1280;
constexpr int32_t kRecordingHeight = 720;
constexpr int kRecordingFps = 30;
// At 30 pictures a second this makes 300, both the default number of ticks and the picture count
// the finished file must show.
constexpr int kSeconds = 10;
constexpr int kRecordingRate = 44100;
// Units per second; a picture lasts 600 / 30 = 20 of them, a whole number, so no stamp is rounded.
constexpr int64_t kRecordingTimescale = 600;

struct CodecPair {
	const char* video;       // 'mcon' of the video track
	const char* audio;       // 'mcon' of the audio track
	const char* videoCodec;  // what ffprobe calls them
	const char* audioCodec;
};

// The order matters: the tests take the first entry by its index, as the pair that gets hint
// tracks and as the H.264 pair whose profile is varied.
const CodecPair kPairs[] = {
	{"H.264", "MPEG-4 Audio", "h264", "aac"},
	{"MPEG-4 Video", "None", "mpeg4", "pcm_s16le"},
};

// profile: the video track's 'mpro', none when 0.
zRecord* recording_track_record(uint32_t type, const char* codec, int32_t profile = 0)
{
	// Returned as a bare pointer that nothing here deletes; the callers hand it to a parent record
	// with AddChild.
	auto* track = new moMediaRecord(type);
	track->SetBool(kMoEnabled, true);
	track->SetCString(kMoCodecName, codec);
	if (type == kMoTypeVideo) {
		track->SetInt32(kMoWidth, kRecordingWidth);
		track->SetInt32(kMoHeight, kRecordingHeight);
		track->SetFloat(kMoFPS, float(kRecordingFps));
		track->SetInt64(kMoTimescale, kRecordingTimescale);
		// A profile of 0 leaves the key out altogether, so the recording gets the plug-in's own
		// choice, which the profile test expects to be Main.
		if (profile != 0)
			track->SetInt32(kMoProfile, profile);
	} else {
		track->SetInt32(kMoSampleRate, kRecordingRate);
		track->SetInt32(kMoChannels, 2);
	}
	return track;
}

// hinted: the file gets hint tracks for streaming servers. The program's
// bars and tone reach the streams through the engine's consumers, for
// ticks frames.
void record(const CodecPair& pair, const std::string& path, bool hinted, int32_t profile = 0,
	int ticks = kSeconds * kRecordingFps)
{
	// A failed ASSERT leaves only this function, not the test that called it, so callers must
	// check HasFatalFailure before they look at the file.
	xRef<moMovie> movie;
	ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
	zRecord tracks;
	// Video goes in before audio, and the probes rely on it: they look for the pictures in
	// streams.0 and the sound in streams.1.
	tracks.AddChild(recording_track_record(kMoTypeVideo, pair.video, profile));
	tracks.AddChild(recording_track_record(kMoTypeAudio, pair.audio));
	ASSERT_EQ(movie->CreateStreams(tracks), 0);
	xRef<moStream> video;
	xRef<moStream> audio;
	ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeVideo, video.Out()), 0);
	ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeAudio, audio.Out()), 0);
	ffConsumerTicker ticker(video.Get(), audio.Get(), kRecordingFps, kRecordingRate);
	ASSERT_EQ(ticker.Start(), 0);
	// The ticker and the stream must agree on the layout of the pictures, whichever codec the
	// track is encoded with; the sound is likewise 16-bit for both codecs.
	EXPECT_EQ(ticker.VideoColourSpace(), uint32_t('2vuy'));
	EXPECT_EQ(video->CurrentFormat()->AsUInt32(kMoColourSpace, 0), uint32_t('2vuy'));
	EXPECT_EQ(audio->CurrentFormat()->AsInt32(kMoBitsPerSample, 0), 16);

	zRecord destination;
	// Both accessors below write into this one record, so the file settings and the annotations
	// travel together as a single child of the destination.
	auto* output = new zRecord;
	moOutputAccessor accessor(*output);
	accessor.SetOutputType(kMoOutputDiskFile);
	accessor.SetOutputEnabled(true);
	accessor.SetURL(path.c_str());
	accessor.SetHintFile(hinted);
	moOutputAnnotations annotations(*output);
	annotations.SetTitle("Test title");
	annotations.SetAuthor("Test author");
	annotations.SetCopyright("Test copyright");
	annotations.SetInfo("Test info");
	destination.AddChild(output);
	zRecord result;
	ASSERT_EQ(movie->BeginWritingFromDestination(destination, nullptr, result), 0);
	EXPECT_TRUE(movie->IsOutputActive(kMoOutputDiskFile));

	for (int i = 0; i < ticks; i++)
		ASSERT_EQ(ticker.Tick(), 0) << "tick " << i;
	ticker.Stop();
	// The statistics count what the encoder has done: all of it, once finished.
	EXPECT_EQ(movie->FinishWriting(), 0);
	mo_perf_stats written;
	ASSERT_EQ(video->GetLastStatistics(written), 0);
	// Each tick must have given exactly one picture: 300 for the default length, 30 for the
	// one-second profile recordings.
	EXPECT_EQ(written.samples_written, ticks);
	mo_output_statistics sent;
	ASSERT_EQ(audio->GetOutputStatistics(sent), 0);
	EXPECT_GT(sent.bytes_sent, 0);
	EXPECT_NE(sent.flags & kMoStatisticsHasBitRate, 0u);
	EXPECT_GT(sent.bit_rate, 0);
	// Whether to reconnect depends on the error code: the first of these asks for it, the second
	// does not.
	EXPECT_TRUE(video->OutputDoesAutoReconnectOnError(-21));
	EXPECT_FALSE(video->OutputDoesAutoReconnectOnError(-1102));
	// Starts at -1 so that a call which succeeds without filling it in cannot pass for the
	// expected 0.
	int32_t inFlight = -1;
	EXPECT_EQ(video->GetInFlightWriteBufferCount(&inFlight, nullptr), 0);
	EXPECT_EQ(inFlight, 0);
}

// Whether every packet's time stamp of the stream grows.
bool stamps_grow(const std::string& path, const char* stream)
{
	std::string text;
	if (!ffRun(std::string("ffprobe -v error -select_streams ") + stream +
			" -show_entries packet=dts -of csv=p=0 '" + path + "'", &text))
		return false;
	std::istringstream lines(text);
	// Far below any stamp expected here, so the first packet passes even when its stamp is
	// negative, as an encoder's delay can make it.
	long long last = -1000000000LL;
	long long value = 0;
	while (lines >> value) {
		// Equal stamps fail just as falling ones do: 0, 20, 20 answers false at the third packet.
		if (value <= last)
			return false;
		last = value;
	}
	return true;
}

// The hint tracks of a hinted recording send what the hint tracks of
// ffmpeg's own hinted movie of the same packets, written in one piece,
// send: every packet's bytes from the same sample, offset and length.
// (The ffmpeg program lets sound packets wait 0.7 s to share an RTP packet
// unless told not to; the plug-in's muxer sends each at once.)
void expect_hints_of_one_piece(const std::string& path)
{
	const std::string onePiece = ffTempPath("recording_hinted_by_ffmpeg.mov");
	// Only the first two tracks are mapped, so the recording's own hint tracks stay behind and
	// ffmpeg makes new ones from the same packets, copied without encoding. The edit list is
	// ignored so that it cannot drop or shift packets on the way.
	ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -y -ignore_editlist 1 -i '" + path +
		"' -map 0:0 -map 0:1 -c copy -muxdelay 0 -movflags +rtphint '" + onePiece + "'"));
	ffMovieTables ours;
	ffMovieTables theirs;
	ASSERT_TRUE(ffReadMovieTables(path, &ours));
	ASSERT_TRUE(ffReadMovieTables(onePiece, &theirs));
	// Tracks are paired by their index below, so a differing count has to stop the comparison
	// here.
	ASSERT_EQ(ours.tracks.size(), theirs.tracks.size());
	for (size_t i = 0; i < ours.tracks.size(); i++) {
		if (ours.tracks[i].handler != 'hint')
			continue;
		SCOPED_TRACE("hint track " + std::to_string(i + 1));
		std::vector<ffHintReference> our;
		std::vector<ffHintReference> their;
		ASSERT_TRUE(ffReadHintReferences(path, ours.tracks[i], &our));
		ASSERT_TRUE(ffReadHintReferences(onePiece, theirs.tracks[i], &their));
		// Two empty lists would compare as equal and prove nothing.
		ASSERT_FALSE(their.empty());
		EXPECT_EQ(our.size(), their.size()) << ours.tracks[i].sizes.size() << " hint samples, not " << theirs.tracks[i].sizes.size();
		size_t wrong = 0;
		// The size check above does not stop the test, so the loop keeps to the length both lists
		// have.
		for (size_t r = 0; r < std::min(our.size(), their.size()); r++) {
			if (our[r] == their[r])
				continue;
			// Only the first mismatch is spelled out; one shifted sample can make all later
			// constructors differ, and the total below covers those.
			if (wrong++ == 0)
				ADD_FAILURE() << "constructor " << r << " names sample " << our[r].sample << " at " << our[r].offset
							  << ", not " << their[r].sample << " at " << their[r].offset;
		}
		EXPECT_EQ(wrong, 0u) << "constructors naming another sample or offset";
	}
}

// Puts each codec pair through a full-length recording, then checks its streams, tags, box layout,
// seeking and decoding in turn.
TEST(ffRecording, TenSecondsPlayToTheEndForEveryCodecPair)
{
	ffLoadPlugins();
	for (const CodecPair& pair : kPairs) {
		SCOPED_TRACE(pair.video);
		const std::string path = ffTempPath(std::string("recording_") + pair.videoCodec + ".mov");
		// Only the first pair is hinted, so both the hinted and the plain way of finishing a file
		// are covered.
		const bool hinted = &pair == &kPairs[0];
		record(pair, path, hinted);
		if (HasFatalFailure())
			return;
		const auto probe = ffProbe(path);
		// A third stream must be there exactly when hints were asked for; a plain recording has
		// just its video and audio.
		EXPECT_EQ(probe.count("streams.2.codec_type") != 0, hinted);
		if (hinted) {
			EXPECT_EQ(probe.at("streams.2.codec_tag_string"), "rtp ");
			expect_hints_of_one_piece(path);
		}
		EXPECT_EQ(probe.at("streams.0.codec_name"), pair.videoCodec);
		EXPECT_EQ(probe.at("streams.1.codec_name"), pair.audioCodec);
		EXPECT_EQ(probe.at("streams.0.width"), std::to_string(kRecordingWidth));
		EXPECT_EQ(probe.at("streams.0.height"), std::to_string(kRecordingHeight));
		EXPECT_EQ(probe.at("streams.0.r_frame_rate"), "30/1");
		EXPECT_EQ(probe.at("streams.0.nb_frames"), std::to_string(kSeconds * kRecordingFps));
		// One picture's length, about 33 ms, is the leeway. An AAC packet holds 1024 samples,
		// about 23 ms at 44100 Hz, so sound that ends on a whole packet still fits.
		EXPECT_NEAR(std::atof(probe.at("streams.0.duration").c_str()), kSeconds, 1.0 / kRecordingFps);
		EXPECT_NEAR(std::atof(probe.at("streams.1.duration").c_str()), kSeconds, 1.0 / kRecordingFps);
		EXPECT_TRUE(stamps_grow(path, "v:0"));
		EXPECT_TRUE(stamps_grow(path, "a:0"));
		std::string tags;
		ASSERT_TRUE(ffRun("ffprobe -v error -show_entries format_tags -of default=nw=1 '" + path + "'", &tags));
		EXPECT_NE(tags.find("title=Test title"), std::string::npos) << tags;
		EXPECT_NE(tags.find("Test author"), std::string::npos) << tags;
		EXPECT_NE(tags.find("copyright=Test copyright"), std::string::npos) << tags;
		EXPECT_NE(tags.find("Test info"), std::string::npos) << tags;
		// Finished, the recording is a plain movie, its index after the
		// media, with none of its fragments' boxes left; and it seeks.
		// A hinted one is written in one piece (see ffWriteSink.cpp).
		const std::vector<std::string> boxes = ffBoxTypes(path);
		// Taking at most as many boxes as there are keeps the iterator from moving before the
		// beginning when a broken file has fewer than two.
		EXPECT_EQ(std::vector<std::string>(boxes.end() - std::min<ptrdiff_t>(2, ptrdiff_t(boxes.size())), boxes.end()),
			(std::vector<std::string>{"mdat", "moov"}));
		EXPECT_EQ(boxes.size(), hinted ? 4u : 3u) << "fragments left";
		const std::vector<std::string> index = ffBoxTypes(path, "moov");
		// An mvex box in the index announces fragments, so a finished movie must have none.
		EXPECT_EQ(std::count(index.begin(), index.end(), "mvex"), 0);
		std::string lastSeconds;
		// framemd5 prints one line for each picture after header lines that start with #, and grep
		// counts the others. Seeking to 7 s of 10 must leave 3 * 30 = 90 pictures.
		ASSERT_TRUE(ffRun("ffmpeg -nostdin -v error -ss 7 -i '" + path + "' -map 0:v:0 -f framemd5 - | grep -vc '^#'",
			&lastSeconds));
		EXPECT_EQ(std::atoi(lastSeconds.c_str()), 3 * kRecordingFps);
		std::string errors;
		// The decoder's messages are sent into the text, so a file that decodes with complaints
		// fails even if ffmpeg exits with success.
		EXPECT_TRUE(ffRun("ffmpeg -nostdin -v error -i '" + path + "' -f null - 2>&1", &errors));
		EXPECT_EQ(errors, "");
		ffFrameRun run;
		ASSERT_TRUE(ffReadFrameRun(path, &run));
		EXPECT_EQ(run.frames, kSeconds * kRecordingFps);
		EXPECT_EQ(run.repeated, 0) << "pictures repeated";
		EXPECT_EQ(run.gaps, 0) << "pictures dropped";
	}
}

// The H.264 profile as a stored number (66 Baseline, 77 Main) or as the
// settings editor's four-character code.
TEST(ffRecording, H264ProfileFromEitherForm)
{
	ffLoadPlugins();
	const struct {
		int32_t profile;
		const char* probed;
	} cases[] = {
		{66, "Constrained Baseline"}, {'base', "Constrained Baseline"}, {77, "Main"}, {'main', "Main"}, {0, "Main"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.profile);
		const std::string path = ffTempPath("profile_" + std::to_string(c.profile) + ".mov");
		// One second without hints is enough here, as the test reads only the profile. The number
		// in the file name keeps the five cases apart.
		record(kPairs[0], path, false, c.profile, kRecordingFps);
		if (HasFatalFailure())
			return;
		EXPECT_EQ(ffProbe(path).at("streams.0.profile"), c.probed);
	}
}

TEST(ffRecording, OutputSupportAndRefusedTracks)
{
	ffLoadPlugins();
	zRecord file;
	moOutputAccessor(file).SetOutputType(kMoOutputDiskFile);
	EXPECT_TRUE(moFiles::IsOutputSupported("QuickTime", file));
	// The same record was supported a moment ago with no tracks, so this codec alone must turn the
	// answer.
	file.AddChild(recording_track_record(kMoTypeVideo, "Sorenson Video 3"));
	EXPECT_FALSE(moFiles::IsOutputSupported("QuickTime", file));

	xRef<moMovie> movie;
	ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
	zRecord tracks;
	zRecord* odd = recording_track_record(kMoTypeVideo, "H.264");
	// All other settings match the tracks recorded above at 1280, so the refusal can only come
	// from the width, and it comes before any output is opened.
	odd->SetInt32(kMoWidth, 1281);
	tracks.AddChild(odd);
	EXPECT_EQ(movie->CreateStreams(tracks), moerr_bad_size);
}

TEST(ffRecording, AFileThatCannotBeMadeAnswersItsCodeAndLeavesNothing)
{
	ffLoadPlugins();
	xRef<moMovie> movie;
	ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
	zRecord tracks;
	tracks.AddChild(recording_track_record(kMoTypeAudio, "None"));
	ASSERT_EQ(movie->CreateStreams(tracks), 0);
	zRecord output;
	moOutputAccessor accessor(output);
	accessor.SetOutputType(kMoOutputDiskFile);
	accessor.SetOutputEnabled(true);
	// The test does not make this folder, so the file cannot be created.
	const std::string path = ffTempPath("no_such_folder/recording.mov");
	accessor.SetURL(path.c_str());
	zRecord result;
	EXPECT_EQ(movie->UpdateOutput(accessor, nullptr, result, kMoOutputAdd), -1001);
	EXPECT_FALSE(movie->IsOutputActive(kMoOutputDiskFile));

	// The same movie is tried with a second kind of output, to show that the failed file did not
	// change how it answers. Its only track is uncompressed sound.
	zRecord server;
	moOutputAccessor serverOutput(server);
	serverOutput.SetOutputType(kMoOutputNetworkStream);
	serverOutput.SetStreamingTransport(kMoTransportBuiltInServer);
	serverOutput.SetOutputEnabled(true);
	// The built-in server carries compressed tracks only.
	EXPECT_EQ(movie->UpdateOutput(serverOutput, nullptr, result, kMoOutputAdd), -1002);
	EXPECT_FALSE(movie->IsOutputActive(kMoOutputNetworkStream));
}

// A recording never truncates a file it finds at its path: the start
// fails with -1001 and the file keeps its bytes, unless the operator chose
// to replace it; then the new movie takes its place.
TEST(ffRecording, AnExistingFileIsReplacedOnlyWhenTheOutputSaysSo)
{
	ffLoadPlugins();
	const std::string path = ffTempPath("existing.mov");
	const std::vector<uint8_t> before = {'k', 'e', 'e', 'p'};
	for (bool replace : {false, true}) {
		SCOPED_TRACE(replace ? "replace" : "keep");
		// Written anew on each pass, so both start from the same four bytes.
		ffWriteFile(path, before);
		xRef<moMovie> movie;
		ASSERT_EQ(moFiles::CreateMovieWithName(movie.Out(), "QuickTime"), 0);
		zRecord tracks;
		tracks.AddChild(recording_track_record(kMoTypeAudio, "None"));
		ASSERT_EQ(movie->CreateStreams(tracks), 0);
		zRecord output;
		moOutputAccessor accessor(output);
		accessor.SetOutputType(kMoOutputDiskFile);
		accessor.SetOutputEnabled(true);
		accessor.SetURL(path.c_str());
		accessor.SetReplacesFile(replace);
		zRecord result;
		EXPECT_EQ(movie->UpdateOutput(accessor, nullptr, result, kMoOutputAdd), replace ? 0 : -1001);
		EXPECT_EQ(movie->IsOutputActive(kMoOutputDiskFile), replace);
		// The finish must succeed in both passes, also where the only output was refused and
		// nothing is being written.
		EXPECT_EQ(movie->FinishWriting(), 0);
		// Compared after the finish: the kept file must still hold the four bytes, the replaced
		// one must not.
		EXPECT_EQ(ffReadFile(path) == before, !replace);
	}
	std::remove(path.c_str());
}

}  // namespace
