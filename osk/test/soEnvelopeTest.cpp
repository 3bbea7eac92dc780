/*
 * Tests soEnvelope, a list of timed keys evaluated as a curve. The cases cover the value between
 * and outside the keys, replacing and inserting keys with SetKey, and the bulk route of AppendKey
 * followed by Settle, which must end with the same keys as SetKey.
 */
#include <gtest/gtest.h>

#include <random>

#include "soEnvelope.h"

namespace {

soEnvelope Make(std::initializer_list<soKey> keys)
{
	soEnvelope envelope;
	for (const soKey& key : keys)
		envelope.SetKey(key.value, key.time);
	return envelope;
}

TEST(soEnvelope, EvaluatesTheCubicWithConstantEnds)
{
	struct Case {
		const char* what;
		soEnvelope envelope;
		float time;
		float value;
	};
	// The 6.25 is a cubic Hermite value: half-way it is the mean of the two keys plus an eighth of
	// the difference of their tangents, (0 + 10) / 2 + (10 - 0) / 8.
	const Case cases[] = {
		{ "no keys", Make({}), 1, 0 },
		{ "one key", Make({ { 4, 1 } }), -3, 4 },
		{ "two keys, half-way", Make({ { 0, 0 }, { 10, 2 } }), 1, 5 },
		{ "two keys, before", Make({ { 0, 0 }, { 10, 2 } }), -1, 0 },
		{ "two keys, after", Make({ { 0, 0 }, { 10, 2 } }), 3, 10 },
		{ "two keys, a quarter in: a straight line", Make({ { 0, 0 }, { 10, 2 } }), 0.5f, 2.5f },
		// Tangents 10 at time 0 (no key before) and 0 at time 1.
		{ "three keys", Make({ { 0, 0 }, { 10, 1 }, { 0, 2 } }), 0.5f, 6.25f },
		{ "on a middle key", Make({ { 0, 0 }, { 10, 1 }, { 0, 2 } }), 1, 10 },
		{ "keys given out of order", Make({ { 0, 2 }, { 10, 1 }, { 0, 0 } }), 0.5f, 6.25f },
	};
	for (const Case& c : cases) {
		SCOPED_TRACE(c.what);
		EXPECT_FLOAT_EQ(c.envelope.Evaluate(c.time), c.value);
	}
}

TEST(soEnvelope, ReplacingAKeyKeepsTheCount)
{
	soEnvelope envelope = Make({ { 0, 0 }, { 10, 2 } });
	envelope.SetKey(4, 2);
	EXPECT_EQ(envelope.KeyCount(), 2);
	EXPECT_FLOAT_EQ(envelope.Evaluate(2), 4);
	envelope.SetKey(7, -1);
	ASSERT_EQ(envelope.KeyCount(), 3);
	EXPECT_EQ(envelope.Keys().front().time, -1);
	envelope.SetKey(3, 1);
	// The times are now -1, 0, 1 and 2, so the new key belongs at index 2.
	EXPECT_EQ(envelope.Keys()[2].time, 1);
	envelope.Clear();
	EXPECT_EQ(envelope.KeyCount(), 0);
}

// A loader appends keys as they come and settles once: the same keys as
// putting each in place, the last of several at one time winning.
TEST(soEnvelope, SettledKeysAreThoseSetKeyLeaves)
{
	// The fixed seed makes a failing round repeatable.
	std::mt19937 random(7);
	for (int round = 0; round < 50; round++) {
		soEnvelope placed;
		soEnvelope appended;
		const int count = int(random() % 200);
		for (int i = 0; i < count; i++) {
			// There are 40 possible times for up to 199 keys. Multiples of a half are exact in a
			// float, so repeats compare equal.
			const float time = float(random() % 40) * 0.5f;  // many times repeat
			const float value = float(random() % 1000);
			placed.SetKey(value, time);
			ASSERT_TRUE(appended.AppendKey(value, time));
		}
		appended.Settle();
		ASSERT_EQ(appended.KeyCount(), placed.KeyCount()) << round;
		for (int32_t i = 0; i < placed.KeyCount(); i++) {
			EXPECT_EQ(appended.Keys()[i].time, placed.Keys()[i].time) << round << " key " << i;
			EXPECT_EQ(appended.Keys()[i].value, placed.Keys()[i].value) << round << " key " << i;
		}
		// SetKey on appended keys settles them first.
		appended.AppendKey(-5, -1);
		// Time -1 was appended last but lies before the other times, so it reaches the front only
		// if the keys get sorted.
		appended.SetKey(9, 100);
		EXPECT_EQ(appended.Keys().front().time, -1);
		EXPECT_EQ(appended.Keys().back().time, 100);
	}
}

TEST(soEnvelope, AppendingStopsAtTheKeyLimit)
{
	soEnvelope envelope;
	// Times run down from kMaxKeys to 1. Had the refused key at time 0 been stored, it would be at
	// the front instead of time 1.
	for (size_t i = 0; i < soEnvelope::kMaxKeys; i++)
		ASSERT_TRUE(envelope.AppendKey(1, float(soEnvelope::kMaxKeys - i)));
	EXPECT_FALSE(envelope.AppendKey(1, 0));
	envelope.Settle();
	ASSERT_EQ(envelope.KeyCount(), int32_t(soEnvelope::kMaxKeys));
	EXPECT_EQ(envelope.Keys().front().time, 1);
}

}  // namespace
