/*
 * Estimates the bit rate of a preset and describes an output's destination as one line of text.
 * The estimate adds what the enabled video and audio tracks state about themselves. The summary
 * chooses its form by output type and then by streaming transport, and RTSP announces share their
 * address building with get_rtsp_url. Null texts from the output are read as empty.
 */
#include "mgQTUtils.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "mgDestination.h"
#include "mgErrors.h"
#include "mgHex.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"

namespace {

constexpr size_t kMaxRateOffset = 54;  // in the MPEG-4 audio parameters

const char* or_empty(const char* text)
{
	return text != nullptr ? text : "";
}

// A server given as a whole address ("rtmp://host/app", "rtsp://host:554")
// keeps its own scheme: the movie writer publishes to it as given.
std::string rtsp_address(const char* host, const char* location)
{
	const char* scheme = std::strstr(host, "://") != nullptr ? "" : "rtsp://";
	std::string address = std::string(scheme) + host + "/" + location;
	if (location[0] != '\0' && address.find(".sdp") == std::string::npos)
		address += ".sdp";
	return address;
}

}  // namespace

// Succeeds with 0 bits per second when no track states a rate, so 0 means "no estimate". A 1500
// kbit/s video limit with 128000 bit/s audio gives 1628000.
int32_t mgQTUtils::GetEstimatedBitRate(const zRecord& preset, int32_t* bitsPerSecond)
{
	if (bitsPerSecond == nullptr)
		return zerr_bad_argument;
	const zRecord* video = nullptr;
	const zRecord* audio = nullptr;
	for (int32_t i = 0; i < preset.ChildCount(); i++) {
		const zRecord* track = preset.Child(uint32_t(i));
		// Disabled tracks do not count, and of several enabled tracks of one type only the last
		// does.
		if (track == nullptr || !track->AsBool(kMoEnabled, false))
			continue;
		if (track->AsUInt32(kMoType, 0) == kMoTypeVideo)
			video = track;
		else if (track->AsUInt32(kMoType, 0) == kMoTypeAudio)
			audio = track;
	}
	int64_t rate = 0;
	// The limit is in kbit/s and counts only while it is switched on. The sum is kept in 64 bits
	// so that large values cannot overflow before the clamp.
	if (video != nullptr && video->AsBool("qt_ldr_enabled", false))
		rate += int64_t(video->AsInt32("qt_limitdr", 0)) * 1000;
	if (audio != nullptr && std::strcmp(audio->AsCString(kMoCodecName, ""), "MPEG-4 Audio") == 0) {
		std::vector<uint8_t> parameters;
		// Only lists of these two lengths are read; both reach past the four bytes at offset 54,
		// which hold the rate with the highest byte first.
		if (mgDecodeHex(audio->AsCString("qt_specific", ""), &parameters) &&
			(parameters.size() == 107 || parameters.size() == 95)) {
			const uint8_t* at = parameters.data() + kMaxRateOffset;
			rate += int64_t(uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | at[3]);
		}
	}
	*bitsPerSecond = int32_t(std::clamp<int64_t>(rate, 0, INT32_MAX));
	return 0;
}

void mgQTUtils::get_rtsp_url(const moOutputAccessor& output, zString& out)
{
	out = rtsp_address(or_empty(output.URL()), or_empty(output.LocationOnServer())).c_str();
}

// An output that is neither a file nor a network stream fails and leaves text alone. An unknown
// transport also fails, but sets text to something that can be shown.
int32_t mgQTUtils::GenerateDestinationSummaryString(const moOutputAccessor& output, zString& text)
{
	const char* url = or_empty(output.URL());
	if (output.OutputType() == kMoOutputDiskFile) {
		text = url;
		return 0;
	}
	if (output.OutputType() != kMoOutputNetworkStream)
		return mgerr_not_an_output;
	const char* location = or_empty(output.LocationOnServer());
	switch (output.StreamingTransport()) {
	case kMoTransportAnnounce:
	case kMoTransportAnnounceTCP:
		get_rtsp_url(output, text);
		return 0;
	case kMoTransportUnicast:
		text = (std::string("unicast://") + url).c_str();
		return 0;
	case kMoTransportMulticast: {
		const char* video = or_empty(output.MulticastVideoAddress());
		const char* audio = or_empty(output.MulticastAudioAddress());
		// The video address stands for the whole destination; the audio address is used only when
		// there is none.
		text = (std::string("multicast://") + (video[0] != '\0' ? video : audio)).c_str();
		return 0;
	}
	case kMoTransportBuiltInServer: {
		zString local;
		mgLocalIPAddress(local);
		text = mgBuiltInServerURL(local.String(), location);
		return 0;
	}
	default:
		text = "Unknown transport";
		return mgerr_no_transport_summary;
	}
}
