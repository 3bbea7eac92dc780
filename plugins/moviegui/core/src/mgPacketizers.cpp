/*
 * Lists the RTP packetizers each codec can use and looks one up by its code. Both functions read
 * the same constant table, where a codec may have several rows, and fall back to one default entry
 * for a codec that has none.
 */
#include "mgPacketizers.h"

namespace {

struct CodecPacketizers {
	AVCodecID codec;
	mgPacketizer packetizer;
};

const CodecPacketizers kPacketizers[] = {
	{AV_CODEC_ID_H264, {"H.264", kMgPacketizerH264, ""}},
	{AV_CODEC_ID_H264, {"H.264 (single NAL units)", kMgPacketizerH264Single, "h264_mode0"}},
	{AV_CODEC_ID_AAC, {"MPEG-4 Audio (generic)", kMgPacketizerAACGeneric, ""}},
	{AV_CODEC_ID_AAC, {"MPEG-4 Audio (LATM)", kMgPacketizerAACLATM, "latm"}},
	{AV_CODEC_ID_H263, {"H.263", kMgPacketizerH263, ""}},
	{AV_CODEC_ID_MPEG4, {"MPEG-4 Video", kMgPacketizerMPEG4Video, ""}},
};

const mgPacketizer kDefault = {"Default", kMgPacketizerDefault, ""};

}  // namespace

// Keeps the table's order, so H.264 gives the plain packetizer first and the single NAL unit one
// second. The list is never empty.
std::vector<mgPacketizer> mgPacketizersFor(AVCodecID codec)
{
	std::vector<mgPacketizer> found;
	for (const CodecPacketizers& entry : kPacketizers) {
		if (entry.codec == codec)
			found.push_back(entry.packetizer);
	}
	if (found.empty())
		found.push_back(kDefault);
	return found;
}

// The pointer returned leads into constant tables and stays valid for the whole run; the caller
// must not free it. Null means that the codec does not take this code.
const mgPacketizer* mgFindPacketizer(AVCodecID codec, uint32_t code)
{
	for (const CodecPacketizers& entry : kPacketizers) {
		if (entry.codec == codec && entry.packetizer.code == code)
			return &entry.packetizer;
	}
	// The default code is accepted only for a codec without rows of its own: asking for it with
	// AAC gives null.
	bool hasOwn = false;
	for (const CodecPacketizers& entry : kPacketizers)
		hasOwn = hasOwn || entry.codec == codec;
	return !hasOwn && code == kMgPacketizerDefault ? &kDefault : nullptr;
}
