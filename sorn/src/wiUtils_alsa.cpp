/*
 * Builds the list of ALSA capture devices, finds entries in it and reads a device's format. The
 * list holds the hardware devices of each card first, then the configured PCMs whose guid is not
 * there yet. Lookups and format queries build it afresh on each call, so they see the devices
 * present at that moment. Text taken from ALSA passes through ValidUTF8 before it is stored in an
 * entry.
 */
#include "wiUtils.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiCaptureSourceMixer.h"
#include "wiPcmInput.h"
#include "wiSorn.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

// Compares guids, not names, since two devices may show the same name.
bool listed(const std::vector<wiDeviceEntry>& list, const char* guid)
{
	for (const wiDeviceEntry& entry : list) {
		if (entry.guid == guid)
			return true;
	}
	return false;
}

// The capture devices of one card, "card name: device name".
void add_card_devices(int card, std::vector<wiDeviceEntry>* list)
{
	snd_ctl_t* control = nullptr;
	const std::string name = "hw:" + std::to_string(card);
	if (snd_ctl_open(&control, name.c_str(), 0) < 0)
		return;
	snd_ctl_card_info_t* info = nullptr;
	snd_ctl_card_info_alloca(&info);
	snd_pcm_info_t* pcmInfo = nullptr;
	snd_pcm_info_alloca(&pcmInfo);
	if (snd_ctl_card_info(control, info) < 0) {
		snd_ctl_close(control);
		return;
	}
	// -1 asks ALSA for the card's first device; the call sets device back to -1 after the last
	// one, which ends the loop.
	int device = -1;
	while (snd_ctl_pcm_next_device(control, &device) >= 0 && device >= 0) {
		snd_pcm_info_set_device(pcmInfo, unsigned(device));
		snd_pcm_info_set_subdevice(pcmInfo, 0);
		snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_CAPTURE);
		// A device without a capture stream fails here, so playback-only devices are left out.
		if (snd_ctl_pcm_info(control, pcmInfo) < 0)
			continue;
		wiDeviceEntry entry;
		const std::string full = std::string(snd_ctl_card_info_get_name(info)) + ": " +
			snd_pcm_info_get_name(pcmInfo);
		entry.name = wiUtils::ValidUTF8(full.c_str());
		// Uses the card's id rather than its index, which can change when cards come up in another
		// order. Id "PCH" and device 0 give "hw:CARD=PCH,DEV=0".
		entry.guid.sprintf("hw:CARD=%s,DEV=%d", snd_ctl_card_info_get_id(info), device);
		list->push_back(entry);
	}
	snd_ctl_close(control);
}

// Configured PCMs with a hint for input (or for both directions), named by
// the first line of their description.
void add_hinted_pcms(std::vector<wiDeviceEntry>* list)
{
	void** hints = nullptr;
	if (snd_device_name_hint(-1, "pcm", &hints) < 0)
		return;
	for (void** hint = hints; *hint != nullptr; hint++) {
		char* name = snd_device_name_get_hint(*hint, "NAME");
		char* description = snd_device_name_get_hint(*hint, "DESC");
		char* direction = snd_device_name_get_hint(*hint, "IOID");
		// ALSA gives no IOID for a PCM that works in both directions, so null counts as input too.
		if (name != nullptr && (direction == nullptr || std::strcmp(direction, "Input") == 0) &&
			!listed(*list, name)) {
			std::string shown = description != nullptr ? description : name;
			// Without a newline find gives npos, and substr then keeps the whole text.
			shown = shown.substr(0, shown.find('\n'));
			wiDeviceEntry entry;
			entry.name = wiUtils::ValidUTF8(shown.c_str());
			entry.guid = wiUtils::ValidUTF8(name);
			list->push_back(entry);
		}
		// The hint strings are the caller's to free, and free accepts the null ones.
		std::free(name);
		std::free(description);
		std::free(direction);
	}
	snd_device_name_free_hint(hints);
}

