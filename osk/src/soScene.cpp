#include "soScene.h"

#include <algorithm>
#include <cmath>

#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

// The nine motion channels the builds ease, in the order they are set.
constexpr int32_t kMotionChannels[] = { 1, 0, 2, 6, 7, 8, 3, 4, 5 };

constexpr int32_t kBuildFlyLeft = 0x10;
constexpr int32_t kBuildFlyRight = 0x40;
constexpr int32_t kBuildFlyUp = 0x100;
constexpr int32_t kBuildFlyDown = 0x4;
constexpr int32_t kBuildFade = 2;
constexpr int32_t kBuildTilt = 4;
constexpr int32_t kBuildGrow = 8;
constexpr int32_t kBuildEase = 16;
const zRect kDefaultBuild{ 340, 340, 2, 2 };  // stays in place, fades

// Building in slows down towards its place at time 2.
float ease_in(const soItemState& state, soDefaultEvaluator evaluate, int32_t channel, float time, float def)
{
	const float rest = 1 - time / 2;
	return evaluate(state, channel, 2 * (1 - rest * rest * rest), def);
}

// Building out speeds up away from its place at time 0.
float ease_out(const soItemState& state, soDefaultEvaluator evaluate, int32_t channel, float time, float def)
{
	const float part = time / 2;
	return evaluate(state, channel, 2 * part * part * part, def);
}

// Whether a build only fades, in place: its moves cancel (or there are
// none) and its one option besides easing is the fade. The default build
// is one.
bool fades_in_place(int32_t position, int32_t options)
{
	const bool across = ((position & kBuildFlyLeft) != 0) == ((position & kBuildFlyRight) != 0);
	const bool upDown = ((position & kBuildFlyUp) != 0) == ((position & kBuildFlyDown) != 0);
	return across && upDown && (options & ~kBuildEase) == kBuildFade;
}

// The build rect of a layer: in at left (place) and right (options), out
// at top and bottom.
zRect build_rect(const zRecord* layer)
{
	return layer != nullptr ? layer->AsRect(kSoFieldBuildInOut, kDefaultBuild) : kDefaultBuild;
}

// The incoming picture of a cross-fade lies under the outgoing one, whose
// opacity falls from a to 0: at t = time / 2 that one leaves 1 - (1 - t) a
// of what lies under it, so the incoming picture at opacity
// t b / (1 - (1 - t) a) weighs t b in the sum, and the outgoing one
// (1 - t) a. The envelope holds a at time 0 and b at time 2; where the
// outgoing picture still covers everything the incoming one is at b.
float reveal(const soItemState& state, soDefaultEvaluator evaluate, int32_t channel, float time, float def)
{
	const float a = evaluate(state, channel, 0, def);
	const float b = evaluate(state, channel, 2, def);
	const float t = std::clamp(time / 2, 0.0f, 1.0f);
	const float uncovered = 1 - (1 - t) * a;
	return uncovered > 1e-6f ? std::min(t * b / uncovered, 1.0f) : b;
}

// The transform with its crops (which belong to the picture, not the
// place) and its opacity taken from another.
soObjectTransform with_picture_of(const soObjectTransform& place, const soObjectTransform& picture, float opacity)
{
	soObjectTransform out = place;
	for (int32_t field = soObjectTransform::kCropLeft; field <= soObjectTransform::kCropBottom; field++)
		out.value[field] = picture.value[field];
	out.value[soObjectTransform::kOpacity] = opacity;
	return out;
}

// Whether two objects sit at one place: position, rotation, scale and
// pivot alike (opacity and crop belong to the picture).
bool same_place(const soObjectTransform& a, const soObjectTransform& b)
{
	constexpr float kTolerance = 1e-4f;
	for (int32_t field = soObjectTransform::kPositionX; field < soObjectTransform::kCropLeft; field++) {
		if (field == soObjectTransform::kOpacity)
			continue;
		if (std::fabs(a.value[field] - b.value[field]) > kTolerance)
			return false;
	}
	return true;
}

