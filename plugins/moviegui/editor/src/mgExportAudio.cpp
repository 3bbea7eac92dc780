// The audio half of the preset editor: the encoder, its rates, channels and
// sample size, and the MPEG-4 audio parameters.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "eMenuRecord.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "mgCodecCatalogue.h"
#include "mgExportDialogs.h"
#include "mgExportGlass.h"
#include "mgExportGlassPrivate.h"
#include "mgPresetRecord.h"
#include "mgViewHelpers.h"
#include "moMediaKeys.h"
#include "zFormat.h"

namespace {

// Each rate item carries its rate in Hz under this name, so get_sample_rate never has to parse a
// title.
constexpr const char* kRateKey = "rate";
// The flags given to set_audio_output_radios when no encoder is open.
constexpr uint32_t kAllOutputs = 0xf00;
// A second flag that also counts as support for 8 bits, beside kMgAudio8Bit.
constexpr uint32_t kAudio8BitOther = 0x200;
// set_audio_rate falls back on index 5, so a rate added before 44100 would move that fallback to
// another rate.
constexpr int32_t kFixedRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};

bool is_mpeg4_audio(const mgCodecEntry* entry)
{
	return entry != nullptr && entry->code == 'mp4a';
}

// The title is in kHz with three decimals: 11025 becomes "11.025", while the item keeps the exact
// number.
zRecord* rate_item(eMenuRecord& items, int32_t rate)
{
	const zString title = zFormatChecked("%.3f", {double(float(rate) / 1000.0f)});
	zRecord* item = items.Item_Add(title.String(), false, nullptr, nullptr, zRecord::kAppend);
	item->SetInt32(kRateKey, rate);
	return item;
}

}  // namespace

bool mgExportGlass::audio_compressor_changed_handler(uint32_t, zRecord*, zRecord*, zRecord*)
{
	LockWrite();
	// Passing the rate now selected lets it stay selected if the new encoder offers it.
	audio_compressor_changed(get_sample_rate());
	UnlockWrite();
	remove_packetizer(kMoTypeAudio);
	return true;
}

bool mgExportGlass::audio_channels_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	LockWrite();
	set_compressor_channels();
	UnlockWrite();
	return true;
}

bool mgExportGlass::audio_rate_changed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	LockWrite();
	set_compressor_rate();
	UnlockWrite();
	return true;
}

// Only sets the selection. Opening the encoder and filling in the rates is left to
// audio_compressor_changed, which show_audio calls afterwards.
void mgExportGlass::set_audio_compressor(const char* name)
{
	if (!fAudioMenuSet) {
		zRecord menu;
		eMenuRecord items(menu);
		items.Item_Add("None", false, "None", nullptr, zRecord::kAppend);
		for (const mgCodecEntry* entry : fAudioCodecs)
			items.Item_Add(entry->name.c_str(), false, entry->name.c_str(), nullptr, zRecord::kAppend);
		// The menu counts as set only when Init_Popup succeeds, so a failed attempt is repeated on
		// the next call.
		fAudioMenuSet = Init_Popup("audio_compressor_popup", menu) != 0;
	}
	int32_t selected = 0;
	if (std::strcmp(name, "None") != 0) {
		// Item 0 is "None", so the codec at index i is item i + 1. A matching name wins, then an
		// encoder with the MPEG-4 audio code, then "None". With two codecs of which the second is
		// MPEG-4 audio, an unknown name selects 2.
		int32_t byName = -1;
		int32_t byCode = -1;
		for (size_t i = 0; i < fAudioCodecs.size(); i++) {
			if (fAudioCodecs[i]->name == name)
				byName = int32_t(i) + 1;
			if (fAudioCodecs[i]->code == 'mp4a')
				byCode = int32_t(i) + 1;
		}
		selected = byName > 0 ? byName : std::max(byCode, 0);
	}
	DataToScreen_SetSelected(id_of("audio_compressor_popup"), selected);
}

// Settles the encoder first, because the two updates at the end read fAudioInstance to choose the
// rates and the options.
void mgExportGlass::audio_compressor_changed(int32_t rate)
{
	const mgCodecEntry* entry = find_codec(kMoTypeAudio, current_command("audio_compressor_popup"));
	if (entry == nullptr) {
		fAudioInstance = nullptr;
		fAudioComponent = nullptr;
		fAudioParameters.clear();
	} else if (entry != fAudioComponent || fAudioInstance == nullptr) {
		// Opening discards the parameters. It is skipped when the same encoder is already open, so
		// choosing it again keeps the user's settings.
		open_audio(entry, rate);
		fAudioComponent = entry;
	}
	update_sample_rates(rate);
	check_audio_compressor_options();
}

