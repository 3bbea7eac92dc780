/*
 * Turns a device's control values into a hexadecimal text and back. Reading queries the controls,
 * packs each id and value into bytes behind a tag, and writes the digits. Applying runs the other
 * way: the text is decoded in full, matched against the controls the device reports, and only then
 * set. Both directions share the tag, record size and record limit, so a change to one side must
 * be matched in the other.
 */
#include "wiVideoSettings.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "wiVideoDevice.h"

namespace {

constexpr char kTag[] = "wvs1";
// Four characters, leaving out the terminating zero of kTag.
constexpr size_t kTagBytes = 4;
constexpr size_t kRecordBytes = 8;

struct Setting {
	uint32_t id;
	int32_t value;
};

void put_word(uint32_t word, std::vector<uint8_t>* bytes)
{
	// Lowest byte first, whatever the host's byte order: 0x00980900 goes out as 00 09 98 00.
	for (int32_t shift = 0; shift < 32; shift += 8)
		bytes->push_back(uint8_t(word >> shift));
}

uint32_t get_word(const uint8_t* bytes)
{
	return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16
		| uint32_t(bytes[3]) << 24;
}

int32_t hex_digit(char c)
{
	if (c >= '0' && c <= '9')
		return c - '0';
	if (c >= 'a' && c <= 'f')
		return c - 'a' + 10;
	if (c >= 'A' && c <= 'F')
		return c - 'A' + 10;
	return -1;
}

// The records of a text, or false when it is not one of ours or is
// malformed in any way.
bool decode(const char* text, std::vector<Setting>* out)
{
	constexpr size_t kMaxDigits = 2 * (kTagBytes + kRecordBytes * kWiVideoSettingsMaxRecords);
	// The limit is 2 * (4 + 8 * 256) = 4104 digits; looking one past it detects a longer text
	// without scanning the rest.
	const size_t digits = strnlen(text, kMaxDigits + 1);
	if (digits > kMaxDigits || digits % 2 != 0)
		return false;
	std::vector<uint8_t> bytes;
	for (size_t i = 0; i < digits; i += 2) {
		const int32_t high = hex_digit(text[i]);
		const int32_t low = hex_digit(text[i + 1]);
		if (high < 0 || low < 0)
			return false;
		bytes.push_back(uint8_t(high << 4 | low));
	}
	if (bytes.size() < kTagBytes || std::memcmp(bytes.data(), kTag, kTagBytes) != 0
		|| (bytes.size() - kTagBytes) % kRecordBytes != 0)
		return false;
	for (size_t at = kTagBytes; at < bytes.size(); at += kRecordBytes) {
		const Setting setting{get_word(&bytes[at]), int32_t(get_word(&bytes[at + 4]))};
		// Relies on out coming in empty, since anything already in it would count as an earlier
		// record.
		for (const Setting& earlier : *out) {
			if (earlier.id == setting.id)
				return false;
		}
		out->push_back(setting);
	}
	return true;
}

}  // namespace

int32_t wiReadVideoSettings(wiVideoDevice* device, std::string* outText)
{
	if (!device || !outText)
		return -22;
	std::vector<wiVideoControl> controls;
	if (device->QueryControls(&controls) != 0)
		return -1;
	// decode refuses more records than this, so the surplus is dropped to keep the text decodable.
	if (controls.size() > size_t(kWiVideoSettingsMaxRecords))
		controls.resize(kWiVideoSettingsMaxRecords);
	std::vector<uint8_t> bytes(kTag, kTag + kTagBytes);
	for (const wiVideoControl& control : controls) {
		int32_t value = 0;
		if (device->GetControl(control.id, &value) != 0)
			return -1;
		put_word(control.id, &bytes);
		put_word(uint32_t(value), &bytes);
	}
	static constexpr char kDigits[] = "0123456789abcdef";
	outText->clear();
	for (uint8_t byte : bytes) {
		outText->push_back(kDigits[byte >> 4]);
		outText->push_back(kDigits[byte & 15]);
	}
	return 0;
}

int32_t wiApplyVideoSettings(wiVideoDevice* device, const char* text)
{
	if (!device || !text)
		return -22;
	std::vector<Setting> settings;
	std::vector<wiVideoControl> controls;
	if (!decode(text, &settings) || device->QueryControls(&controls) != 0)
		return -1;
	// Every record is checked before the first is set, so a text that
	// does not fit this device leaves it as it was.
	for (Setting& setting : settings) {
		auto control = std::find_if(controls.begin(), controls.end(),
			[&](const wiVideoControl& each) { return each.id == setting.id; });
		if (control == controls.end())
			return -1;
		// std::clamp needs an upper bound no lower than the lower one; a control reporting a
		// maximum below its minimum gets the minimum.
		setting.value = std::clamp(setting.value, control->minimum,
			std::max(control->minimum, control->maximum));
	}
	for (const Setting& setting : settings) {
		if (device->SetControl(setting.id, setting.value) != 0)
			return -1;
	}
	return 0;
}