// Writes one side's layers into a transition scene's copy of that side.
void bake(soScene* scene, float time, const soLayerEntry* entries, int32_t count)
{
	for (int32_t i = 0;; i++) {
		soObjectTransform transform;
		soObjectInfo info;
		if (scene->Object(i, time, false, &transform, &info, nullptr) != 0)
			return;
		const int32_t position = info.inputIndex;
		if (position < 0 || position >= count)
			continue;
		const int32_t index = entries[position].inputIndex;
		if (index < 0 || index >= count)
			continue;
		const soLayerEntry* entry = nullptr;
		for (int32_t e = 0; e < count && entry == nullptr; e++) {
			if (entries[e].inputIndex == index && entries[e].objectId == 0)
				entry = &entries[e];
		}
		for (int32_t e = 0; e < count && entry == nullptr; e++) {
			if (entries[e].inputIndex == index)
				entry = &entries[e];
		}
		info.inputIndex = index;
		info.objectId = entries[index].objectId;
		// Storing merges the layer into the transform it is given: each
		// time gets the evaluated one, so the layer is merged once.
		soObjectTransform atStart = transform;
		scene->Object(i, 0, true, &atStart, &info, entry->layer);
		scene->Object(i, 2, true, &transform, &info, entry->layer);
	}
}

}  // namespace

const soLayerEntry* soMatchLayerEntry(const soLayerEntry* entries, int32_t count, const soObjectInfo& info)
{
	if (entries == nullptr)
		return nullptr;
	for (int32_t i = 0; i < count; i++) {
		if (entries[i].inputIndex == info.inputIndex && entries[i].objectId == info.objectId)
			return &entries[i];
	}
	for (int32_t i = 0; i < count; i++) {
		if (entries[i].inputIndex == info.inputIndex)
			return &entries[i];
	}
	return nullptr;
}

soScene::~soScene() = default;

int32_t soScene::AdvanceFlow(const float*, float*)
{
	return zerr_failed;
}

void soScene::DefaultTransform(soObjectTransform* transform) const
{
	if (transform == nullptr)
		return;
	float* v = transform->value;
	std::fill(v, v + soObjectTransform::kCropLeft, 0.0f);
	v[soObjectTransform::kPositionZ] = -10;
	v[soObjectTransform::kScaleX] = v[soObjectTransform::kScaleY] = v[soObjectTransform::kScaleZ] = 1;
	v[soObjectTransform::kOpacity] = 1;
}

int32_t soScene::GetObject(const char* name, soSceneObject** out)
{
	return fLibrary != nullptr ? fLibrary->GetObject(name, out) : zerr_failed;
}

int32_t soScene::AddRef(soSceneObject* object)
{
	return fLibrary != nullptr ? fLibrary->AddRef(object) : zerr_failed;
}

int32_t soScene::Release(soSceneObject* object)
{
	return fLibrary != nullptr ? fLibrary->Release(object) : zerr_failed;
}

const soMorphRecord* soScene::MorphRecord(int32_t n) const
{
	if (n < 0 || n >= int32_t(fMorphs.size()))
		return nullptr;
	return &fMorphs[size_t(n)];
}

int32_t soScene::Morph(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
	const soLayerEntry* entriesB, int32_t countB, float timeB)
{
	fMorphCount++;
	if (a == nullptr || b == nullptr)
		return 0;
	soObjectTransform ta, tb;
	if (a->Camera(timeA, false, &ta) == 0 && b->Camera(timeB, false, &tb) == 0) {
		Camera(0, true, &ta);
		Camera(2, true, &tb);
	}
	float colourA[3], colourB[3], intensityA = 0, intensityB = 0;
	if (a->Ambient(timeA, false, colourA, &intensityA) == 0 && b->Ambient(timeB, false, colourB, &intensityB) == 0) {
		Ambient(0, true, colourA, &intensityA);
		Ambient(2, true, colourB, &intensityB);
	}
	for (int32_t j = 0;; j++) {
		soLightParams paramsA, paramsB;
		if (a->Light(j, timeA, false, &ta, &paramsA) != 0 || b->Light(j, timeB, false, &tb, &paramsB) != 0)
			break;
		const int32_t n = AddLight();
		Light(n, 0, true, &ta, &paramsA);
		Light(n, 2, true, &tb, &paramsB);
	}

	std::vector<bool> usedA(size_t(a->ObjectCount()), false);
	std::vector<bool> usedB(size_t(b->ObjectCount()), false);
	morph_matched(a, entriesA, countA, timeA, b, entriesB, countB, timeB, usedA, usedB);
	morph_crossfades(a, entriesA, countA, timeA, b, entriesB, countB, timeB, usedA, usedB);

	for (int32_t j = 0; j < a->ObjectCount(); j++) {
		soObjectInfo info;
		if (a->Object(j, timeA, false, &ta, &info, nullptr) != 0)
			break;
		const soLayerEntry* entry = soMatchLayerEntry(entriesA, countA, info);
		if (usedA[size_t(j)] || entry == nullptr)
			continue;
		const int32_t n = AddObject(a->ObjectAt(j));
		a->Object(j, timeA, false, &ta, nullptr, entry->layer);
		info.inputIndex = entry->inputIndex;
		if (info.objectId == 0)
			info.objectId = entry->objectId;
		build(n, false, ta, entry->layer, info);
		usedA[size_t(j)] = true;
	}
	for (int32_t k = 0; k < b->ObjectCount(); k++) {
		soObjectInfo info;
		if (b->Object(k, timeB, false, &tb, &info, nullptr) != 0)
			break;
		const soLayerEntry* entry = soMatchLayerEntry(entriesB, countB, info);
		if (usedB[size_t(k)] || entry == nullptr)
			continue;
		const int32_t n = AddObject(b->ObjectAt(k));
		b->Object(k, timeB, false, &tb, nullptr, entry->layer);
		info.inputIndex = entry->inputIndex;
		info.objectId = entry->objectId;
		build(n, true, tb, entry->layer, info);
	}
	return 0;
}

