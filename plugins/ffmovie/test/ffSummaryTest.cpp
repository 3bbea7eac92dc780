/*
 * Checks what the QuickTime format reports about outputs and presets before anything is recorded:
 * the destination's text, the total bit rate and the settings line. Each test fetches the format's
 * interface, fills plain records with settings and compares the answers; no file or connection is
 * opened by the tests themselves.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "ffTestSupport.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// The plug-ins are loaded before the lookup, which needs them registered. A failed lookup is only
// noted here, so each test asserts the reference before using it.
xRef<moXIMovieFile> quicktime()
{
	ffLoadPlugins();
	xRef<moXIMovieFile> format;
	EXPECT_EQ(moFiles::GetMovieFileInterface("QuickTime", format.Out()), 0);
	return format;
}

// Hands each key back untranslated, so the expected texts do not depend on a language.
const char* no_localisation(const char* key)
{
	return key;
}

TEST(ffSummary, DestinationsAreSummarised)
{
	xRef<moXIMovieFile> format = quicktime();
	ASSERT_TRUE(format);
	struct DestinationCase {
		int32_t type;
		int32_t transport;
		const char* url;
		const char* location;
		const char* video;
		const char* audio;
		const char* summary;
		int32_t result;
	};
	// An announced location gets .sdp added unless it already ends so: stream becomes stream.sdp,
	// live.sdp stays. Multicast shows the video address, or the audio address when there is no
	// video one. An unknown transport fails yet still gives a text, while an unknown type gives
	// none.
	const DestinationCase cases[] = {
		{kMoOutputDiskFile, 0, "/tmp/show.mov", "", "", "", "/tmp/show.mov", 0},
		{kMoOutputNetworkStream, kMoTransportAnnounce, "server.example:554", "stream", "", "",
			"rtsp://server.example:554/stream.sdp", 0},
		{kMoOutputNetworkStream, kMoTransportAnnounceTCP, "server", "live.sdp", "", "", "rtsp://server/live.sdp", 0},
		{kMoOutputNetworkStream, kMoTransportUnicast, "10.0.0.2", "", "", "", "unicast://10.0.0.2", 0},
		{kMoOutputNetworkStream, kMoTransportMulticast, "", "", "239.1.1.1", "239.1.1.2", "multicast://239.1.1.1", 0},
		{kMoOutputNetworkStream, kMoTransportMulticast, "", "", "", "239.1.1.2", "multicast://239.1.1.2", 0},
		{kMoOutputNetworkStream, kMoTransportMulticast, "", "", "", "", "multicast://", 0},
		{kMoOutputNetworkStream, 9, "x", "", "", "", "Unknown transport", -3100},
		{3, 0, "x", "", "", "", "", -3101},
	};
	for (const DestinationCase& c : cases) {
		SCOPED_TRACE(c.summary);
		zRecord record;
		moOutputAccessor output(record);
		output.SetOutputType(c.type);
		output.SetStreamingTransport(c.transport);
		output.SetURL(c.url);
		output.SetLocationOnServer(c.location);
		output.SetMulticastVideoAddress(c.video);
		output.SetMulticastAudioAddress(c.audio);
		zString text;
		EXPECT_EQ(format->DescribeDestination(output, no_localisation, nullptr, false, text), c.result);
		EXPECT_STREQ(text.String(), c.summary);
	}
}

// The video's limit is in thousands of bits and the audio's maximum in bits: 300 * 1000 + 128000 =
// 428000.
TEST(ffSummary, BitRateAddsTheVideoLimitAndTheAudioMaximum)
{
	xRef<moXIMovieFile> format = quicktime();
	ASSERT_TRUE(format);
	zRecord preset;
	auto* video = new zRecord;
	video->SetInt32(kMoType, int32_t(kMoTypeVideo));
	video->SetBool(kMoEnabled, true);
	video->SetBool("qt_ldr_enabled", true);
	video->SetInt32("qt_limitdr", 300);
	preset.AddChild(video);
	auto* audio = new zRecord;
	audio->SetInt32(kMoType, int32_t(kMoTypeAudio));
	audio->SetBool(kMoEnabled, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetInt32(kMoSampleRate, 44100);
	// The 107-byte parameters with the maximum rate, 128000, at byte 54.
	std::string parameters(107 * 2, '0');
	// Eight hex digits and the terminator. 128000 becomes 0001f400, highest byte first, and at two
	// digits a byte it replaces the characters from 108 on.
	char rate[9];
	std::snprintf(rate, sizeof rate, "%08x", 128000u);
	parameters.replace(54 * 2, 8, rate);
	audio->SetCString("qt_specific", parameters.c_str());
	preset.AddChild(audio);
	int32_t bits = -1;
	EXPECT_EQ(format->GetTotalBitRate(preset, &bits), 0);
	EXPECT_EQ(bits, 428000);
	// A missing place for the result is answered with a code.
	EXPECT_EQ(format->GetTotalBitRate(preset, nullptr), -22);

	zString text;
	// The video child has no width or height, which the line shows as 0 x 0; 44100 is shown as
	// 44.1 kHz.
	EXPECT_EQ(format->DescribeSettings(preset, text, no_localisation), 0);
	EXPECT_STREQ(text.String(), " (0 x 0) 44.1 kHz");  // the library's one-line summary
}

}  // namespace
