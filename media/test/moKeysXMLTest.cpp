/*
 * Checks that media and output settings survive being written as XML and parsed again. A preset
 * record gets a video track, an audio track and an output as children, round_trip sends it through
 * text, and the result is compared variable by variable. Because parsing accepts registered names
 * only, a key missing from the registry shows up here as a failure. A new media or output key
 * needs a line in the test to be covered.
 */
#include <gtest/gtest.h>

#include <string>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "zBuffer.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// Writes the record as XML and reads it back, taking only names that are
// registered, as documents and presets from outside are read.
std::string round_trip(const zRecord& record, zRecord& back)
{
	zBuffer buffer;
	EXPECT_EQ(zXML::RecordToBuffer(&buffer, &record, zXML::kOptAttributes, false, false), 0);
	// The length is passed explicitly, so the text does not depend on a terminating zero in the
	// buffer.
	const std::string text(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
	EXPECT_EQ(zXML::ParseBuffer(zXML::kOptAttributes | zXML::kOptKnownNamesOnly, &back,
		text.data(), int32_t(text.size())), 0);
	// Returned so that the caller can search the XML and print it when a check fails.
	return text;
}

TEST(moKeys, MediaAndOutputKeysRoundTripThroughXML)
{
	zRecord preset("preset");
	moMediaRecord* video = new moMediaRecord(kMoTypeVideo);
	video->SetCString(kVarXMLTag, "track");
	video->SetBool(kMoCompressed, true);
	video->SetInt32(kMoTimescale, 600);
	video->SetInt32(kMoDuration, 1200);
	video->SetInt32(kMoTime, 30);
	video->SetInt32(kMoQuality, 512);
	video->SetInt32(kMoWidth, 640);
	video->SetInt32(kMoHeight, 480);
	video->SetInt32(kMoBytesPerRow, 1280);
	video->SetInt32(kMoColourSpace, int32_t('2vuy'));
	// 29.5 is exact in binary, so the trip through decimal text brings in no rounding.
	video->SetFloat(kMoFPS, 29.5f);
	video->SetRect(kMoDisplayRect, zRect(0, 0, 640, 480));
	video->SetInt32(kMoTargetBitRate, 800000);
	video->SetInt32(kMoLimitBitRate, 1000000);
	video->SetInt32(kMoProfile, 3);
	video->SetInt32(kMoVideoTracks, 1);
	video->SetInt32(kMoAudioTracks, 1);
	// A zero is still a stored value: it has to be written and come back as a variable, or the
	// counts below differ.
	video->SetInt32(kMoStillImageTracks, 0);
	video->SetCString(kMoCodecName, "h264");
	video->SetInt32(kMoSequence, 4);
	video->SetInt32(kMoLiveSequence, 5);
	video->SetInt32(kMoKeySequence, 6);
	video->SetBool(kMoEnabled, true);
	preset.AddChild(video);
	moMediaRecord* audio = new moMediaRecord(kMoTypeAudio);
	audio->SetCString(kVarXMLTag, "track");
	audio->SetInt32(kMoSampleRate, 44100);
	audio->SetInt32(kMoChannels, 2);
	audio->SetInt32(kMoBitsPerSample, 16);
	preset.AddChild(audio);

	zRecord* output = new zRecord;
	// The accessor writes straight into the output record. No XML tag is set by hand here, unlike
	// on the tracks.
	moOutputAccessor accessor(*output);
	accessor.SetOutputEnabled(true);
	accessor.SetUsername("user");
	accessor.SetLocationOnServer("/live");
	accessor.SetMilliTimeout(5000);
	accessor.SetStreamingTransport(kMoTransportMulticast);
	accessor.SetURL("rtsp://example.test:8554/live");
	accessor.SetOutputType(kMoOutputNetworkStream);
	accessor.SetOutputBranding("brand");
	accessor.SetStreamingAction(2);
	accessor.SetVideoDataPort(6000);
	accessor.SetAudioDataPort(6002);
	accessor.SetPresetName("Preset");
	accessor.SetWindowsMediaPullPort(8080);
	accessor.SetMaxWMPullConnections(4);
	// False is the opposite of what a missing key reads as, so the check at the end shows that the
	// value itself came through. The TTL of 3 does the same against its default of 15.
	accessor.SetAutoRemovePushConnection(false);
	accessor.SetAutoIncrementFileName(true);
	accessor.SetHintFile(true);
	accessor.SetIndexASFFile(false);
	accessor.SetMulticastVideoAddress("239.0.0.1");
	accessor.SetMulticastAudioAddress("239.0.0.2");
	accessor.SetMulticastTTL(3);
	moOutputAnnotations notes(*output);
	notes.SetTitle("Title");
	notes.SetInfo("Info");
	notes.SetCopyright("Copyright");
	notes.SetAuthor("Author");
	preset.AddChild(output);

	zRecord back;
	const std::string text = round_trip(preset, back);
	// Width and height must come first among the attributes, although the time keys were set
	// before them, so the writer does not simply follow the order of setting.
	EXPECT_NE(text.find("<track mo_width=\"640\" mo_height=\"480\" type="), std::string::npos) << text;
	EXPECT_NE(text.find("output_url=\"rtsp://example.test:8554/live\""), std::string::npos) << text;
	EXPECT_NE(text.find("multicast_ttl=\"3\""), std::string::npos) << text;

	ASSERT_EQ(back.ChildCount(), 3) << text;
	for (int32_t i = 0; i < 3; i++) {
		const zRecord& wrote = *preset.Child(uint32_t(i));
		const zRecord& read = *back.Child(uint32_t(i));
		SCOPED_TRACE(i);
		// Equal counts, together with finding each written ID below, mean that nothing was lost
		// and nothing was added.
		EXPECT_EQ(read.VariableCount(), wrote.VariableCount()) << text;
		for (int32_t v = 0; v < wrote.VariableCount(); v++) {
			const zVarID id = wrote.VariableID(v);
			SCOPED_TRACE(wrote.VariableName(v));
			// Numbers are turned into text in the buffer passed in, so each side needs its own;
			// with a shared one the second text could overwrite the first.
			zVariable::TextBuffer a;
			zVariable::TextBuffer b;
			ASSERT_TRUE(read.ExistsID(id));
			EXPECT_STREQ(read.AsCString(id, "", &b), wrote.AsCString(id, "", &a));
		}
	}
	const moOutputAccessor readOutput(*back.Child(2));
	// No port key was set; 8554 is taken out of the URL that was read back.
	EXPECT_EQ(readOutput.GetRTSPPort(), 8554);
	EXPECT_FALSE(readOutput.GetAutoRemovePushConnection());
	EXPECT_EQ(readOutput.MulticastTTL(), 3);
	const moMediaRecord readVideo(*back.Child(0));
	EXPECT_EQ(readVideo.AsInt32(kMoWidth, 0), 640);
	EXPECT_TRUE(readVideo.AsBool(kMoEnabled, false));
}

}  // namespace
