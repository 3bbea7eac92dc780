/*
 * Checks the two things a summary derives from settings: the estimated bit rate of a preset and
 * the text that names a destination. The rate test encodes handmade AAC parameters as hexadecimal,
 * puts them in an audio track and then damages them step by step. The destination tests fill a
 * fresh record through moOutputAccessor for each case and compare both the returned code and the
 * text.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "mgDestination.h"
#include "mgErrors.h"
#include "mgHex.h"
#include "mgQTUtils.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// Appends the most significant byte first, so 12 becomes 00 00 00 0C. The shift has to be signed,
// since the loop ends when it reaches -8.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int shift = 24; shift >= 0; shift -= 8)
		out.push_back(uint8_t(value >> shift));
}

// The 107-byte MPEG-4 audio parameters of a stereo track at 44100 Hz and
// 128 kbit/s, field by field.
std::vector<uint8_t> aac_parameters()
{
	// Each atom starts with a size that counts its own eight bytes of size and type. The sizes 12,
	// 12, 51, 12, 12 and 8 add up to 107.
	std::vector<uint8_t> list;
	put32(list, 12), put32(list, 'frma'), put32(list, 'mp4a');
	put32(list, 12), put32(list, 'mp4a'), put32(list, 0);
	put32(list, 51), put32(list, 'esds'), put32(list, 0);                 // version and flags
	// Descriptor lengths hold seven bits a byte, with 0x80 meaning that more follow. The final
	// 0x22 is 34, the bytes from the ID to the end of the esds atom.
	list.insert(list.end(), {0x03, 0x80, 0x80, 0x80, 0x22, 0x00, 0x00, 0x00});  // ES descriptor, ID, flags
	list.insert(list.end(), {0x04, 0x80, 0x80, 0x80, 0x14, 0x40, 0x15, 0x00, 0x18, 0x00});
	put32(list, 128000);  // byte 54: the maximum bit rate
	put32(list, 128000);  // the average bit rate
	// 0x12 0x10 reads in bits as 00010 (2, AAC LC), 0100 (index 4, 44100 Hz) and 0010 (two
	// channels).
	list.insert(list.end(), {0x05, 0x80, 0x80, 0x80, 0x02, 0x12, 0x10});  // AAC LC, index 4, stereo
	list.insert(list.end(), {0x06, 0x80, 0x80, 0x80, 0x01, 0x02});
	put32(list, 12), put32(list, 'srcq'), put32(list, 0x60000000);
	put32(list, 12), put32(list, 'acbf'), put32(list, 0);
	// An atom of size 8 and type 0 closes the list.
	put32(list, 8), put32(list, 0);
	return list;
}

zRecord* summary_add_track(zRecord& preset, uint32_t type, bool enabled)
{
	auto* track = new zRecord;
	track->SetUInt32(kMoType, type);
	track->SetBool(kMoEnabled, enabled);
	preset.AddChild(track);
	return track;
}

TEST(mgSummary, TheBitRateAddsTheVideoLimitAndTheAudioMaximum)
{
	const std::vector<uint8_t> parameters = aac_parameters();
	ASSERT_EQ(parameters.size(), 107u);
	const std::string hex = mgEncodeHex(parameters.data(), parameters.size());
	zRecord preset;
	zRecord* video = summary_add_track(preset, kMoTypeVideo, true);
	video->SetBool("qt_ldr_enabled", true);
	// The limit is in thousands of bits: 300 gives 300000, and the audio maximum of 128000 brings
	// the sum to 428000.
	video->SetInt32("qt_limitdr", 300);
	zRecord* audio = summary_add_track(preset, kMoTypeAudio, true);
	audio->SetCString(kMoCodecName, "MPEG-4 Audio");
	audio->SetCString("qt_specific", hex.c_str());
	int32_t rate = -1;
	ASSERT_EQ(mgQTUtils::GetEstimatedBitRate(preset, &rate), 0);
	EXPECT_EQ(rate, 428000);

	// A later disabled track is passed over; an odd digit more is dropped.
	summary_add_track(preset, kMoTypeVideo, false)->SetBool("qt_ldr_enabled", false);
	audio->SetCString("qt_specific", (hex + "f").c_str());
	ASSERT_EQ(mgQTUtils::GetEstimatedBitRate(preset, &rate), 0);
	EXPECT_EQ(rate, 428000);

	// Parameters with a broken digit are none at all.
	std::string broken = hex;
	// Digit 120 lies in byte 60, beyond the maximum rate in bytes 54 to 57 (digits 108 to 115).
	// The audio share still disappears, because one bad digit voids the whole string, and only the
	// video's 300000 remains.
	broken[120] = 'x';
	audio->SetCString("qt_specific", broken.c_str());
	ASSERT_EQ(mgQTUtils::GetEstimatedBitRate(preset, &rate), 0);
	EXPECT_EQ(rate, 300000);
	EXPECT_EQ(mgQTUtils::GetEstimatedBitRate(preset, nullptr), zerr_bad_argument);
}

TEST(mgSummary, DestinationsBySortOfOutput)
{
	struct DestinationCase {
		const char* what;
		int32_t type;
		int32_t transport;
		const char* url;
		const char* location;
		const char* video;
		const char* audio;
		int32_t result;
		const char* summary;
	};
	const DestinationCase kCases[] = {
		{"file", kMoOutputDiskFile, 0, "/movies/a.mov", "", "", "", 0, "/movies/a.mov"},
		{"announce", kMoOutputNetworkStream, kMoTransportAnnounce, "host", "live", "", "", 0, "rtsp://host/live.sdp"},
		{"announce, .sdp given", kMoOutputNetworkStream, kMoTransportAnnounceTCP, "host", "live.sdp", "", "", 0,
			"rtsp://host/live.sdp"},
		{"announce, .sdp in the host", kMoOutputNetworkStream, kMoTransportAnnounce, "a.sdp.host", "live", "", "", 0,
			"rtsp://a.sdp.host/live"},
		{"announce, no location", kMoOutputNetworkStream, kMoTransportAnnounce, "host", "", "", "", 0, "rtsp://host/"},
		{"announce to a whole RTMP address", kMoOutputNetworkStream, kMoTransportAnnounce, "rtmp://127.0.0.1/live",
			"studio.sdp", "", "", 0, "rtmp://127.0.0.1/live/studio.sdp"},
		{"announce to a whole RTSP address", kMoOutputNetworkStream, kMoTransportAnnounceTCP, "rtsp://host:8554",
			"live", "", "", 0, "rtsp://host:8554/live.sdp"},
		{"unicast", kMoOutputNetworkStream, kMoTransportUnicast, "10.0.0.2", "", "", "", 0, "unicast://10.0.0.2"},
		{"multicast video", kMoOutputNetworkStream, kMoTransportMulticast, "", "", "239.1.1.1", "239.1.1.2", 0,
			"multicast://239.1.1.1"},
		{"multicast audio", kMoOutputNetworkStream, kMoTransportMulticast, "", "", "", "239.1.1.2", 0,
			"multicast://239.1.1.2"},
		{"multicast, no addresses", kMoOutputNetworkStream, kMoTransportMulticast, "", "", "", "", 0, "multicast://"},
		{"unknown transport", kMoOutputNetworkStream, 5, "host", "", "", "", mgerr_no_transport_summary,
			"Unknown transport"},
		{"type 3", 3, 0, "host", "", "", "", mgerr_not_an_output, "unchanged"},
	};
	for (const DestinationCase& c : kCases) {
		SCOPED_TRACE(c.what);
		zRecord record;
		moOutputAccessor output(record);
		output.SetOutputType(c.type);
		output.SetStreamingTransport(c.transport);
		output.SetURL(c.url);
		output.SetLocationOnServer(c.location);
		output.SetMulticastVideoAddress(c.video);
		output.SetMulticastAudioAddress(c.audio);
		// The preset text tells the two failures apart: an unknown transport still writes a
		// message, while a type that is no output leaves the text alone.
		zString text("unchanged");
		EXPECT_EQ(mgQTUtils::GenerateDestinationSummaryString(output, text), c.result);
		EXPECT_STREQ(text.String(), c.summary);
	}
}

// The built-in server is shown where players find it: the port it
// listens on and the path it serves the publish point at.
TEST(mgSummary, TheBuiltInServerIsShownWithItsPortAndServedPath)
{
	// Leading slashes go, and an extension such as .mov is replaced by .sdp, not followed by it.
	const struct {
		const char* location;
		const char* summary;
	} kCases[] = {
		{"studio", "rtsp://127.0.0.1:7070/studio.sdp"},
		{"studio.sdp", "rtsp://127.0.0.1:7070/studio.sdp"},
		{"//studio.sdp", "rtsp://127.0.0.1:7070/studio.sdp"},
		{"show.mov", "rtsp://127.0.0.1:7070/show.sdp"},
	};
	setenv(kMgInterfaceSetting, "lo", 1);
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.location);
		zRecord record;
		moOutputAccessor output(record);
		output.SetOutputType(kMoOutputNetworkStream);
		output.SetStreamingTransport(kMoTransportBuiltInServer);
		output.SetLocationOnServer(c.location);
		zString text;
		EXPECT_EQ(mgQTUtils::GenerateDestinationSummaryString(output, text), 0);
		EXPECT_STREQ(text.String(), c.summary);
	}
	// The environment belongs to the whole process, so the setting is removed before other tests
	// run. The loop uses only EXPECT checks, so a failed comparison does not skip this line.
	unsetenv(kMgInterfaceSetting);
}

}  // namespace