// Objects of A and B fed by the same object id become one object moving
// from A's state to B's.
void soScene::morph_matched(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
	const soLayerEntry* entriesB, int32_t countB, float timeB, std::vector<bool>& usedA, std::vector<bool>& usedB)
{
	for (int32_t i = 0; i < a->ObjectCount(); i++) {
		soObjectTransform ta;
		soObjectInfo infoA;
		if (a->Object(i, timeA, false, &ta, &infoA, nullptr) != 0)
			return;
		const soLayerEntry* entryA = soMatchLayerEntry(entriesA, countA, infoA);
		if (entryA == nullptr)
			continue;
		const int32_t wanted = infoA.objectId != 0 ? infoA.objectId : entryA->objectId;
		for (int32_t k = 0; k < b->ObjectCount(); k++) {
			if (usedB[size_t(k)])
				continue;
			soObjectTransform tb;
			soObjectInfo infoB;
			if (b->Object(k, timeB, false, &tb, &infoB, nullptr) != 0)
				break;
			const soLayerEntry* entryB = soMatchLayerEntry(entriesB, countB, infoB);
			if (entryB == nullptr || entryB->objectId != wanted)
				continue;
			const int32_t n = AddObject(b->ObjectAt(k));
			a->Object(i, timeA, false, &ta, nullptr, entryA->layer);
			b->Object(k, timeB, false, &tb, nullptr, entryB->layer);
			soObjectInfo info = infoA;
			info.inputIndex = entryB->inputIndex;
			info.objectId = entryB->objectId;
			Object(n, 0, true, &ta, &info, entryA->layer);
			Object(n, 2, true, &tb, &info, entryB->layer);
			usedA[size_t(i)] = true;
			usedB[size_t(k)] = true;
			break;
		}
	}
}

// An object of A that would fade out where it is and an object of B
// showing the same input of its layer at the same place that would fade
// in there become a cross-fade: two objects at that place, B's picture
// under A's, A's fading out and B's revealed (its opacity evaluated by
// reveal) so that the two weigh one in all, and the picture does not
// change through the take. Two separate fades would dip: half-way the
// incoming picture at half opacity lands on what is below, and the
// outgoing one at half opacity hides half of that again. The same input at
// another place is no such case: A fades out where it is and B fades in
// where it is, never one picture sliding from one place to the other.
void soScene::morph_crossfades(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
	const soLayerEntry* entriesB, int32_t countB, float timeB, std::vector<bool>& usedA, std::vector<bool>& usedB)
{
	for (int32_t i = 0; i < a->ObjectCount(); i++) {
		soObjectTransform ta;
		soObjectInfo infoA;
		if (a->Object(i, timeA, false, &ta, &infoA, nullptr) != 0)
			return;
		const soLayerEntry* entryA = soMatchLayerEntry(entriesA, countA, infoA);
		if (usedA[size_t(i)] || entryA == nullptr)
			continue;
		const zRect outA = build_rect(entryA->layer);
		if (!fades_in_place(outA.top, outA.bottom))
			continue;
		for (int32_t k = 0; k < b->ObjectCount(); k++) {
			if (usedB[size_t(k)])
				continue;
			soObjectTransform tb;
			soObjectInfo infoB;
			if (b->Object(k, timeB, false, &tb, &infoB, nullptr) != 0)
				break;
			const soLayerEntry* entryB = soMatchLayerEntry(entriesB, countB, infoB);
			if (entryB == nullptr || entryB->inputIndex != entryA->inputIndex)
				continue;
			const zRect inB = build_rect(entryB->layer);
			if (!fades_in_place(inB.left, inB.right))
				continue;
			a->Object(i, timeA, false, &ta, nullptr, entryA->layer);
			b->Object(k, timeB, false, &tb, nullptr, entryB->layer);
			if (!same_place(ta, tb))
				continue;
			const float opacityA = ta.value[soObjectTransform::kOpacity];

			const int32_t outgoing = AddObject(a->ObjectAt(i));
			infoA.inputIndex = entryA->inputIndex;
			if (infoA.objectId == 0)
				infoA.objectId = entryA->objectId;
			soObjectTransform atEnd = with_picture_of(tb, ta, 0);
			Object(outgoing, 0, true, &ta, &infoA, entryA->layer);
			Object(outgoing, 2, true, &atEnd, &infoA, entryA->layer);

			// Added after the outgoing object, so drawn before it.
			const int32_t incoming = AddObject(b->ObjectAt(k));
			infoB.inputIndex = entryB->inputIndex;
			infoB.objectId = entryB->objectId;
			soObjectTransform atStart = with_picture_of(ta, tb, opacityA);
			Object(incoming, 0, true, &atStart, &infoB, entryB->layer);
			Object(incoming, 2, true, &tb, &infoB, entryB->layer);
			SetChannelEvaluator(incoming, reveal, soObjectTransform::kOpacity);
			usedA[size_t(i)] = true;
			usedB[size_t(k)] = true;
			break;
		}
	}
}