// The encoder opens at the rate with the channels of the buttons; MPEG-4
// audio starts with its usual bit rate for them.
void mgExportGlass::open_audio(const mgCodecEntry* entry, int32_t rate)
{
	fAudioInstance = entry;
	fAudioParameters.clear();
	if (is_mpeg4_audio(entry)) {
		zRecord media;
		const int32_t channels = get_audio_channels();
		media.SetInt32(kMoSampleRate, rate);
		media.SetInt32(kMoChannels, channels);
		// In these media records the bits per sample key holds the bit rate in kbit/s, not the
		// sample size. Stereo at 44100 starts at 128.
		media.SetInt32(kMoBitsPerSample, mgConfigMPEG4DialogGlass::DefaultBitRate(rate, channels));
		fAudioParameters = mgConfigMPEG4DialogGlass::MediaRecordToHandle(media);
	}
}

void mgExportGlass::update_sample_rates(int32_t rate)
{
	if (fAudioInstance == nullptr || fAudioInstance->sampleRates.empty()) {
		set_audio_rate(rate);
		return;
	}
	zRecord menu;
	eMenuRecord items(menu);
	int32_t selected = -1;
	for (const int32_t each : fAudioInstance->sampleRates) {
		rate_item(items, each);
		if (each == rate)
			selected = menu.ChildCount() - 1;
	}
	// A rate the encoder lacks selects the last item: for a list of 8000, 11025 and 22050, a
	// wanted 44100 ends up at index 2.
	mgFillPopup(*this, "audio_rate_popup", menu, selected >= 0 ? selected : menu.ChildCount() - 1);
}

void mgExportGlass::set_audio_rate(int32_t rate)
{
	zRecord menu;
	eMenuRecord items(menu);
	int32_t selected = 5;  // 44100 for any rate not listed
	for (size_t i = 0; i < std::size(kFixedRates); i++) {
		rate_item(items, kFixedRates[i]);
		if (kFixedRates[i] == rate)
			selected = int32_t(i);
	}
	mgFillPopup(*this, "audio_rate_popup", menu, selected);
}

void mgExportGlass::check_audio_compressor_options()
{
	// Only MPEG-4 audio has options here: its own dialog. No encoder fixes
	// its own output rate.
	ghost("audio_options", !is_mpeg4_audio(fAudioInstance));
	ghost("audio_rate_popup", false);
	set_audio_output_radios(fAudioInstance != nullptr ? fAudioInstance->audioFlags : kAllOutputs);
}

// Moves a checked button to its partner before ghosting it when the encoder does not support it. A
// pair is skipped unless both its views exist.
void mgExportGlass::set_audio_output_radios(uint32_t flags)
{
	auto pair = [this](const char* a, const char* b) {
		return ViewFindByName(a) != nullptr && ViewFindByName(b) != nullptr;
	};
	if (pair("audio_channels_1", "audio_channels_2")) {
		const bool stereo = (flags & kMgAudioStereo) != 0;
		if (!stereo && checked("audio_channels_2", false)) {
			set_checked("audio_channels_2", false);
			set_checked("audio_channels_1", true);
		}
		// One channel is offered for any encoder; only stereo depends on the flags.
		ghost("audio_channels_1", false);
		ghost("audio_channels_2", !stereo);
	}
	if (pair("audio_bps_8", "audio_bps_16")) {
		const bool sixteen = (flags & kMgAudio16Bit) != 0;
		const bool eight = (flags & (kMgAudio8Bit | kAudio8BitOther)) != 0;
		if (!sixteen && checked("audio_bps_16", false)) {
			set_checked("audio_bps_16", false);
			set_checked("audio_bps_8", true);
		}
		// Runs after the 16 bit test on purpose of the result: with neither size in the flags, a
		// checked 16 moves to 8 and then back to 16, and both buttons end up ghosted.
		if (!eight && checked("audio_bps_8", false)) {
			set_checked("audio_bps_8", false);
			set_checked("audio_bps_16", true);
		}
		ghost("audio_bps_16", !sixteen);
		ghost("audio_bps_8", !eight);
	}
}

// A channel change rewrites the channel bits of the MPEG-4 audio
// parameters; any other parameters stay as they are.
void mgExportGlass::set_compressor_channels()
{
	if (fAudioInstance == nullptr || !is_mpeg4_audio(fAudioInstance))
		return;
	zRecord media;
	// Parameters that cannot be read are left as they are.
	if (mgConfigMPEG4DialogGlass::HandleToMediaRecord(media, fAudioParameters) == 0)
		return;
	media.SetInt32(kMoChannels, get_audio_channels());
	fAudioParameters = mgConfigMPEG4DialogGlass::MediaRecordToHandle(media);
}

// MPEG-4 audio's parameters follow the rate chosen, so that its options
// (the bit rates offered) are those of that rate.
void mgExportGlass::set_compressor_rate()
{
	if (fAudioInstance == nullptr || !is_mpeg4_audio(fAudioInstance))
		return;
	const int32_t rate = get_sample_rate();
	zRecord media;
	// A rate of 0 means that the popup has no current item, and then the parameters are kept.
	if (rate <= 0 || mgConfigMPEG4DialogGlass::HandleToMediaRecord(media, fAudioParameters) == 0)
		return;
	media.SetInt32(kMoSampleRate, rate);
	fAudioParameters = mgConfigMPEG4DialogGlass::MediaRecordToHandle(media);
}