// The length of a valid UTF-8 sequence at text, 0 when invalid.
int32_t sequence_length(const unsigned char* text)
{
	// The lead byte fixes the length and gives the top bits; each following byte adds six. E2 82
	// AC starts with 2, becomes 0x82 and ends as 0x20AC, length 3.
	const unsigned char lead = text[0];
	int32_t length = 0;
	uint32_t value = 0;
	if (lead < 0x80)
		return 1;
	if ((lead & 0xE0) == 0xC0) {
		length = 2;
		value = lead & 0x1F;
	} else if ((lead & 0xF0) == 0xE0) {
		length = 3;
		value = lead & 0x0F;
	} else if ((lead & 0xF8) == 0xF0) {
		length = 4;
		value = lead & 0x07;
	} else {
		return 0;
	}
	for (int32_t i = 1; i < length; i++) {
		// The terminating zero is no continuation byte either, so a sequence cut off by the end of
		// the text stops here and nothing past it is read.
		if ((text[i] & 0xC0) != 0x80)
			return 0;
		value = (value << 6) | (text[i] & 0x3F);
	}
	// Indexed by length, the smallest value that needs that many bytes. C0 80 decodes to 0, below
	// 0x80, and is refused as overlong; surrogates and values above 0x10FFFF are refused too.
	const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
	if (value < smallest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
		return 0;
	return length;
}

__attribute__((format(printf, 5, 6))) void trace_alsa_message(const char* file, int line, const char* function,
	int err, const char* format, ...)
{
	char text[512];
	va_list args;
	va_start(args, format);
	// Longer messages are cut to 511 characters and stay terminated.
	std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
	va_end(args);
	zTrace::Default()->TraceNote("ALSA lib %s:%d:(%s) %s%s%s\n", file != nullptr ? file : "?", line,
		function != nullptr ? function : "?", text, err != 0 ? ": " : "", err != 0 ? snd_strerror(err) : "");
}

}  // namespace

void wiUtils::RouteALSAMessagesToTrace()
{
	snd_lib_error_set_handler(&trace_alsa_message);
}

zString wiUtils::ValidUTF8(const char* text)
{
	zString out;
	if (text == nullptr)
		return out;
	const auto* bytes = reinterpret_cast<const unsigned char*>(text);
	while (*bytes != 0) {
		const int32_t length = sequence_length(bytes);
		if (length == 0) {
			// Each bad byte becomes one U+FFFD, and reading resumes at the very next byte, so
			// valid text after it is kept.
			out += "\xEF\xBF\xBD";
			bytes++;
			continue;
		}
		out.AddToEnd(reinterpret_cast<const char*>(bytes), length);
		bytes += length;
	}
	return out;
}

void wiUtils::FillDeviceListFromALSA(std::vector<wiDeviceEntry>* list)
{
	if (list == nullptr)
		return;
	int card = -1;
	while (snd_card_next(&card) >= 0 && card >= 0)
		add_card_devices(card, list);
	// Must follow the cards: listed can then drop a hint that repeats a hardware guid.
	add_hinted_pcms(list);
}

int32_t wiUtils::GetDeviceIDForName(const char* name, const char* uid, zString* outDevice)
{
	if (outDevice == nullptr)
		return zerr_bad_argument;
	std::vector<wiDeviceEntry> list;
	FillDeviceListFromALSA(&list);
	const wiDeviceEntry* byName = nullptr;
	for (const wiDeviceEntry& entry : list) {
		// A matching uid wins at once, even over an earlier name match. Among equal names the last
		// entry is taken, as the loop runs on.
		if (uid != nullptr && *uid != 0 && entry.guid == uid) {
			*outDevice = entry.guid;
			return 0;
		}
		if (name != nullptr && entry.name == name)
			byName = &entry;
	}
	if (byName == nullptr)
		return zerr_failed;
	*outDevice = byName->guid;
	return 0;
}

int32_t wiUtils::FillFormatForStream(const char* device, moMediaRecord* format)
{
	if (device == nullptr || format == nullptr)
		return zerr_bad_argument;
	// Only a listed PCM: ALSA would read any other text as a definition.
	zString listed;
	// With no name given only the guid can match, so an empty device text ends here as well.
	if (GetDeviceIDForName(nullptr, device, &listed) < 0)
		return wierr_no_such_device;
	std::unique_ptr<wiPcmInput> pcm;
	if (wiPcmInput::Open(listed.String(), &pcm) < 0)
		return zerr_failed;
	const wiPcmFormat opened = pcm->Format();
	format->SetInt32(kMoType, int32_t(kMoTypeAudio));
	format->SetInt32(kMoChannels, opened.channels);
	format->SetInt32(kMoBitsPerSample, opened.bits);
	format->SetInt32(kMoSampleRate, opened.rate);
	return 0;
}

int32_t wiUtils::SetDataSourceForDeviceIDByIdx(const char* device, int32_t index)
{
	if (device == nullptr || *device == 0 || index < 0)
		return zerr_failed;
	std::unique_ptr<wiCaptureSourceMixer> mixer = wiCaptureSourceMixer::ForDevice(device);
	if (mixer == nullptr)
		return zerr_failed;
	// An index past the last source selects nothing and still returns 0.
	if (index >= mixer->SourceCount())
		return 0;
	return mixer->SelectSource(index);
}
