#pragma once
#include <array>
#include <cstdint>
#include <memory>

#include "soEnvelope.h"
#include "soSceneTypes.h"

class soSceneObject;
struct soItemState;

constexpr int32_t kSoChannelCount = soObjectTransform::kFieldCount;
constexpr uint32_t kSoLightDistant = 'dist';
constexpr uint32_t kSoLightPoint = 'pnt.';
constexpr uint32_t kSoLightSpot = 'spot';

// A light's own values besides its channels.
struct soLightParams {
	uint32_t type = 0;  // kSoLight...; 0 before it is set
	float red = 1;
	float green = 1;
	float blue = 1;
	float intensity = 1;
	float coneAngle = 180;
};

// Reads a channel's envelope at a time (the evaluator an installed one may
// call in turn).
using soDefaultEvaluator = float (*)(const soItemState& state, int32_t channel, float time, float def);
// Replaces the envelope reading of one channel (the builds' easing).
using soChannelEvaluator = float (*)(const soItemState& state, soDefaultEvaluator evaluate, int32_t channel,
	float time, float def);

// One object, light, camera or ambient light of a scene: its identity and
// a spline envelope per channel, made on demand.
struct soItemState {
	soObjectInfo info;
	soSceneObject* object = nullptr;  // objects only; the scene holds its library use
	soLightParams light;
	std::array<soChannelEvaluator, kSoChannelCount> evaluators{};
	std::array<std::unique_ptr<soEnvelope>, kSoChannelCount> envelopes;

	// Info, object, light and every key; evaluators are not copied.
	void CopyFrom(const soItemState& other);
	void SetKey(int32_t channel, float value, float time);
	// A loader's key, appended unsorted (soEnvelope::AppendKey): false for
	// a channel out of range or an envelope that is full.
	bool AppendKey(int32_t channel, float value, float time);
	void SettleEnvelopes();
	// The channel at the time: the evaluator, else the envelope, else def.
	float ChannelValue(int32_t channel, float time, float def) const;
	// Every field from its channel (field 3 from channel 4, field 4 from 3),
	// each with its default; or a key at the time for every channel.
	void Evaluate(float time, soObjectTransform* out) const;
	void Store(float time, const soObjectTransform& in);
	void ClearEnvelopes();
};

// The default of a channel without an envelope: 1 for the scales and the
// opacity, else 0.
float soChannelDefault(int32_t channel);
// The transform field that holds a channel, and back.
int32_t soFieldOfChannel(int32_t channel);
