/*
 * Keeps one animated value as a list of timed keys and interpolates between them. SetKey holds the
 * list in time order with one key per time, while AppendKey just pushes to the end and notes when
 * that breaks the order. Settle repairs the list and has to run before Evaluate, which searches
 * the keys as they stand.
 */
#include "soEnvelope.h"

#include <algorithm>

void soEnvelope::SetKey(float value, float time)
{
	Settle();
	// After the last key whose time is not later.
	auto after = std::upper_bound(fKeys.begin(), fKeys.end(), time,
		[](float t, const soKey& key) { return t < key.time; });
	if (after != fKeys.begin() && (after - 1)->time == time) {
		(after - 1)->value = value;
		return;
	}
	fKeys.insert(after, soKey{ value, time });
}

bool soEnvelope::AppendKey(float value, float time)
{
	if (fKeys.size() >= kMaxKeys)
		return false;
	// An equal time counts too, since Settle has to merge the two keys.
	if (!fKeys.empty() && time <= fKeys.back().time)
		fUnsettled = true;
	fKeys.push_back(soKey{ value, time });
	return true;
}

void soEnvelope::Settle()
{
	if (!fUnsettled)
		return;
	fUnsettled = false;
	// Stability keeps equal times in arrival order, so the last one appended wins below: values 1
	// then 2 at time 0 leave 2.
	std::stable_sort(fKeys.begin(), fKeys.end(), [](const soKey& a, const soKey& b) { return a.time < b.time; });
	size_t kept = 0;
	for (const soKey& key : fKeys) {
		if (kept > 0 && fKeys[kept - 1].time == key.time)
			fKeys[kept - 1].value = key.value;
		else
			fKeys[kept++] = key;
	}
	fKeys.resize(kept);
}

// A Hermite segment between k0 and k1 whose tangents come from the
// neighbouring keys, scaled to the segment's length.
float soEnvelope::Evaluate(float time) const
{
	if (fKeys.empty())
		return 0;
	if (time <= fKeys.front().time)
		return fKeys.front().value;
	if (time >= fKeys.back().time)
		return fKeys.back().value;
	// The first key at or after time; it has one before it.
	const auto next = std::lower_bound(fKeys.begin(), fKeys.end(), time,
		[](const soKey& key, float t) { return key.time < t; });
	const soKey& k1 = *next;
	if (k1.time == time)
		return k1.value;
	const soKey& k0 = *(next - 1);
	const float d = k1.time - k0.time;
	const float s = (time - k0.time) / d;

	float tangent0 = k1.value - k0.value;
	if (next - 1 != fKeys.begin()) {
		const soKey& previous = *(next - 2);
		tangent0 = d / (k1.time - previous.time) * (k1.value - previous.value);
	}
	float tangent1 = k1.value - k0.value;
	if (next + 1 != fKeys.end()) {
		const soKey& following = *(next + 1);
		tangent1 = d / (following.time - k0.time) * (following.value - k0.value);
	}
	// With just the keys 0 at time 0 and 1 at time 1 both tangents are 1; at 0.5, h is 0.5 and the
	// tangent terms 0.125 and -0.125 cancel, giving 0.5.
	const float s2 = s * s;
	const float s3 = s2 * s;
	const float h = 3 * s2 - 2 * s3;
	return (1 - h) * k0.value + h * k1.value + tangent0 * (s3 - 2 * s2 + s) + tangent1 * (s3 - s2);
}