int32_t mgExportGlass::get_sample_rate()
{
	zRecord item;
	return mgCurrentPopupItem(*this, "audio_rate_popup", item) ? item.AsInt32(kRateKey, 0) : 0;
}

// Two channels win if both buttons are checked, and are also the answer if neither is.
int32_t mgExportGlass::get_audio_channels()
{
	if (checked("audio_channels_2", false))
		return 2;
	return checked("audio_channels_1", false) ? 1 : 2;
}

bool mgExportGlass::audio_options_pressed(uint32_t, zRecord*, zRecord*, zRecord*)
{
	if (!is_mpeg4_audio(fAudioInstance))
		return true;
	std::unique_ptr<zRecord> description(load_gui("quicktime_gui_mp4a.xml"));
	if (description == nullptr)
		return true;
	zRecord media;
	LockWrite();
	// The dialog opens only on parameters that can be read; otherwise the press is handled without
	// any window.
	const bool read = !fAudioParameters.empty() &&
		mgConfigMPEG4DialogGlass::HandleToMediaRecord(media, fAudioParameters) != 0;
	// The channel buttons, not the stored bytes, decide the channels that the dialog starts with,
	// and so which of its tables apply.
	if (read)
		media.SetInt32(kMoChannels, get_audio_channels());
	UnlockWrite();
	if (read) {
		auto* dialog = new mgConfigMPEG4DialogGlass(*Purse(), SashObserverID(), media);
		WindowModalCustom_Request(kMPEG4Audio, "dialog_alert", "config_mp4a_dialog", dialog, description.get());
	}
	return true;
}

void mgExportGlass::mpeg4_answer(const zRecord& result)
{
	// Button 1 is the dialog's okay and 2 its cancel; the first child is the edited media record.
	// The answer is dropped if no encoder is open by then.
	if (result.AsInt32(kRukButton, 0) != 1 || result.ChildCount() == 0 || fAudioInstance == nullptr)
		return;
	zRecord media;
	media.Copy(*result.Child(0), true, true);
	LockRead();
	// The dialog offers no choice of channels, so the buttons are read again and stay in charge.
	media.SetInt32(kMoChannels, get_audio_channels());
	UnlockRead();
	fAudioParameters = mgConfigMPEG4DialogGlass::MediaRecordToHandle(media);
}

// The track only tells whether there is audio to read; the values come from fPreset. A null track
// shows the defaults of mgAudioSettings.
void mgExportGlass::show_audio(const zRecord* track)
{
	mgAudioSettings audio;
	if (track != nullptr)
		mgReadPreset(fPreset, nullptr, &audio);
	set_checked("audio_enabled", audio.enabled);
	set_audio_compressor(audio.codec.c_str());
	const int32_t bits = audio.bitsPerSample.value_or(16);
	set_checked("audio_bps_8", bits == 8);
	set_checked("audio_bps_16", bits == 16);
	set_checked("audio_channels_1", audio.channels == 1);
	set_checked("audio_channels_2", audio.channels == 2);
	// Has to come last: it reads the encoder popup, and opening MPEG-4 audio reads the channel
	// buttons set above.
	audio_compressor_changed(audio.sampleRate);
}

// Has to follow show_audio, because opening the encoder there replaces the parameters with its
// starting ones. An empty block in the preset keeps those.
void mgExportGlass::show_audio_parameters(const zRecord* track)
{
	mgAudioSettings audio;
	if (track != nullptr)
		mgReadPreset(fPreset, nullptr, &audio);
	if (!audio.specific.empty() && fAudioInstance != nullptr)
		fAudioParameters = audio.specific;
}

// Writes no key if neither button is checked, which write_audio_settings takes as no sample size.
void mgExportGlass::get_audio_bps(zRecord& track)
{
	if (checked("audio_bps_8", false))
		track.SetInt32(kMoBitsPerSample, 8);
	if (checked("audio_bps_16", false))
		track.SetInt32(kMoBitsPerSample, 16);
}

void mgExportGlass::write_audio_settings(zRecord& track)
{
	mgAudioSettings audio;
	audio.enabled = checked("audio_enabled", false);
	audio.codec = current_command("audio_compressor_popup");
	zRecord bits;
	get_audio_bps(bits);
	audio.bitsPerSample.reset();
	if (bits.ExistsID(kMoBitsPerSample))
		audio.bitsPerSample = bits.AsInt32(kMoBitsPerSample, 16);
	audio.channels = get_audio_channels();
	audio.sampleRate = get_sample_rate();
	if (fAudioInstance != nullptr) {
		audio.code = fAudioInstance->code;
		audio.specific = fAudioParameters;
	}
	// Merges the settings with the held track, so the encoder's code and parameters are handed
	// over only when one is open.
	mgMergeTrack(held_track(kMoTypeAudio), nullptr, &audio, track);
}
