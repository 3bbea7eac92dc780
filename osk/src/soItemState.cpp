/*
 * Holds the animated channels of one scene item and turns them into a transform and back. A
 * channel has an optional envelope, made when its first key arrives, and an optional evaluator
 * that takes precedence over it. Evaluate and Store use the same channel-to-field mapping, so what
 * Store keys at a time is what Evaluate reads there unless an evaluator steps in. After AppendKey,
 * SettleEnvelopes has to run before values are read.
 */
#include "soItemState.h"

namespace {

float envelope_value(const soItemState& state, int32_t channel, float time, float def)
{
	const soEnvelope* envelope = state.envelopes[size_t(channel)].get();
	return envelope != nullptr ? envelope->Evaluate(time) : def;
}

}  // namespace

float soChannelDefault(int32_t channel)
{
	// Channels 6 to 9 are the three scales and the opacity, whose neutral value is 1.
	return channel >= 6 && channel <= 9 ? 1.0f : 0.0f;
}

int32_t soFieldOfChannel(int32_t channel)
{
	if (channel == 3)
		return 4;
	if (channel == 4)
		return 3;
	return channel;
}

void soItemState::CopyFrom(const soItemState& other)
{
	info = other.info;
	object = other.object;
	light = other.light;
	for (size_t channel = 0; channel < envelopes.size(); channel++) {
		const soEnvelope* source = other.envelopes[channel].get();
		// Envelopes are copied, not shared, so later keys in one item leave the other alone.
		envelopes[channel] = source != nullptr ? std::make_unique<soEnvelope>(*source) : nullptr;
	}
}

void soItemState::SetKey(int32_t channel, float value, float time)
{
	if (channel < 0 || channel >= kSoChannelCount)
		return;
	std::unique_ptr<soEnvelope>& envelope = envelopes[size_t(channel)];
	if (!envelope)
		envelope = std::make_unique<soEnvelope>();
	envelope->SetKey(value, time);
}

bool soItemState::AppendKey(int32_t channel, float value, float time)
{
	if (channel < 0 || channel >= kSoChannelCount)
		return false;
	std::unique_ptr<soEnvelope>& envelope = envelopes[size_t(channel)];
	if (!envelope)
		envelope = std::make_unique<soEnvelope>();
	return envelope->AppendKey(value, time);
}

void soItemState::SettleEnvelopes()
{
	for (auto& envelope : envelopes) {
		if (envelope)
			envelope->Settle();
	}
}

float soItemState::ChannelValue(int32_t channel, float time, float def) const
{
	if (channel < 0 || channel >= kSoChannelCount)
		return def;
	// The evaluator gets envelope_value as a callback, so it can still read the keyed values it
	// replaces.
	if (soChannelEvaluator evaluator = evaluators[size_t(channel)]; evaluator != nullptr)
		return evaluator(*this, envelope_value, channel, time, def);
	return envelope_value(*this, channel, time, def);
}

void soItemState::Evaluate(float time, soObjectTransform* out) const
{
	for (int32_t channel = 0; channel < kSoChannelCount; channel++)
		out->value[soFieldOfChannel(channel)] = ChannelValue(channel, time, soChannelDefault(channel));
}

void soItemState::Store(float time, const soObjectTransform& in)
{
	for (int32_t channel = 0; channel < kSoChannelCount; channel++)
		SetKey(channel, in.value[soFieldOfChannel(channel)], time);
}

void soItemState::ClearEnvelopes()
{
	for (auto& envelope : envelopes)
		envelope.reset();
}
