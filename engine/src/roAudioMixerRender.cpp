/*
 * Mixes one tick: Render adds the input frames to a single output frame, which it does not clear
 * first. Each source is scaled by its event volume, the mixer's multiplier and, during a
 * transition, a fade gain remembered per group. mix_source handles one source and mix_samples
 * picks the loop that fits the formats; the resulting levels go into a small table of slots that
 * GetSourceLevels reads. Gain, mute and levels are relaxed atomics and can be used from other
 * threads, while the group states have no lock and belong to the render thread.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "moMediaKeys.h"
#include "roAudioMixer.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roMediaFrame.h"
#include "zRecord.h"
#include "zTime.h"

namespace {

constexpr float kDefaultVolume = 0.7f;
constexpr float kMinusInfinity = -std::numeric_limits<float>::infinity();
constexpr size_t kInlineEntries = 10;

// The knees of the fader law, top to bottom: position and dB. The law is
// linear in dB between neighbours, so every position has one dB and back.
struct ro_knee {
	double position;
	double dB;
};
// Both columns must fall strictly from entry to entry: the searches rely on the order, and two
// equal neighbours would divide by zero.
constexpr ro_knee kKnees[] = {
	{ 100.0, 12.0 }, { 52.0, -12.0 }, { 16.0, -40.0 }, { 4.0, -60.0 }, { 0.0, -200.0 },
};

// Looks only at earlier entries, so it is false for the first entry of a source and true for its
// repeats.
bool occurs_before(const roFrameRef* inputs, int32_t index, int32_t sourceID)
{
	for (int32_t i = 0; i < index; ++i)
		if (inputs[i].sourceID == sourceID)
			return true;
	return false;
}

bool occurs_in(const roFrameRef* inputs, int32_t begin, int32_t end, int32_t sourceID)
{
	for (int32_t i = begin; i < end; ++i)
		if (inputs[i].sourceID == sourceID)
			return true;
	return false;
}

} // namespace

roAudioMixer::roAudioMixer()
{
	// Room for the first groups is taken here, so adding them does not move the vector during a
	// render.
	fGroups.reserve(kInlineEntries);
	SetFaderPosition(0.7);
}

roAudioMixer::~roAudioMixer() = default;

// For -26 dB the segment from -40 to -12 applies, and 16 + 14 * 36 / 28 gives position 34. NaN and
// values at or below the lowest knee give 0, values at or above the top give 100.
float roAudioMixer::FaderPositionForDB(float dB)
{
	const double d = dB;
	if (std::isnan(d) || d <= kKnees[4].dB)
		return 0.0f;
	if (d >= kKnees[0].dB)
		return 100.0f;
	for (size_t k = 1; k < std::size(kKnees); ++k) {
		const ro_knee& upper = kKnees[k - 1];
		const ro_knee& lower = kKnees[k];
		// The ends were dealt with above, so the first lower knee that d reaches closes the
		// segment holding it.
		if (d >= lower.dB)
			return float(lower.position + (d - lower.dB) * (upper.position - lower.position) / (upper.dB - lower.dB));
	}
	return 0.0f;
}

// The inverse of FaderPositionForDB: position 34 gives -40 + 18 * 28 / 36, which is -26 dB.
double roAudioMixer::DBForFaderPosition(double position)
{
	if (std::isnan(position) || position <= kKnees[4].position)
		return kKnees[4].dB;
	if (position >= kKnees[0].position)
		return kKnees[0].dB;
	for (size_t k = 1; k < std::size(kKnees); ++k) {
		const ro_knee& upper = kKnees[k - 1];
		const ro_knee& lower = kKnees[k];
		if (position >= lower.position)
			return lower.dB + (position - lower.position) * (upper.dB - lower.dB) / (upper.position - lower.position);
	}
	return kKnees[4].dB;
}

// 1 gives 0 dB, 0.5 about -6 dB and 0 minus infinity, the level used for silence.
float roAudioMixer::LinearToDB(float x)
{
	return 20.0f * std::log10(x);
}

float roAudioMixer::DBToLinear(float dB)
{
	return std::pow(10.0f, dB / 20.0f);
}

bool roAudioMixer::IsProgramTarget()
{
	return true;
}

uint32_t roAudioMixer::Type()
{
	return 'Rami';
}

int32_t roAudioMixer::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIVolume))
		return GetInterface(&fVolume, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

// Keeps the gain in both forms: GetGainDB returns the dB, the mix scales by the linear value.
void roAudioMixer::SetGainDB(double dB)
{
	fGainDB.store(dB, std::memory_order_relaxed);
	fMultiplier.store(DBToLinear(float(dB)), std::memory_order_relaxed);
}

double roAudioMixer::GetGainDB()
{
	return fGainDB.load(std::memory_order_relaxed);
}

void roAudioMixer::SetFaderPosition(double x)
{
	// x runs from 0 to 1 and the fader law from 0 to 100: 0.7 is position 70, halfway between -12
	// and 6 dB, so -3 dB.
	SetGainDB(DBForFaderPosition(100.0 * x));
	// The multiplier becomes x itself, replacing the one SetGainDB has just derived, so this store
	// must come second.
	fMultiplier.store(float(x), std::memory_order_relaxed);
}

void roAudioMixer::SetMute(bool mute)
{
	fMute.store(mute, std::memory_order_relaxed);
}

bool roAudioMixer::GetMute()
{
	return fMute.load(std::memory_order_relaxed);
}

int32_t roAudioMixer::GetSourceLevels(int32_t sourceID, float* outLeft, float* outRight)
{
	if (sourceID == 0)
		return roerr_audio_no_source;
	// The lookup refreshes the slot's time, so a source whose level is being polled is not the
	// first to lose its slot.
	ro_level_slot* slot = find_slot(sourceID, false);
	if (slot == nullptr)
		return roerr_audio_no_level;
	if (outLeft != nullptr)
		*outLeft = slot->left.load(std::memory_order_relaxed);
	if (outRight != nullptr)
		*outRight = slot->right.load(std::memory_order_relaxed);
	return 0;
}

// The slot of the source, its last-seen time refreshed; with make, a
// source without one takes the slot seen least recently (free slots have
// time 0) and keeps its old levels until the mix writes new ones. Only the
// render thread makes slots, so two sources never claim one at once.
roAudioMixer::ro_level_slot* roAudioMixer::find_slot(int32_t sourceID, bool make)
{
	const int64_t now = zTime::MicroNow();
	for (ro_level_slot& slot : fSlots) {
		if (slot.sourceID.load(std::memory_order_relaxed) == sourceID) {
			slot.lastSeen.store(now, std::memory_order_relaxed);
			return &slot;
		}
	}
	if (!make)
		return nullptr;
	ro_level_slot* oldest = &fSlots[0];
	// The strict comparison keeps the earliest of equal times, so free slots fill from the front.
	for (ro_level_slot& slot : fSlots)
		if (slot.lastSeen.load(std::memory_order_relaxed) < oldest->lastSeen.load(std::memory_order_relaxed))
			oldest = &slot;
	oldest->sourceID.store(sourceID, std::memory_order_relaxed);
	oldest->lastSeen.store(now, std::memory_order_relaxed);
	return oldest;
}

// The reference is good only until the next call, which may grow fGroups and move its entries.
roAudioMixer::ro_group_state& roAudioMixer::group_state(int32_t key)
{
	for (ro_group_state& group : fGroups)
		if (group.key == key)
			return group;
	fGroups.emplace_back();
	fGroups.back().key = key;
	fGroups.back().members.reserve(kInlineEntries);
	return fGroups.back();
}

int32_t roAudioMixer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (GetMute() || inputs == nullptr || inputCount <= 0 || outputs == nullptr || outputCount <= 0
		|| outputs[0].frame == nullptr)
		return 0;
	roMediaFrame* output = outputs[0].frame;
	// The first input's transition ID decides for the whole call.
	if (inputs[0].transitionID == 0) {
		for (int32_t i = 0; i < inputCount; ++i) {
			// A source listed more than once is mixed only the first time, or it would sound
			// louder.
			if (!occurs_before(inputs, i, inputs[i].sourceID))
				mix_source(inputs[i], output, 1.0f);
			ro_group_state& group = group_state(inputs[i].groupOrder);
			group.lastProgress = 0.0f;
			group.members.clear();
			// With seed -1 and no members, the next transition classifies the group afresh and
			// takes no start level from an earlier one.
			group.seed = -1;
		}
		return 0;
	}
	const float progress = context != nullptr ? context->progress : 0.0f;
	const int32_t seed = context != nullptr ? context->transitionSeed : 0;
	ro_group_state& group = group_state(inputs[0].groupOrder);
	// Roles are assigned anew for an unused group, a new seed or progress that runs backwards.
	// Members are kept, so a transition that interrupts another goes on from the gains reached.
	if (group.seed == -1 || group.seed != seed || group.lastProgress > progress) {
		classify(group, inputs, inputCount);
		group.seed = seed;
	}
	// Leaving sources fall from their start level to 0, the others rise from theirs to 1. At
	// progress 0.25 a source leaving from 1 has 0.75 and one entering from 0 has 0.25; one caught
	// at 0.4 and now leaving has 0.2 at progress 0.5.
	for (ro_member& member : group.members) {
		float gain = 1.0f;
		if (member.role == kLeaving)
			gain = (1.0f - progress) * member.startLevel;
		else if (member.role == kEntering || member.role == kStaying)
			gain = member.startLevel + (1.0f - member.startLevel) * progress;
		member.lastGain = gain;
		// Only the first matching input is mixed. A member absent from this tick adds nothing, but
		// its gain still moves on.
		for (int32_t i = 0; i < inputCount; ++i) {
			if (inputs[i].sourceID == member.sourceID) {
				mix_source(inputs[i], output, gain);
				break;
			}
		}
	}
	group.lastProgress = progress;
	return 0;
}

// Splits the inputs where the input index first changes: sources before
// the split leave (or stay, when also after it), sources after it enter.
void roAudioMixer::classify(ro_group_state& group, const roFrameRef* inputs, int32_t inputCount)
{
	// Input indexes 0, 0, 1 give split 2. If the sources are 7, 8 and then 8, source 7 leaves and
	// 8 stays.
	int32_t split = 1;
	while (split < inputCount && inputs[split].inputIndex == inputs[0].inputIndex)
		++split;
	if (split < inputCount) {
		for (int32_t i = 0; i < split; ++i) {
			const bool staying = occurs_in(inputs, split, inputCount, inputs[i].sourceID);
			give_role(group, inputs[i].sourceID, staying ? kStaying : kLeaving);
		}
		for (int32_t i = split; i < inputCount; ++i)
			if (!occurs_in(inputs, 0, split, inputs[i].sourceID))
				give_role(group, inputs[i].sourceID, kEntering);
		return;
	}
	// All inputs share one index, so there is no split to compare: index 0 is taken as the
	// outgoing side, any other as the incoming one.
	const int32_t role = inputs[0].inputIndex != 0 ? kEntering : kLeaving;
	for (int32_t i = 0; i < inputCount; ++i)
		if (!occurs_before(inputs, i, inputs[i].sourceID))
			give_role(group, inputs[i].sourceID, role);
}

void roAudioMixer::give_role(ro_group_state& group, int32_t sourceID, int32_t role)
{
	for (ro_member& member : group.members) {
		if (member.sourceID == sourceID) {
			member.role = role;
			// A known source fades on from its last gain, which avoids a jump in loudness.
			member.startLevel = member.lastGain;
			return;
		}
	}
	// A new source starts silent when entering and at full gain otherwise.
	const float start = role == kEntering ? 0.0f : 1.0f;
	group.members.push_back({ sourceID, role, start, start });
}

void roAudioMixer::mix_source(const roFrameRef& input, roMediaFrame* output, float factor)
{
	const zRecord* event = input.eventRecord;
	if (event != nullptr && event->AsBool(kRoFieldMute, false)) {
		// Not mixed, so its meter reads silence rather than freezing at
		// the level it had before the mute.
		if (ro_level_slot* slot = find_slot(input.sourceID, false); slot != nullptr) {
			slot->left.store(kMinusInfinity, std::memory_order_relaxed);
			slot->right.store(kMinusInfinity, std::memory_order_relaxed);
		}
		return;
	}
	// Without an event record the gain is 0, so the source adds nothing; a record without a volume
	// counts as 0.7.
	const float sourceGain = event != nullptr ? event->AsFloat(kRoFieldVolume, kDefaultVolume) * GetMultiplier() : 0.0f;
	ro_level_slot* slot = find_slot(input.sourceID, true);
	float left = kMinusInfinity;
	float right = kMinusInfinity;
	if (input.frame != nullptr) {
		void* source = input.frame->LockPixels();
		void* destination = output->LockPixels();
		// Never more than the output holds: a long input is cut to one tick.
		const int32_t frames = std::min(input.frame->GetSampleCount(), output->GetSampleCount());
		if (source != nullptr && destination != nullptr && frames > 0)
			mix_samples(input.frame, source, destination, frames, output->AsInt32(kMoBitsPerSample, 0),
				sourceGain * factor, &left, &right);
		output->UnlockPixels();
		input.frame->UnlockPixels();
	}
	// The levels are stored once, after mixing, so a reader never meets a half-measured peak. A
	// missing frame leaves them at minus infinity.
	slot->left.store(left, std::memory_order_relaxed);
	slot->right.store(right, std::memory_order_relaxed);
}

// Picks the primitive by the two sample sizes and the input's channels;
// any other combination is not mixed and leaves the levels at minus
// infinity, as for a silent source.
void roAudioMixer::mix_samples(roMediaFrame* input, void* source, void* destination, int32_t frames,
	int32_t outputBits, float gain, float* outLeft, float* outRight)
{
	const int32_t bits = input->AsInt32(kMoBitsPerSample, 0);
	const int32_t channels = input->AsInt32(kMoChannels, 0);
	// A 16-bit output takes only 16-bit sources; a 32-bit one takes both sizes.
	if (bits == 16 && outputBits == 16) {
		auto* d = static_cast<int16_t*>(destination);
		auto* s = static_cast<const int16_t*>(source);
		// Peaks of 16-bit samples are divided by 32768 before conversion to dB: 16384 becomes 0.5,
		// about -6 dB.
		int16_t left = 0;
		int16_t right = 0;
		if (channels == 2)
			Mix16Into16(s, d, frames, gain, &left, &right);
		else if (channels == 1)
			Mono16Into16(s, d, frames, gain, &left), right = left;
		else
			return;
		*outLeft = LinearToDB(float(left) / 32768.0f);
		*outRight = LinearToDB(float(right) / 32768.0f);
		return;
	}
	if (outputBits != 32 || (bits != 16 && bits != 32))
		return;
	auto* d = static_cast<float*>(destination);
	// These peaks are already relative to a full scale of 1.0, so they go to LinearToDB undivided.
	float left = 0.0f;
	float right = 0.0f;
	if (bits == 16 && channels == 2)
		Mix16Into32(static_cast<const int16_t*>(source), d, frames, gain, &left, &right);
	else if (bits == 16 && channels == 1)
		Mono16Into32(static_cast<const int16_t*>(source), d, frames, gain, &left), right = left;
	else if (bits == 32 && channels == 2)
		Mix32Into32(static_cast<const float*>(source), d, frames, gain, &left, &right);
	else if (bits == 32 && channels == 1)
		Mono32Into32(static_cast<const float*>(source), d, frames, gain, &left), right = left;
	else
		return;
	*outLeft = LinearToDB(left);
	*outRight = LinearToDB(right);
}
