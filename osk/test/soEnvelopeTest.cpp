#include <gtest/gtest.h>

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
	EXPECT_EQ(envelope.Keys()[2].time, 1);
	envelope.Clear();
	EXPECT_EQ(envelope.KeyCount(), 0);
}

}  // namespace
