/*
 * Tests the catalogue of encoders offered to the editors and the two mgQTUtils lookups that search
 * it. The tests on Installed() depend on the FFmpeg libraries of the machine: they check expected
 * names, codes and flags, and that each listed name leads mgFindEncoder to the same encoder. The
 * lookup tests go through Fake() instead, so they do not need a particular encoder to be
 * installed. A lookup reports its outcome as an error code and hands back the entry or code
 * through a pointer, so the tests check both.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mgCodecCatalogue.h"
#include "mgErrors.h"
#include "mgQTUtils.h"
#include "moMediaKeys.h"
#include "zRecord.h"

namespace {

TEST(mgCodecCatalogue, TheInstalledFFmpegOffersThePresetsEncoders)
{
	const mgCodecCatalogue& catalogue = mgCodecCatalogue::Installed();
	const struct {
		uint32_t kind;
		const char* name;
		uint32_t code;
	} kWanted[] = {
		{kMoTypeVideo, "MPEG-4 Video", 'mp4v'},
		{kMoTypeVideo, "H.264", 'avc1'},
		{kMoTypeAudio, "MPEG-4 Audio", 'mp4a'},
		{kMoTypeAudio, "None", 'sowt'},
	};
	// The ASSERT leaves the whole test when a name is missing. The Find results below are
	// therefore used without a null check, as all three names have passed this loop.
	for (const auto& wanted : kWanted) {
		SCOPED_TRACE(wanted.name);
		const mgCodecEntry* entry = catalogue.Find(wanted.kind, wanted.name);
		ASSERT_NE(entry, nullptr);
		EXPECT_EQ(entry->code, wanted.code);
	}
	const mgCodecEntry* mpeg4 = catalogue.Find(kMoTypeVideo, "MPEG-4 Video");
	// The compress flags are compared whole, so one flag more or less fails the test, while for
	// the depths only the one bit has to be there.
	EXPECT_EQ(mpeg4->compressFlags, kMgCompressTemporal | kMgCompressLimitsRate);
	EXPECT_NE(mpeg4->depthFlags & kMgDepthMillions, 0u);
	EXPECT_FALSE(mpeg4->fixedQuality);
	const mgCodecEntry* aac = catalogue.Find(kMoTypeAudio, "MPEG-4 Audio");
	EXPECT_EQ(aac->audioFlags, kMgAudioStereo | kMgAudio16Bit);
	EXPECT_EQ(aac->sampleRates.size(), 13u);
	EXPECT_NE(std::find(aac->sampleRates.begin(), aac->sampleRates.end(), 44100), aac->sampleRates.end());
	const mgCodecEntry* pcm = catalogue.Find(kMoTypeAudio, "None");
	EXPECT_EQ(pcm->audioFlags & kMgAudio8Bit, 0u);
	EXPECT_NE(pcm->audioFlags & kMgAudio16Bit, 0u);
}

TEST(mgCodecCatalogue, ListsNothingTheWriterCannotOpen)
{
	for (const mgCodecEntry& entry : mgCodecCatalogue::Installed().Entries()) {
		SCOPED_TRACE(entry.name);
		const AVCodec* codec = mgFindEncoder(entry.name.c_str(), entry.kind == kMoTypeVideo);
		ASSERT_NE(codec, nullptr);
		EXPECT_EQ(entry.encoder, codec->name);
		EXPECT_LE(entry.name.size(), 35u);
	}
	EXPECT_EQ(mgFindEncoder("H.264", false), nullptr);  // a video name asked for audio
	EXPECT_EQ(mgFindEncoder("Sorenson Video 3", true), nullptr);
	EXPECT_EQ(&mgCodecCatalogue::Installed(), &mgCodecCatalogue::Installed());  // built once
}

// Editors on several threads share the one catalogue; none replaces or
// frees it under another.
TEST(mgCodecCatalogue, EditorsOnManyThreadsShareOneCatalogue)
{
	constexpr int kThreads = 4;
	std::vector<const mgCodecCatalogue*> seen(kThreads, nullptr);
	// Every thread writes to its own element and the vectors are not resized while threads run, so
	// no lock is needed. The index is captured by value because the loop goes on changing it.
	std::vector<size_t> names(kThreads, 0);
	std::vector<std::thread> threads;
	for (int i = 0; i < kThreads; i++) {
		threads.emplace_back([&seen, &names, i] {
			const mgCodecCatalogue& catalogue = mgCodecCatalogue::Installed();
			seen[size_t(i)] = &catalogue;
			for (const mgCodecEntry& entry : catalogue.Entries())
				names[size_t(i)] += entry.name.size();
		});
	}
	// Joining comes before the results are read, so every write of the threads is finished and
	// visible here.
	for (std::thread& thread : threads)
		thread.join();
	for (int i = 0; i < kThreads; i++) {
		EXPECT_EQ(seen[size_t(i)], &mgCodecCatalogue::Installed());
		EXPECT_EQ(names[size_t(i)], names[0]);
	}
	// Without this check, four threads that all saw an empty catalogue would agree on 0 and pass.
	EXPECT_GT(names[0], 0u);
}

TEST(mgCodecCatalogue, VideoLookupByNameThenByCode)
{
	const mgCodecCatalogue& fake = mgCodecCatalogue::Fake();
	struct LookupCase {
		const char* what;
		const char* name;  // null: no 'mcon'
		uint32_t code;
		int32_t result;
		const char* found;
	};
	// The code is only a second chance after a name that fails: "Gone Codec" with 'mp4v' gives
	// "MPEG-4 Video", but 'avc1' with no name at all is still an error.
	const LookupCase kCases[] = {
		{"by name", "H.264", 0, 0, "H.264"},
		{"name wins over code", "H.264", 'mp4v', 0, "H.264"},
		{"by code", "Gone Codec", 'mp4v', 0, "MPEG-4 Video"},
		{"unknown", "Gone Codec", 0, mgerr_no_codec, nullptr},
		{"an audio name", "MPEG-4 Audio", 0, mgerr_no_codec, nullptr},
		{"no name", nullptr, 'avc1', mgerr_no_codec, nullptr},
	};
	for (const LookupCase& c : kCases) {
		SCOPED_TRACE(c.what);
		zRecord media;
		if (c.name != nullptr)
			media.SetCString(kMoCodecName, c.name);
		if (c.code != 0)
			media.SetUInt32("qt_codec_4cc", c.code);
		const mgCodecEntry* entry = nullptr;
		EXPECT_EQ(mgQTUtils::FindVideoCodecForFormat(&fake, media, &entry), c.result);
		if (c.found == nullptr) {
			EXPECT_EQ(entry, nullptr);
		} else {
			ASSERT_NE(entry, nullptr);
			EXPECT_EQ(entry->name, c.found);
		}
	}
	// The name alone would be found in a catalogue, so the error here comes from the null
	// catalogue, and it has a code of its own.
	zRecord media;
	media.SetCString(kMoCodecName, "H.264");
	const mgCodecEntry* entry = nullptr;
	EXPECT_EQ(mgQTUtils::FindVideoCodecForFormat(nullptr, media, &entry), mgerr_no_codec_list);
}

TEST(mgCodecCatalogue, AudioLookupGivesTheCode)
{
	const mgCodecCatalogue& fake = mgCodecCatalogue::Fake();
	uint32_t code = 0;
	EXPECT_EQ(mgQTUtils::FindAudioCodec(fake, "MPEG-4 Audio", &code), 0);
	EXPECT_EQ(code, uint32_t('mp4a'));
	// 7 is a marker: both failing lookups below must leave it untouched.
	code = 7;
	EXPECT_EQ(mgQTUtils::FindAudioCodec(fake, "H.264", &code), mgerr_no_sound_compressor);
	EXPECT_EQ(mgQTUtils::FindAudioCodec(fake, nullptr, &code), mgerr_no_sound_compressor);
	EXPECT_EQ(code, 7u);
	EXPECT_EQ(fake.Find(kMoTypeAudio, "Eight Bit")->audioFlags, kMgAudio8Bit);
	EXPECT_TRUE(fake.Find(kMoTypeVideo, "Lossless")->fixedQuality);
}

}  // namespace
