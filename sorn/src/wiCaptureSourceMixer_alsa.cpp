/*
 * Reads and switches a sound card's capture source through the ALSA simple mixer. ForDevice passes
 * a device name to the installed factory or, without one, to open_alsa, which extracts the card,
 * opens its mixer and picks one enumerated capture control as fElem. The other methods use that
 * control without checking it, so open_alsa hands out a mixer only once Open has succeeded.
 */
#include "wiCaptureSourceMixer.h"

#include <alsa/asoundlib.h>

#include <atomic>
#include <cstring>
#include <string>

#include "wiUtils.h"
#include "zErrors.h"

namespace {

std::atomic<wiCaptureSourceMixer::Factory> gFactory{nullptr};

// The card part of a device name: "hw:CARD=PCH,DEV=0" and "plughw:1,0"
// give "PCH" and "1"; a name without a colon names no card.
std::string card_of(const char* device)
{
	const char* colon = std::strchr(device, ':');
	if (colon == nullptr)
		return {};
	std::string card(colon + 1);
	card = card.substr(0, card.find(','));
	if (card.rfind("CARD=", 0) == 0)
		card = card.substr(5);
	return card;
}

class wiCaptureSourceMixer_alsa : public wiCaptureSourceMixer {
public:
	~wiCaptureSourceMixer_alsa() override
	{
		// Also closes a mixer whose Open failed halfway; its elements, fElem included, go with it.
		if (fMixer != nullptr)
			snd_mixer_close(fMixer);
	}

	int32_t Open(const std::string& card)
	{
		const std::string control = "hw:" + card;
		// Each step needs the one before it, and there are no elements to walk until the load.
		if (snd_mixer_open(&fMixer, 0) < 0 || snd_mixer_attach(fMixer, control.c_str()) < 0
			|| snd_mixer_selem_register(fMixer, nullptr, nullptr) < 0 || snd_mixer_load(fMixer) < 0)
			return zerr_failed;
		for (snd_mixer_elem_t* e = snd_mixer_first_elem(fMixer); e != nullptr; e = snd_mixer_elem_next(e)) {
			if (!snd_mixer_selem_is_active(e) || !snd_mixer_selem_is_enum_capture(e))
				continue;
			// The first enumerated capture control, unless one is named as
			// the source.
			const char* name = snd_mixer_selem_get_name(e);
			// With "Mux", "Capture Source" and "Other" in that order, fElem moves from the first
			// to the second and stays there; of several names containing "Source" the last wins.
			if (fElem == nullptr || std::strstr(name, "Source") != nullptr)
				fElem = e;
		}
		return fElem != nullptr ? 0 : zerr_failed;
	}

	int32_t SourceCount() override
	{
		const int count = snd_mixer_selem_get_enum_items(fElem);
		return count < 0 ? 0 : count;
	}

	int32_t SourceName(int32_t index, zString* outName) override
	{
		char name[128] = {};
		if (outName == nullptr || snd_mixer_selem_get_enum_item_name(fElem, unsigned(index), sizeof(name), name) < 0)
			return zerr_failed;
		*outName = wiUtils::ValidUTF8(name);
		return 0;
	}

	int32_t CurrentSource(int32_t* outIndex) override
	{
		unsigned item = 0;
		// Reads the first channel, the one that decides whether SelectSource succeeds.
		if (outIndex == nullptr || snd_mixer_selem_get_enum_item(fElem, SND_MIXER_SCHN_MONO, &item) < 0)
			return zerr_failed;
		*outIndex = int32_t(item);
		return 0;
	}

	int32_t SelectSource(int32_t index) override
	{
		// Every channel of the control; a mono control has only the first.
		for (int channel = 0; channel <= SND_MIXER_SCHN_LAST; channel++) {
			const auto id = snd_mixer_selem_channel_id_t(channel);
			if (channel > 0 && !snd_mixer_selem_has_capture_channel(fElem, id))
				continue;
			if (snd_mixer_selem_set_enum_item(fElem, id, unsigned(index)) < 0 && channel == 0)
				return zerr_failed;
		}
		return 0;
	}

private:
	snd_mixer_t* fMixer = nullptr;
	snd_mixer_elem_t* fElem = nullptr;
};

std::unique_ptr<wiCaptureSourceMixer> open_alsa(const char* device)
{
	const std::string card = card_of(device);
	// Names such as "default" have no card part, so they get no mixer.
	if (card.empty())
		return nullptr;
	auto mixer = std::make_unique<wiCaptureSourceMixer_alsa>();
	if (mixer->Open(card) < 0)
		return nullptr;
	return mixer;
}

}  // namespace

std::unique_ptr<wiCaptureSourceMixer> wiCaptureSourceMixer::ForDevice(const char* device)
{
	if (device == nullptr || *device == 0)
		return nullptr;
	// Loaded once, so a SetFactory on another thread cannot change the pointer between the test
	// and the call.
	Factory factory = gFactory.load();
	return (factory != nullptr ? factory : open_alsa)(device);
}

void wiCaptureSourceMixer::SetFactory(Factory factory)
{
	// Null brings back open_alsa; mixers already handed out are unaffected.
	gFactory.store(factory);
}
