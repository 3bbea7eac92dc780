#pragma once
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
class soEnvelope {
public:
	// Inserts the key in time order; a key at exactly the same time has
	// its value replaced.
	void SetKey(float value, float time);
	// 0 without keys.
	float Evaluate(float time) const;
	void Clear() { fKeys.clear(); }
	int32_t KeyCount() const { return int32_t(fKeys.size()); }
	const std::vector<soKey>& Keys() const { return fKeys; }

private:
	std::vector<soKey> fKeys;
};
