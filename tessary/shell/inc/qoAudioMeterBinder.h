#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

class ewAudioMeter_XI;
class roXIAudioLevels;
class roXIVolume;

// Binds audio level sources of the engine to pairs of meter views and
// moves the meters when its owner polls. An entry reads either a mixed
// output's levels (roXIAudioLevels) or one source's levels from a mixer
// (roXIVolume and the source's id); either meter may be missing. The
// binder holds one reference on every interface of an entry from Add to
// Remove.
//
// Any thread: the lock guards the entry list only. Update and Reset copy
// the entries under it and call the engine and the meters after, so no
// call out is made with the lock held; the engine's interfaces and the
// meters guard their own data.
class qoAudioMeterBinder {
public:
	qoAudioMeterBinder();
	~qoAudioMeterBinder();  // RemoveAll
	qoAudioMeterBinder(const qoAudioMeterBinder&) = delete;
	qoAudioMeterBinder& operator=(const qoAudioMeterBinder&) = delete;

	// Appends an entry with id 0 over a mixed output's levels.
	void Add(roXIAudioLevels* levels, ewAudioMeter_XI* left, ewAudioMeter_XI* right);
	// Appends an entry over the levels the mixer keeps for the source id.
	void Add(roXIVolume* volume, int32_t id, ewAudioMeter_XI* left, ewAudioMeter_XI* right);
	// Removes the first entry added with the id: 0, or -1 when none has it.
	int32_t Remove(int32_t id);
	void RemoveAll();

	// Moves every meter to its source's present level; a source without a
	// level shows an empty meter.
	void Update();
	// Empties every meter.
	void Reset();

	// A level in dB as a meter value: 1 - fader position / 100, so 0.0 is
	// a full meter and 1.0 an empty one (also for -inf and NaN).
	static double MeterValueForDB(float dB);

private:
	struct Entry;

	std::mutex fLock;
	std::vector<Entry> fEntries;  // guarded by fLock; in the order added
};