// Object index of this scene comes in (or goes out) by the layer's build
// rect: its place and state at rest at one end, moved, grown, tilted or
// faded at the other.
void soScene::build(int32_t index, bool in, const soObjectTransform& rest, const zRecord* layer, const soObjectInfo& info)
{
	const zRect rect = build_rect(layer);
	const int32_t position = in ? rect.left : rect.top;
	const int32_t options = in ? rect.right : rect.bottom;
	soObjectTransform moved = rest;
	float* v = moved.value;
	float min[3] = {}, max[3] = {};
	if (soSceneObject* object = ObjectAt(index); object != nullptr)
		object->GetBounds(min, max);
	const float sx = max[0] - min[0];
	const float sy = max[1] - min[1];
	if (options & kBuildGrow) {
		v[soObjectTransform::kScaleX] *= 2;
		v[soObjectTransform::kScaleY] *= 2;
	}
	if (options & kBuildTilt)
		v[soObjectTransform::kBank] = (position & kBuildFlyLeft) ? -15.0f : 15.0f;
	if (options & kBuildFade)
		v[soObjectTransform::kOpacity] = 0;
	if (position & kBuildFlyLeft)
		v[soObjectTransform::kPositionX] -= 2 * Width() + sx / 2;
	if (position & kBuildFlyRight)
		v[soObjectTransform::kPositionX] += 2 * Width() + sx / 2;
	if (position & kBuildFlyUp)
		v[soObjectTransform::kPositionY] += 2 * Height() + sy / 2;
	if (position & kBuildFlyDown)
		v[soObjectTransform::kPositionY] -= 2 * Height() + sy / 2;
	const soChannelEvaluator easing = (options & kBuildEase) ? (in ? ease_in : ease_out) : nullptr;
	for (int32_t channel : kMotionChannels)
		SetChannelEvaluator(index, easing, channel);

	soObjectInfo stored = info;
	soObjectTransform atRest = rest;
	Object(index, 0, true, in ? &moved : &atRest, &stored, layer);
	Object(index, 2, true, in ? &atRest : &moved, &stored, layer);
}

void soScene::AddMorph(soScene* a, const soLayerEntry* entriesA, int32_t countA, float timeA, soScene* b,
	const soLayerEntry* entriesB, int32_t countB, float timeB)
{
	soMorphRecord record;
	record.sceneA = a;
	record.sceneB = b;
	record.countA = std::clamp(countA, 0, soMorphRecord::kMaxEntries);
	record.countB = std::clamp(countB, 0, soMorphRecord::kMaxEntries);
	if (entriesA != nullptr)
		std::copy_n(entriesA, record.countA, record.entriesA);
	else
		record.countA = 0;
	if (entriesB != nullptr)
		std::copy_n(entriesB, record.countB, record.entriesB);
	else
		record.countB = 0;
	record.timeA = timeA;
	record.timeB = timeB;
	if (a != nullptr)
		bake(a, timeA, record.entriesA, record.countA);
	if (b != nullptr)
		bake(b, timeB, record.entriesB, record.countB);
	fMorphs.push_back(record);
}
