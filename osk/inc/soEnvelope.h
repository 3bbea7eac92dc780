#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One key of a channel: its value at a time (scene time).
struct soKey {
	float value = 0;
	float time = 0;
};

// The keys of one animated channel of a scene item, sorted by ascending
// time, and their cubic evaluation. Before the first key and after the
// last the channel holds that key's value. Only value and time of a key
// are used: two keys give a straight line at constant speed.
//
// A loader appends keys as they come and settles the envelope once at the
// end (a sort, n log n), where putting each key in place would cost n² for
// a file written backwards. Until Settle, Evaluate, KeyCount and Keys see
// the keys in the order they came.
class soEnvelope {
public:
	// Beyond this many keys a loader refuses the envelope: no scene needs
	// them, and every evaluation and copy pays for them.
	static constexpr size_t kMaxKeys = 100000;

	// Inserts the key in time order; a key at exactly the same time has
	// its value replaced. Settles the envelope first.
	void SetKey(float value, float time);
	// Appends the key unsorted; false, and nothing appended, once the
	// envelope holds kMaxKeys keys.
	bool AppendKey(float value, float time);
	// Sorts the appended keys by time; of keys at one time the last one
	// appended stays, as SetKey would have left it.
	void Settle();
	// 0 without keys.
	float Evaluate(float time) const;
	void Clear()
	{
		fKeys.clear();
		fUnsettled = false;
	}
	int32_t KeyCount() const { return int32_t(fKeys.size()); }
	const std::vector<soKey>& Keys() const { return fKeys; }

private:
	std::vector<soKey> fKeys;
	bool fUnsettled = false;  // a key was appended out of time order
};
