/*
 * Carries audio levels to pairs of meters. An entry ties a left and a right meter to a level
 * source, or to one numbered source of a volume interface. Update reads the levels in decibels,
 * converts them with MeterValueForDB and sets the meters. Update and Reset copy the list under the
 * lock and call the interfaces after it, so entries may come and go meanwhile.
 */
#include "qoAudioMeterBinder.h"

#include <limits>

#include "ewGridInterfaces.h"
#include "roAudioInterfaces.h"
#include "roAudioMixer.h"
#include "xRef.h"

// Holds references, so a copy keeps its source and meters usable even if the entry is removed
// during an update. An id of 0 marks an entry that was added with a level source.
struct qoAudioMeterBinder::Entry {
	int32_t id = 0;
	xRef<roXIAudioLevels> levels;
	xRef<roXIVolume> volume;
	xRef<ewAudioMeter_XI> left;
	xRef<ewAudioMeter_XI> right;
};

qoAudioMeterBinder::qoAudioMeterBinder() = default;

qoAudioMeterBinder::~qoAudioMeterBinder()
{
	RemoveAll();
}

double qoAudioMeterBinder::MeterValueForDB(float dB)
{
	// The meter's scale runs against the fader's: position 0 gives 1.0, 25 gives 0.75 and 100
	// gives 0.0.
	return 1.0 - double(roAudioMixer::FaderPositionForDB(dB)) / 100.0;
}

// The references are taken before the lock, as the interfaces are called
// nowhere under it.
void qoAudioMeterBinder::Add(roXIAudioLevels* levels, ewAudioMeter_XI* left, ewAudioMeter_XI* right)
{
	Entry entry;
	entry.levels = xRef<roXIAudioLevels>::Retain(levels);
	entry.left = xRef<ewAudioMeter_XI>::Retain(left);
	entry.right = xRef<ewAudioMeter_XI>::Retain(right);
	std::lock_guard<std::mutex> hold(fLock);
	fEntries.push_back(std::move(entry));
}

void qoAudioMeterBinder::Add(roXIVolume* volume, int32_t id, ewAudioMeter_XI* left, ewAudioMeter_XI* right)
{
	Entry entry;
	entry.id = id;
	entry.volume = xRef<roXIVolume>::Retain(volume);
	entry.left = xRef<ewAudioMeter_XI>::Retain(left);
	entry.right = xRef<ewAudioMeter_XI>::Retain(right);
	std::lock_guard<std::mutex> hold(fLock);
	fEntries.push_back(std::move(entry));
}

// The entry leaves the list under the lock; its references go after.
int32_t qoAudioMeterBinder::Remove(int32_t id)
{
	Entry removed;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// Takes the first entry with this ID; a second one under the same ID needs another call.
		auto found = fEntries.begin();
		while (found != fEntries.end() && found->id != id)
			++found;
		if (found == fEntries.end())
			return -1;
		removed = std::move(*found);
		fEntries.erase(found);
	}
	return 0;
}

void qoAudioMeterBinder::RemoveAll()
{
	// Declared before the lock guard, so it is destroyed after it: the references are released
	// once the lock is free.
	std::vector<Entry> removed;
	std::lock_guard<std::mutex> hold(fLock);
	removed.swap(fEntries);
}

void qoAudioMeterBinder::Update()
{
	std::vector<Entry> entries;
	{
		std::lock_guard<std::mutex> hold(fLock);
		entries = fEntries;
	}
	for (const Entry& entry : entries) {
		// Minus infinity is silence, and it stays when the entry has no source to ask.
		float left = -std::numeric_limits<float>::infinity();
		float right = left;
		if (entry.volume && entry.id != 0)
			entry.volume->GetSourceLevels(entry.id, &left, &right);
		else if (entry.levels)
			entry.levels->GetLevels(&left, &right);
		if (entry.left)
			entry.left->SetLevel(MeterValueForDB(left));
		if (entry.right)
			entry.right->SetLevel(MeterValueForDB(right));
	}
}

void qoAudioMeterBinder::Reset()
{
	std::vector<Entry> entries;
	{
		std::lock_guard<std::mutex> hold(fLock);
		entries = fEntries;
	}
	for (const Entry& entry : entries) {
		// 1.0 is the value for fader position 0. The entries stay, so the next Update sets the
		// meters again.
		if (entry.left)
			entry.left->SetLevel(1.0);
		if (entry.right)
			entry.right->SetLevel(1.0);
	}
}
