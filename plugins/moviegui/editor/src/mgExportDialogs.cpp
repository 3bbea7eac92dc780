/*
 * Runs two dialogs, one for a packetizer and its packet size, the other for the sample rate, bit
 * rate and quality of MPEG-4 audio. Each works on its own copy of the record it is given and hands
 * the choice back through BuildResultRecord. In the audio dialog a menu choice arrives as a
 * command with the value in its text, which goes into fMedia; a new sample rate or bit rate also
 * rebuilds the menus, after which data_to_screen selects the items that match. Static methods give
 * a default bit rate and turn media records into parameter bytes and back.
 */
#include "mgExportDialogs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "clTovar.h"
#include "eMenuRecord.h"
#include "ePatois.h"
#include "eRukVocabulary.h"
#include "mgAACParameters.h"
#include "mgPacketizers.h"
#include "mgPresetRecord.h"
#include "mgViewHelpers.h"
#include "moMediaKeys.h"
#include "zFormat.h"

namespace {

// Valid combinations of the MPEG-4 audio encoder: per sample rate the
// lowest and highest bit rate with the rate it starts at, and per bit rate
// the lowest and highest sample rate. Each ends with a row of 0.
struct Range {
	// In Hz in the sample rate tables and in kbit/s in the bit rate tables; the limits beside it
	// are in the other unit. Searches stop at 0.
	int32_t key;
	int32_t low;
	int32_t high;
	// DefaultBitRate takes this from the sample rate tables.
	int32_t usual;
};

// For example, stereo at 44100 allows 64 to 320 kbit/s and starts at 128.
const Range kSampleRateStereo[] = {{8000, 16, 48, 32}, {11025, 16, 64, 40}, {12000, 24, 64, 40},
	{16000, 24, 96, 48}, {22050, 32, 128, 64}, {24000, 32, 128, 64}, {32000, 48, 192, 96},
	{44100, 64, 320, 128}, {0, 0, 0, 0}};
const Range kSampleRateMono[] = {{8000, 8, 24, 16}, {11025, 8, 32, 20}, {12000, 12, 32, 20},
	{16000, 12, 48, 24}, {22050, 16, 64, 32}, {24000, 16, 64, 32}, {32000, 24, 96, 48}, {44100, 32, 256, 64},
	{0, 0, 0, 0}};
const Range kBitrateStereo[] = {{16, 8000, 11025, 8000}, {20, 8000, 11025, 8000}, {24, 8000, 16000, 8000},
	{28, 8000, 16000, 12000}, {32, 8000, 24000, 12000}, {40, 8000, 24000, 16000}, {48, 8000, 32000, 24000},
	{56, 11025, 32000, 32000}, {64, 11025, 48000, 32000}, {72, 16000, 48000, 32000}, {80, 16000, 48000, 32000},
	{96, 16000, 48000, 44100}, {112, 22050, 48000, 44100}, {128, 22050, 48000, 44100},
	{144, 32000, 48000, 48000}, {160, 32000, 48000, 48000}, {192, 32000, 48000, 48000},
	{224, 44100, 48000, 48000}, {256, 44100, 48000, 48000}, {288, 44100, 48000, 48000},
	{320, 44100, 48000, 48000}, {0, 0, 0, 0}};
const Range kBitrateMono[] = {{8, 8000, 11025, 8000}, {12, 8000, 16000, 8000}, {16, 8000, 24000, 12000},
	{20, 8000, 24000, 16000}, {24, 8000, 32000, 24000}, {28, 11025, 32000, 32000}, {32, 11025, 48000, 32000},
	{40, 16000, 48000, 32000}, {48, 16000, 48000, 48000}, {56, 22050, 48000, 48000}, {64, 22050, 48000, 48000},
	{72, 32000, 48000, 48000}, {80, 32000, 48000, 48000}, {96, 32000, 48000, 48000}, {112, 44100, 48000, 48000},
	{128, 44100, 48000, 48000}, {144, 44100, 48000, 48000}, {160, 44100, 48000, 48000},
	{192, 44100, 48000, 48000}, {224, 44100, 48000, 48000}, {256, 44100, 48000, 48000}, {0, 0, 0, 0}};

// The quality items: their title keys and values.
const struct {
	const char* title;
	int32_t value;
} kQualities[] = {{"mp4a_quality_low", 0x20}, {"mp4a_quality_medium", 0x40}, {"mp4a_quality_high", 0x60},
	{"mp4a_quality_best", 0x7f}};

// Null when the table has no such key. A key of 0 is never found, since that row ends the search.
const Range* find_row(const Range* table, int32_t key)
{
	for (; table->key != 0; table++) {
		if (table->key == key)
			return table;
	}
	return nullptr;
}

// The number after the prefix, in the base; false when there is none or
// more text follows it.
bool number_after(const char* command, const char* prefix, int base, int32_t* out)
{
	// The caller has to check first that the command starts with the prefix, as this steps over it
	// unseen.
	const char* digits = command + std::strlen(prefix);
	// strtol itself would accept a sign or a leading space, so these are refused beforehand.
	if (*digits == '\0' || *digits == '-' || *digits == '+' || *digits == ' ')
		return false;
	char* end = nullptr;
	// strtol reports an overflow through errno but does not clear it on success. The test against
	// INT32_MAX is for platforms where long is wider. In base 16, "7f" gives 127, while "12x" in
	// base 10 is refused for the text left over.
	errno = 0;
	const long value = std::strtol(digits, &end, base);
	if (errno != 0 || *end != '\0' || value > INT32_MAX)
		return false;
	*out = int32_t(value);
	return true;
}

bool starts_with(const char* text, const char* prefix)
{
	return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

int32_t index_of_command(const zRecord& menu, const std::string& command)
{
	for (int32_t i = 0; i < menu.ChildCount(); i++) {
		if (command == menu.Child(uint32_t(i))->AsCString(kRukCommand, ""))
			return i;
	}
	return -1;
}

}  // namespace

mgPacketizerDialogGlass::mgPacketizerDialogGlass(ePurse& purse, int32_t observerID, const zRecord& track,
	uint32_t mediaType, AVCodecID codec)
	: eDialogGlass(purse, observerID), fMediaType(mediaType), fCodec(codec)
{
	fTrack.Copy(track, true, true);
}

void mgPacketizerDialogGlass::InstallHandlers()
{
	// A code of 0 means that the track names no packetizer. Then, or when none in the list
	// matches, the first item is selected.
	const uint32_t wanted = fTrack.AsUInt32(kMgPacketizer4CC, 0);
	const int32_t packetSize = fTrack.AsInt32(kMgMaxPacketSize, 0);
	zRecord menu;
	eMenuRecord items(menu);
	int32_t selected = 0;
	int32_t index = 0;
	for (const mgPacketizer& each : mgPacketizersFor(fCodec)) {
		zRecord* item = items.Item_Add(each.name, false, nullptr, nullptr, zRecord::kAppend);
		// The item carries its code, so BuildResultRecord can read the choice back without a
		// second look at the list.
		item->SetUInt32(kMgPacketizer4CC, each.code);
		if (wanted != 0 && wanted == each.code)
			selected = index;
		index++;
	}
	LockWrite();
	mgFillPopup(*this, "qt_packetizers", menu, selected);
	mgSetText(*this, "qt_packet_size", std::to_string(packetSize).c_str());
	UnlockWrite();
}

// Both buttons close the window; only fCancelled tells BuildResultRecord which one it was.
bool mgPacketizerDialogGlass::HandleCommand(const char* command)
{
	if (std::strcmp(command, "cmd_cancel") == 0)
		fCancelled = true;
	else if (std::strcmp(command, "cmd_okay") != 0)
		return false;
	TriggerCloseWindow();
	return true;
}

// After a cancel the base class's record goes back without packet keys, so the receiver can tell
// that nothing was chosen.
zRecord* mgPacketizerDialogGlass::BuildResultRecord()
{
	zRecord* result = eDialogGlass::BuildResultRecord();
	if (fCancelled || result == nullptr)
		return result;
	LockRead();
	result->SetInt32(kMgMaxPacketSize, mgTextAsInt32(*this, "qt_packet_size"));
	zRecord item;
	// With no current item, or one without a code, the packetizer key is left out while the packet
	// size is still returned.
	if (mgCurrentPopupItem(*this, "qt_packetizers", item) && item.ExistsName(kMgPacketizer4CC))
		result->SetUInt32(kMgPacketizer4CC, item.AsUInt32(kMgPacketizer4CC, 0));
	UnlockRead();
	return result;
}

mgConfigMPEG4DialogGlass::mgConfigMPEG4DialogGlass(ePurse& purse, int32_t observerID, const zRecord& media)
	: eDialogGlass(purse, observerID)
{
	fMedia.Copy(media, true, true);
}

void mgConfigMPEG4DialogGlass::InstallHandlers()
{
	rebuild_menus();
}

// Commands other than cancel and okay change only fMedia, the dialog's own copy. A number that
// cannot be read leaves the old value in place.
bool mgConfigMPEG4DialogGlass::HandleCommand(const char* command)
{
	int32_t value = 0;
	if (std::strcmp(command, "cmd_cancel") == 0) {
		fCancelled = true;
		TriggerCloseWindow();
	} else if (std::strcmp(command, "cmd_okay") == 0) {
		TriggerCloseWindow();
	} else if (starts_with(command, "cmd_bitrate_")) {
		if (number_after(command, "cmd_bitrate_", 10, &value))
			fMedia.SetInt32(kMoBitsPerSample, value);
		rebuild_menus();
	} else if (starts_with(command, "cmd_samplerate_")) {
		if (number_after(command, "cmd_samplerate_", 10, &value))
			fMedia.SetInt32(kMoSampleRate, value);
		rebuild_menus();
	} else if (starts_with(command, "cmd_quality_")) {
		// Quality limits neither of the other menus, so nothing is rebuilt. The value is
		// hexadecimal, as rebuild_menus writes it.
		if (number_after(command, "cmd_quality_", 16, &value))
			fMedia.SetInt32(kQuality, value);
	} else {
		return false;
	}
	return true;
}

// The edited media goes back as a child of the result, with button 1. A cancel gives button 2 and
// no media child from here. The receiver in the preset editor tests the button and reads the first
// child.
zRecord* mgConfigMPEG4DialogGlass::BuildResultRecord()
{
	zRecord* result = eDialogGlass::BuildResultRecord();
	if (result == nullptr)
		return nullptr;
	if (!fCancelled) {
		auto* copy = new zRecord;
		copy->Copy(fMedia, true, true);
		result->AddChild(copy);
	}
	result->SetInt32(kRukButton, fCancelled ? 2 : 1);
	return result;
}

// Rebuilds all three menus from fMedia. The chosen bit rate dims sample rates and the chosen
// sample rate dims bit rates; dimmed items stay in the list. A value without a row in its table
// dims nothing in the other menu.
void mgConfigMPEG4DialogGlass::rebuild_menus()
{
	const bool mono = fMedia.AsInt32(kMoChannels, 2) == 1;
	const Range* rates = mono ? kSampleRateMono : kSampleRateStereo;
	const Range* bitRates = mono ? kBitrateMono : kBitrateStereo;
	const int32_t rate = fMedia.AsInt32(kMoSampleRate, 0);
	const int32_t bitRate = fMedia.AsInt32(kMoBitsPerSample, 0);
	const Range* bitRateRow = find_row(bitRates, bitRate);
	const Range* rateRow = find_row(rates, rate);

	// The menus are kept in members because data_to_screen searches them afterwards for the items
	// to select.
	zRecord& rateMenu = fRateMenu;
	rateMenu.MakeEmpty();
	eMenuRecord rateItems(rateMenu);
	for (const Range* row = rates; row->key != 0; row++) {
		const zString title = zFormatChecked("%.3f kHz", {double(float(row->key) / 1000.0f)});
		const zString command = zFormatChecked("cmd_samplerate_%d", {row->key});
		zRecord* item = rateItems.Item_Add(title.String(), row->key == rate, command.String(), nullptr,
			zRecord::kAppend);
		// With stereo at 128 kbit/s the limits are 22050 and 48000, so the rates from 8000 to
		// 16000 are dimmed.
		if (bitRateRow != nullptr && (row->key < bitRateRow->low || row->key > bitRateRow->high))
			eMenuRecord(*item).SetDimmed(true);
	}
	zRecord& bitRateMenu = fBitRateMenu;
	bitRateMenu.MakeEmpty();
	eMenuRecord bitRateItems(bitRateMenu);
	for (const Range* row = bitRates; row->key != 0; row++) {
		const zString title = zFormatChecked("%d kbits/s", {row->key});
		const zString command = zFormatChecked("cmd_bitrate_%d", {row->key});
		zRecord* item = bitRateItems.Item_Add(title.String(), row->key == bitRate, command.String(), nullptr,
			zRecord::kAppend);
		// With stereo at 44100 the limits are 64 and 320, so the bit rates from 16 to 56 are
		// dimmed.
		if (rateRow != nullptr && (row->key < rateRow->low || row->key > rateRow->high))
			eMenuRecord(*item).SetDimmed(true);
	}
	zRecord& qualityMenu = fQualityMenu;
	qualityMenu.MakeEmpty();
	eMenuRecord qualityItems(qualityMenu);
	for (const auto& each : kQualities) {
		const zString command = zFormatChecked("cmd_quality_%x", {each.value});
		qualityItems.Item_Add(ePatois::Default()->Lookup(each.title), false, command.String(), nullptr,
			zRecord::kAppend);
	}
	LockWrite();
	// Index 0 is only a starting point; data_to_screen, called after the lock is released, selects
	// the real items.
	mgFillPopup(*this, "config_mp4_sample_rate", rateMenu, 0);
	mgFillPopup(*this, "config_mp4_bit_rate", bitRateMenu, 0);
	mgFillPopup(*this, "config_mp4_quality", qualityMenu, 0);
	UnlockWrite();
	data_to_screen();
}

// Finds each item by its command text, so the formats here must stay the same as in rebuild_menus.
// A value with no item, such as a quality of 0x50, leaves the popup's selection alone.
void mgConfigMPEG4DialogGlass::data_to_screen()
{
	const struct {
		const char* popup;
		std::string command;
	} selections[] = {
		{"config_mp4_bit_rate", zFormatChecked("cmd_bitrate_%d", {fMedia.AsInt32(kMoBitsPerSample, 0)}).String()},
		{"config_mp4_sample_rate", zFormatChecked("cmd_samplerate_%d", {fMedia.AsInt32(kMoSampleRate, 0)}).String()},
		{"config_mp4_quality", zFormatChecked("cmd_quality_%x", {fMedia.AsInt32(kQuality, 0)}).String()},
	};
	// In the same order as the selections above, since one index walks both.
	const zRecord* menus[] = {&fBitRateMenu, &fRateMenu, &fQualityMenu};
	LockWrite();
	for (size_t i = 0; i < 3; i++) {
		const int32_t index = index_of_command(*menus[i], selections[i].command);
		if (index >= 0)
			mgSelectPopup(*this, selections[i].popup, index);
	}
	UnlockWrite();
}

// Any channel count other than 1 uses the stereo table. A rate without a row takes the value for
// 44100, which both tables hold: 48000 gives 128 in stereo and 64 in mono.
int32_t mgConfigMPEG4DialogGlass::DefaultBitRate(int32_t sampleRate, int32_t channels)
{
	const Range* table = channels == 1 ? kSampleRateMono : kSampleRateStereo;
	const Range* row = find_row(table, sampleRate);
	return row != nullptr ? row->usual : find_row(table, 44100)->usual;
}

std::vector<uint8_t> mgConfigMPEG4DialogGlass::MediaRecordToHandle(const zRecord& media)
{
	mgAACParameters parameters;
	parameters.sampleRate = media.AsInt32(kMoSampleRate, 0);
	parameters.bitRateKbps = media.AsInt32(kMoBitsPerSample, 0);
	parameters.channels = media.AsInt32(kMoChannels, 0);
	// A record without a quality gets 96, which is 0x60, the value of the high item. Only the low
	// byte is kept.
	parameters.quality = media.AsInt32(kQuality, 96) & 0xFF;
	return mgAACParametersToBytes(parameters);
}

// The reverse of MediaRecordToHandle. Returns 0 and leaves the media record untouched when the
// bytes cannot be read, which callers use to keep their old parameters; otherwise returns 1.
int32_t mgConfigMPEG4DialogGlass::HandleToMediaRecord(zRecord& media, const std::vector<uint8_t>& parameters)
{
	mgAACParameters read;
	if (!mgAACParametersFromBytes(parameters.data(), parameters.size(), &read))
		return 0;
	media.SetInt32(kMoSampleRate, read.sampleRate);
	media.SetInt32(kMoBitsPerSample, read.bitRateKbps);
	media.SetInt32(kQuality, read.quality);
	media.SetInt32(kMoChannels, read.channels);
	return 1;
}
