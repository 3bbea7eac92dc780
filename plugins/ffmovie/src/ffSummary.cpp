/*
 * Works out two things to show: a bit rate estimated from a preset's tracks, and one line of text
 * that names an output. The estimate counts a missing setting as zero and still succeeds. The
 * summary returns an error for an output it has no text for.
 */
#include "ffSummary.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zSocket.h"
#include "zString.h"

namespace {

constexpr int32_t kErrNoTransportSummary = -3100;
constexpr int32_t kErrNotAnOutput = -3101;
constexpr size_t kMaxRateOffset = 54;

// Two hexadecimal digits per byte; empty when the text is not that.
std::vector<uint8_t> decode_hex(const char* text)
{
	std::vector<uint8_t> bytes;
	const size_t length = std::strlen(text);
	if (length % 2 != 0)
		return {};
	for (size_t i = 0; i < length; i += 2) {
		unsigned value = 0;
		if (std::sscanf(text + i, "%2x", &value) != 1)
			return {};
		bytes.push_back(uint8_t(value));
	}
	return bytes;
}

std::string rtsp_address(const char* host, const char* location)
{
	std::string address = std::string("rtsp://") + host + "/" + location;
	if (location[0] != '\0' && address.find(".sdp") == std::string::npos)
		address += ".sdp";
	return address;
}

}  // namespace

int32_t ffEstimatedBitRate(const zRecord& preset, int32_t* bitsPerSecond)
{
	if (bitsPerSecond == nullptr)
		return zerr_bad_argument;
	const zRecord* video = nullptr;
	const zRecord* audio = nullptr;
	for (int32_t i = 0; i < preset.ChildCount(); i++) {
		const zRecord* track = preset.Child(uint32_t(i));
		if (track == nullptr || !track->AsBool(kMoEnabled, false))
			continue;
		// A later enabled track replaces an earlier one of its kind, so at most one video and one
		// audio track count.
		if (track->AsUInt32(kMoType, 0) == kMoTypeVideo)
			video = track;
		else if (track->AsUInt32(kMoType, 0) == kMoTypeAudio)
			audio = track;
	}
	// Summed in 64 bits because the audio rate alone can fill 32; the result is capped at
	// INT32_MAX.
	int64_t rate = 0;
	if (video != nullptr && video->AsBool("qt_ldr_enabled", false))
		rate += int64_t(video->AsInt32("qt_limitdr", 0)) * 1000;
	if (audio != nullptr && std::strcmp(audio->AsCString(kMoCodecName, ""), "MPEG-4 Audio") == 0) {
		const std::vector<uint8_t> parameters = decode_hex(audio->AsCString("qt_specific", ""));
		// Either length also keeps the four bytes read, 54 to 57, inside the block. Bytes 00 01 F4
		// 00 there add 128000.
		if (parameters.size() == 107 || parameters.size() == 95) {
			const uint8_t* at = parameters.data() + kMaxRateOffset;
			rate += int64_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
		}
	}
	*bitsPerSecond = int32_t(std::min<int64_t>(rate, INT32_MAX));
	return 0;
}

int32_t ffDestinationSummary(const moOutputAccessor& output, zString& text)
{
	const char* url = output.URL() != nullptr ? output.URL() : "";
	if (output.OutputType() == kMoOutputDiskFile) {
		text = url;
		return 0;
	}
	if (output.OutputType() != kMoOutputNetworkStream)
		return kErrNotAnOutput;
	const char* location = output.LocationOnServer() != nullptr ? output.LocationOnServer() : "";
	switch (output.StreamingTransport()) {
	case kMoTransportAnnounce:
	case kMoTransportAnnounceTCP:
		text = rtsp_address(url, location).c_str();
		return 0;
	case kMoTransportUnicast:
		text = (std::string("unicast://") + url).c_str();
		return 0;
	case kMoTransportMulticast: {
		const char* video = output.MulticastVideoAddress() != nullptr ? output.MulticastVideoAddress() : "";
		const char* audio = output.MulticastAudioAddress() != nullptr ? output.MulticastAudioAddress() : "";
		// The audio address stands in only when there is no video address.
		text = (std::string("multicast://") + (video[0] != '\0' ? video : audio)).c_str();
		return 0;
	}
	case kMoTransportBuiltInServer: {
		zString local;
		zSocket::GetLocalIPAddress(nullptr, local);
		text = rtsp_address(local.String(), location).c_str();
		return 0;
	}
	// The text is set although the call fails, so the caller still has something to show.
	default:
		text = "Unknown transport";
		return kErrNoTransportSummary;
	}
}
