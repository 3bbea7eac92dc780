/*
 * Checks the mgQTUtils answers that need no movie file: the format's names and codes, which pixel
 * formats a codec can deliver, what counts as a key frame, and whether a video track lacks a
 * decoder. The pixel format tests run tables of cases through the two overloads of one call, with
 * and without a list given by the caller. The track test builds an FFmpeg format context in memory
 * instead of opening a file.
 */
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "mgErrors.h"
#include "mgQTUtils.h"
#include "zString.h"

namespace {

TEST(mgFormatChecks, TheFormatsNamesAndCodes)
{
	EXPECT_EQ(mgQTUtils::FormatID(), 2);
	EXPECT_STREQ(mgQTUtils::FormatName(), "QuickTime");
	zString extension("none");
	EXPECT_TRUE(mgQTUtils::GetFileExtension(0, extension));
	EXPECT_STREQ(extension.String(), "mov");
	// Set back to a known text, so the refused index can be seen to leave it alone.
	extension = "none";
	EXPECT_FALSE(mgQTUtils::GetFileExtension(1, extension));
	EXPECT_STREQ(extension.String(), "none");
	EXPECT_EQ(mgQTUtils::GetQTVersion(), avformat_version());
	// A full disk has a code of its own. An error without a translation gives back the second
	// argument, the caller's fallback, here -1001.
	EXPECT_EQ(mgQTUtils::TranslateError(AVERROR(ENOSPC), -1001), mgerr_disk_full);
	EXPECT_EQ(mgQTUtils::TranslateError(AVERROR(EIO), -1001), -1001);
}

TEST(mgFormatChecks, PixelFormatsADecoderCanGive)
{
	// Neither yuvs nor 2vuy is in this list: the y420 entry is what makes both of them available
	// below.
	const uint32_t kYUVList[] = {'y420', 'v210'};
	const uint32_t kPlainList[] = {'2vuy', 'b64a'};
	struct FormatCase {
		const char* what;
		uint32_t format;
		const uint32_t* list;
		// The list's length in bytes, not in entries: 8 covers both codes, 4 only the first, and 3
		// not even one.
		size_t bytes;
		// Either a four-character code or a plain number, such as the 40 for grey.
		uint32_t pixels;
		bool supported;
	};
	const FormatCase kCases[] = {
		{"always: jpeg", 'jpeg', nullptr, 0, 'r408', true},
		{"always: SVQ3", 'SVQ3', nullptr, 0, 'r408', true},
		{"png to grey", 'png ', nullptr, 0, 40, true},
		{"png to other", 'png ', nullptr, 0, 'r408', false},
		{"BGRA always", 'avc1', nullptr, 0, 'BGRA', true},
		{"its own format", 'raw ', nullptr, 0, 'raw ', true},
		{"in the list", 'avc1', kPlainList, sizeof kPlainList, 'b64a', true},
		{"past the list's length", 'avc1', kPlainList, 4, 'b64a', false},
		{"a list under one entry", 'avc1', kPlainList, 3, '2vuy', false},
		{"y420 gives yuvs", 'avc1', kYUVList, sizeof kYUVList, 'yuvs', true},
		{"y420 gives 2vuy", 'avc1', kYUVList, sizeof kYUVList, '2vuy', true},
		{"y420 first only", 'avc1', kPlainList, sizeof kPlainList, 'yuvs', false},
	};
	for (const FormatCase& c : kCases) {
		SCOPED_TRACE(c.what);
		EXPECT_EQ(mgQTUtils::CleverIsFormatSupported(c.format, c.list, c.bytes, c.pixels), c.supported);
	}
}

// The decompressor's list is what the reader makes of any decoded picture:
// a codec FFmpeg decodes offers the reader's colour spaces, one it cannot
// decode (or an unknown code) offers nothing.
TEST(mgFormatChecks, TheDecompressorOffersWhatTheReaderMakes)
{
	struct CodecCase {
		uint32_t format;
		uint32_t pixels;
		bool supported;
	};
	const CodecCase kCases[] = {
		{'avc1', '2vuy', true},
		{'avc1', 'yuvs', true},
		{'avc1', 'RGBA', true},
		{'avc1', 'v210', false},  // the reader never hands over 10-bit 4:2:2
		{'hvc1', 'rgba', true},
		{'mp4v', '2vuy', true},
		{'apcn', 'rgb ', true},
		{'mjpa', 'yuvs', true},
		{'png ', 40, true},
		{'png ', 'r408', false},
		{'jpeg', 'r408', true},
		{'SVQ3', 'r408', true},
		{'zzzz', '2vuy', false},  // no decompressor
		{'zzzz', 'BGRA', false},
		{0, '2vuy', false},
	};
	for (const CodecCase& c : kCases) {
		// The bytes are taken as they lie in memory, so on a little-endian machine a failure in
		// 'avc1' is reported as "1cva".
		SCOPED_TRACE(std::string(reinterpret_cast<const char*>(&c.format), 4) + " to " + std::to_string(c.pixels));
		EXPECT_EQ(mgQTUtils::CleverIsFormatSupported(c.format, c.pixels), c.supported);
	}
}

TEST(mgFormatChecks, KeyFramesByPictureTypeElseByPacket)
{
	// A known picture type decides alone, so a P picture is no key frame even in a packet flagged
	// as one. The packet's flag counts only when the type is NONE.
	EXPECT_TRUE(mgQTUtils::IsIFrame(AV_PICTURE_TYPE_I, false));
	EXPECT_FALSE(mgQTUtils::IsIFrame(AV_PICTURE_TYPE_P, true));
	EXPECT_TRUE(mgQTUtils::IsIFrame(AV_PICTURE_TYPE_NONE, true));
	EXPECT_FALSE(mgQTUtils::IsIFrame(AV_PICTURE_TYPE_NONE, false));
}

// A file's streams as a demuxer would describe them.
struct Streams {
	Streams() : context(avformat_alloc_context()) {}
	~Streams() { avformat_free_context(context); }
	void add(AVMediaType type, AVCodecID codec, uint32_t code)
	{
		AVStream* stream = avformat_new_stream(context, nullptr);
		stream->codecpar->codec_type = type;
		stream->codecpar->codec_id = codec;
		// FFmpeg keeps a tag with its first character in the lowest byte, while the literal has it
		// in the highest: 'mp4v' is 0x6D703476 and is stored as 0x7634706D.
		stream->codecpar->codec_tag = __builtin_bswap32(code);
	}
	// Owned here; avformat_free_context frees the added streams along with it.
	AVFormatContext* context;
};

TEST(mgFormatChecks, TheFirstVideoTrackWithoutDecoderTellsItsFamily)
{
	Streams decodable;
	decodable.add(AVMEDIA_TYPE_AUDIO, AV_CODEC_ID_NONE, 'zzzz');  // audio does not count
	decodable.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4, 'mp4v');
	// Starts as true, so the false below proves that the call writes it even when no codec is
	// missing.
	bool known = true;
	EXPECT_FALSE(mgQTUtils::HasMissingVideoCodec(decodable.context, &known));
	EXPECT_FALSE(known);

	Streams divx;
	divx.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_MPEG4, 'mp4v');
	divx.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE, 'DIV3');
	divx.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE, 'zzzz');
	// The decodable first track is passed over. DIV3 is the first one without a decoder and makes
	// the family known; the zzzz after it changes nothing.
	EXPECT_TRUE(mgQTUtils::HasMissingVideoCodec(divx.context, &known));
	EXPECT_TRUE(known);

	Streams other;
	other.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE, 'zzzz');
	other.add(AVMEDIA_TYPE_VIDEO, AV_CODEC_ID_NONE, 'DIVX');  // past the first: not looked at
	EXPECT_TRUE(mgQTUtils::HasMissingVideoCodec(other.context, &known));
	EXPECT_FALSE(known);
}

}  // namespace
