/*
 * Checks the packetizers offered for each codec: their codes, order and RTP flags, and the lookup
 * by codec and code. A code is found only for a codec that lists it, so the default packetizer
 * answers for PCM but not for H.264.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "mgPacketizers.h"

namespace {

TEST(mgPacketizers, EachCodecListsItsOwnWithTheMuxersDefaultFirst)
{
	struct CodecCase {
		AVCodecID codec;
		std::vector<uint32_t> codes;
		std::vector<std::string> flags;
	};
	const CodecCase kCases[] = {
		{AV_CODEC_ID_H264, {kMgPacketizerH264, kMgPacketizerH264Single}, {"", "h264_mode0"}},
		{AV_CODEC_ID_AAC, {kMgPacketizerAACGeneric, kMgPacketizerAACLATM}, {"", "latm"}},
		{AV_CODEC_ID_H263, {kMgPacketizerH263}, {""}},
		{AV_CODEC_ID_MPEG4, {kMgPacketizerMPEG4Video}, {""}},
		{AV_CODEC_ID_PCM_S16BE, {kMgPacketizerDefault}, {""}},
	};
	for (const CodecCase& c : kCases) {
		SCOPED_TRACE(avcodec_get_name(c.codec));
		std::vector<uint32_t> codes;
		std::vector<std::string> flags;
		for (const mgPacketizer& packetizer : mgPacketizersFor(c.codec)) {
			codes.push_back(packetizer.code);
			// The flags become a std::string here, so an entry without flags has to hold an empty
			// string and not null.
			flags.push_back(packetizer.rtpFlags);
			// Every listed entry has to be found again by its own code. Names are compared as
			// text, so the lookup is free to return another pointer.
			const mgPacketizer* found = mgFindPacketizer(c.codec, packetizer.code);
			ASSERT_NE(found, nullptr);
			EXPECT_STREQ(found->name, packetizer.name);
		}
		EXPECT_EQ(codes, c.codes);
		EXPECT_EQ(flags, c.flags);
	}
}

TEST(mgPacketizers, ACodeOfAnotherCodecIsNotFound)
{
	const mgPacketizer* latm = mgFindPacketizer(AV_CODEC_ID_AAC, kMgPacketizerAACLATM);
	ASSERT_NE(latm, nullptr);
	EXPECT_STREQ(latm->rtpFlags, "latm");
	EXPECT_EQ(mgFindPacketizer(AV_CODEC_ID_H264, kMgPacketizerAACLATM), nullptr);
	EXPECT_EQ(mgFindPacketizer(AV_CODEC_ID_H264, kMgPacketizerDefault), nullptr);
	const mgPacketizer* fallback = mgFindPacketizer(AV_CODEC_ID_PCM_S16BE, kMgPacketizerDefault);
	ASSERT_NE(fallback, nullptr);
	EXPECT_EQ(fallback->code, kMgPacketizerDefault);
}

}  // namespace
