/*
 * Parses the text of a LightWave scene and keeps its objects, lights, camera and ambient light as
 * keyed states that can be read or overwritten at a given time. Load reads the file and passes it
 * to LoadText, which feeds handle_line one line at a time; fCurrent and fChannel remember which
 * item and channel the following lines belong to. Keys are appended unsorted and settled once at
 * the end. fObjects and fObjectStates run in parallel, so an entry is added to or removed from
 * both together, and a listed object's reference is given back when it leaves.
 */
#include "soLightWaveScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "soObjectKeys.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

using T = soObjectTransform;

// A transform for a missing item: everything 0 but the opacity.
void missing_transform(soObjectTransform* transform)
{
	if (transform == nullptr)
		return;
	std::fill(std::begin(transform->value), std::end(transform->value), 0.0f);
	transform->value[T::kOpacity] = 1;
}

bool all_finite(std::initializer_list<float> values)
{
	// The %f of sscanf accepts "nan" and "inf", and a NaN time would break the ordering that the
	// envelopes' searches rely on.
	return std::all_of(values.begin(), values.end(), [](float v) { return std::isfinite(v); });
}

bool starts_with(const char* line, const char* keyword)
{
	return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

}  // namespace

soScene* soLightWaveScene_New(soTextureSet* textureSet, soObjectLibrary* library)
{
	return new soLightWaveScene(textureSet, library);
}

void soMergeLayer(const zRecord& layer, soObjectTransform* transform)
{
	float* v = transform->value;
	// Offsets add while scale and opacity multiply, so a missing field defaults to 0 or 1 and
	// changes nothing: a keyed scale of 0.5 under a layer scale of 2 becomes 1.
	const zFloatPoint position = layer.AsFloatPoint(kSoFieldPosition, zFloatPoint(0, 0));
	v[T::kPositionX] += position.x;
	v[T::kPositionY] += position.y;
	const zFloatPoint rotation = layer.AsFloatPoint(kSoFieldRotation, zFloatPoint(0, 0));
	v[T::kPitch] += rotation.x;
	v[T::kHeading] += rotation.y;
	const zFloatPoint scale = layer.AsFloatPoint(kSoFieldScale, zFloatPoint(1, 1));
	v[T::kScaleX] *= scale.x;
	v[T::kScaleY] *= scale.y;
	const zFloatPoint offset = layer.AsFloatPoint(kSoFieldRotationOffset, zFloatPoint(0, 0));
	v[T::kPivotX] += offset.x;
	v[T::kPivotY] += offset.y;
	v[T::kOpacity] *= layer.AsFloat(kSoFieldOpacity, 1.0f);
	if (layer.ExistsID(kSoFieldCropRect)) {
		const zRect crop = layer.AsRect(kSoFieldCropRect, zRect());
		v[T::kCropLeft] += float(crop.left);
		v[T::kCropTop] += float(crop.top);
		v[T::kCropRight] += float(crop.right);
		v[T::kCropBottom] += float(crop.bottom);
	}
}

soLightWaveScene::soLightWaveScene(soTextureSet* textureSet, soObjectLibrary* library)
	: soScene(textureSet, library)
{
	// These are scene-file axes: soConvertTransform negates Z, which turns -10 into the 10 units
	// the renderer's perspective is built for.
	soObjectTransform camera;
	camera.value[T::kPositionZ] = -10;
	fCamera.Store(0, camera);
	// The ambient state uses channels 0 to 2 for the colour and 3 for the intensity, not for
	// position and heading.
	for (int32_t channel = 0; channel < 3; channel++)
		fAmbient.SetKey(channel, 1, 0);
	fAmbient.SetKey(3, 0.25f, 0);
	add_default_light();
}

soLightWaveScene::~soLightWaveScene()
{
	clear_objects();
}

void soLightWaveScene::add_default_light()
{
	auto light = std::make_unique<soItemState>();
	soObjectTransform place;
	place.value[T::kPositionX] = -2;
	place.value[T::kPositionY] = 2;
	place.value[T::kPositionZ] = -2;
	place.value[T::kPitch] = 0.6108652f;    // 35 degrees
	place.value[T::kHeading] = 0.7853981f;  // 45 degrees
	light->Store(0, place);
	light->light = soLightParams{ kSoLightDistant, 1, 1, 1, 1, 180 };
	fLights.push_back(std::move(light));
}

void soLightWaveScene::clear_objects()
{
	for (soSceneObject* object : fObjects)
		Release(object);
	fObjects.clear();
	fObjectStates.clear();
	fCurrent = nullptr;
}

float soLightWaveScene::Width() const
{
	return kSoSceneWidth;
}

float soLightWaveScene::Height() const
{
	return kSoSceneHeight;
}

void soLightWaveScene::Assign(const soScene& other)
{
	const auto* source = dynamic_cast<const soLightWaveScene*>(&other);
	// Assigning a scene to itself would clear the source before it is copied. Objects that both
	// scenes share survive the clearing through the source's references.
	if (source == nullptr || source == this)
		return;
	clear_objects();
	fLights.clear();
	for (size_t i = 0; i < source->fObjects.size(); i++) {
		auto state = std::make_unique<soItemState>();
		state->CopyFrom(*source->fObjectStates[i]);
		AddRef(source->fObjects[i]);
		fObjects.push_back(source->fObjects[i]);
		fObjectStates.push_back(std::move(state));
	}
	for (const auto& light : source->fLights) {
		auto state = std::make_unique<soItemState>();
		state->CopyFrom(*light);
		fLights.push_back(std::move(state));
	}
	// The camera and ambient light keep their own keys where the other
	// scene has no envelope.
	for (auto [to, from] : { std::pair{ &fCamera, &source->fCamera }, { &fAmbient, &source->fAmbient } }) {
		for (size_t channel = 0; channel < to->envelopes.size(); channel++) {
			if (from->envelopes[channel])
				to->envelopes[channel] = std::make_unique<soEnvelope>(*from->envelopes[channel]);
		}
	}
	fCameraTarget = source->fCameraTarget;
	fChannel = source->fChannel;
	fChannelCount = source->fChannelCount;
}

int32_t soLightWaveScene::AdvanceFlow(const float* step, float* place)
{
	if (step == nullptr || place == nullptr)
		return zerr_bad_argument;
	// The steps are percentages of the extents in place[2] and place[3]: a step of 50 with an
	// extent of 2 moves by 1.
	const float dx = step[0] / 100 * place[2];
	const float dy = step[1] / 100 * place[3];
	// The old position decides the wrap: one past the right edge starts the next row, half a step
	// in from the left edge and dy lower.
	if (place[0] > kSoSceneWidth / 2) {
		place[0] = -kSoSceneWidth / 2 + dx / 2;
		place[1] -= dy;
	} else {
		place[0] += dx;
	}
	// The place has been changed by now even when this fails, which reports a row more than half a
	// step below the bottom edge.
	return place[1] < -(kSoSceneHeight / 2 + dy / 2) ? zerr_failed : 0;
}

int32_t soLightWaveScene::RemoveObject(int32_t index)
{
	if (index < 0 || index >= ObjectCount())
		return zerr_failed;
	soSceneObject* object = fObjects[size_t(index)];
	// fCurrent would dangle once the erase below frees the state.
	if (fCurrent == fObjectStates[size_t(index)].get())
		fCurrent = nullptr;
	fObjects.erase(fObjects.begin() + index);
	fObjectStates.erase(fObjectStates.begin() + index);
	return object != nullptr ? Release(object) : 0;
}

int32_t soLightWaveScene::Load(const char* path, uint32_t kind)
{
	if (path == nullptr || std::strlen(path) >= kMaxPath)
		return zerr_failed;
	// Set before the file is opened, so a failed attempt also counts as loaded.
	fLoaded = true;
	fPath = path;
	std::FILE* file = std::fopen(path, "rb");
	if (file == nullptr)
		return zerr_failed;
	std::vector<char> text;
	char chunk[65536];
	size_t got = 0;
	int32_t result = 0;
	while ((got = std::fread(chunk, 1, sizeof(chunk), file)) > 0) {
		// Checked before appending, so the text stays within kMaxFileBytes; a larger file is
		// rejected with nothing parsed.
		if (text.size() + got > kMaxFileBytes) {
			result = zerr_no_memory;
			break;
		}
		text.insert(text.end(), chunk, chunk + got);
	}
	if (result == 0 && std::ferror(file))
		result = zerr_failed;
	std::fclose(file);
	if (result != 0)
		return result;
	return LoadText(text.data(), text.size(), path, kind);
}

int32_t soLightWaveScene::LoadText(const char* text, size_t length, const char* path, uint32_t kind)
{
	if (path == nullptr || std::strlen(path) >= kMaxPath || (text == nullptr && length > 0))
		return zerr_failed;
	fLoaded = true;
	fPath = path;
	// The lights are replaced, the default one included, while objects already in the scene stay
	// and the loaded ones are added after them.
	fLights.clear();
	fCurrent = nullptr;
	size_t at = 0;
	char line[kMaxLine + 1];
	int32_t result = 0;
	while (at < length && result == 0) {
		size_t count = 0;
		bool ended = false;
		while (at < length && text[at] != '\n' && text[at] != '\r') {
			// A zero byte or an overlong line ends the reading.
			if (text[at] == '\0' || count == kMaxLine) {
				// The partial line is dropped and the lines before it stand, with the result still
				// 0. A line of exactly kMaxLine characters still fits.
				ended = true;
				break;
			}
			line[count++] = text[at++];
		}
		if (ended)
			break;
		line[count] = '\0';
		while (at < length && (text[at] == '\n' || text[at] == '\r'))
			at++;
		result = handle_line(line, kind);
	}
	// Needed after an error too: the keys read until then are kept, and Evaluate expects them in
	// order.
	settle_envelopes();
	return result;
}

void soLightWaveScene::settle_envelopes()
{
	for (const auto& state : fObjectStates)
		state->SettleEnvelopes();
	for (const auto& state : fLights)
		state->SettleEnvelopes();
	fCamera.SettleEnvelopes();
	fAmbient.SettleEnvelopes();
}

// 0, or kErrTooManyKeys for a key that would overfill its envelope.
int32_t soLightWaveScene::handle_line(const char* line, uint32_t kind)
{
	// An opening brace may precede a keyword, as in "{ Envelope".
	while (*line == ' ' || *line == '\t' || *line == '{')
		line++;
	soItemState* item = fCurrent;
	const bool channelValid = fChannel >= 0 && fChannel < kSoChannelCount;
	int number = 0, second = 0;
	float x = 0, y = 0, z = 0;
	if (starts_with(line, "LoadObjectLayer")) {
		char objectPath[kMaxLine + 1];
		// The width lets sscanf write up to 1023 bytes, so objectPath must not be smaller than
		// that; the path ends at the first blank.
		if (std::sscanf(line, "LoadObjectLayer %d %1022s", &number, objectPath) == 2)
			load_object(objectPath, kind);
	} else if (starts_with(line, "ShowObject")) {
		if (item != nullptr && std::sscanf(line, "ShowObject %d %d", &number, &second) == 2)
			item->info.inputIndex = second;
	} else if (starts_with(line, "AddCamera")) {
		fCurrent = &fCamera;
		// There is one camera: AddCamera empties it, default position included, and a channel that
		// gets no keys afterwards reads as its default, 0 for the position.
		fCamera.ClearEnvelopes();
	} else if (starts_with(line, "AmbientColor")) {
		if (std::sscanf(line, "AmbientColor %f %f %f", &x, &y, &z) == 3 && all_finite({ x, y, z })) {
			fAmbient.SetKey(0, x, 0);
			fAmbient.SetKey(1, y, 0);
			fAmbient.SetKey(2, z, 0);
		}
	} else if (starts_with(line, "AmbientIntensity")) {
		if (std::sscanf(line, "AmbientIntensity %f", &x) == 1 && all_finite({ x }))
			fAmbient.SetKey(3, x, 0);
	} else if (starts_with(line, "AddLight")) {
		fLights.push_back(std::make_unique<soItemState>());
		fCurrent = fLights.back().get();
	} else if (starts_with(line, "LightType")) {
		const uint32_t types[] = { kSoLightDistant, kSoLightPoint, kSoLightSpot };
		if (item != nullptr && std::sscanf(line, "LightType %d", &number) == 1 && number >= 0 && number <= 2)
			item->light.type = types[number];
	} else if (starts_with(line, "LightConeAngle")) {
		if (item != nullptr && std::sscanf(line, "LightConeAngle %f", &x) == 1 && all_finite({ x }))
			item->light.coneAngle = x;
	} else if (starts_with(line, "LightIntensity")) {
		if (item != nullptr && std::sscanf(line, "LightIntensity %f", &x) == 1 && all_finite({ x }))
			item->light.intensity = x;
	} else if (starts_with(line, "LightColor")) {
		if (item != nullptr && std::sscanf(line, "LightColor %f %f %f", &x, &y, &z) == 3 && all_finite({ x, y, z })) {
			item->light.red = x;
			item->light.green = y;
			item->light.blue = z;
		}
	} else if (starts_with(line, "NumChannels")) {
		if (std::sscanf(line, "NumChannels %d", &number) == 1)
			fChannelCount = number;
	} else if (starts_with(line, "Channel")) {
		if (std::sscanf(line, "Channel %d", &number) == 1)
			fChannel = number;
	} else if (starts_with(line, "TargetItem")) {
		if (fCurrent == &fCamera && std::sscanf(line, "TargetItem %d", &number) == 1)
			fCameraTarget = number;
	} else if (starts_with(line, "PivotPosition")) {
		if (item != nullptr && std::sscanf(line, "PivotPosition %f %f %f", &x, &y, &z) == 3 && all_finite({ x, y, z })) {
			// Negated because soApplyTransform translates by the stored value, which brings the
			// pivot point to the centre of rotation: a pivot of 1 is stored as -1.
			item->SetKey(T::kPivotX, -x, 0);
			item->SetKey(T::kPivotY, -y, 0);
			item->SetKey(T::kPivotZ, -z, 0);
		}
	} else if (starts_with(line, "Envelope")) {
		if (item != nullptr && channelValid) {
			auto& envelope = item->envelopes[size_t(fChannel)];
			if (envelope)
				envelope->Clear();
			else
				envelope = std::make_unique<soEnvelope>();
		}
	} else if (starts_with(line, "Key")) {
		// A line gives the value first, then the time. Appending leaves the sorting to the end of
		// the load, and with the channel already checked AppendKey can fail only on a full
		// envelope. Z scale keys are stored as 1 whatever the line says.
		if (item != nullptr && channelValid && std::sscanf(line, "Key %f %f", &x, &y) == 2 && all_finite({ x, y }) &&
			!item->AppendKey(fChannel, fChannel == T::kScaleZ ? 1.0f : x, y))
			return kErrTooManyKeys;
	}
	return 0;
}

// The object file itself is not read: the library's quad stands for it.
void soLightWaveScene::load_object(const char* objectPath, uint32_t kind)
{
	// Cleared first, so that when the object fails to load, its lines are ignored instead of
	// changing the previous item.
	fCurrent = nullptr;
	soSceneObject* object = nullptr;
	if (GetObject(objectPath, &object) != 0 || object == nullptr)
		return;
	const char* name = std::strrchr(objectPath, '/');
	name = name != nullptr ? name + 1 : objectPath;
	const size_t folder = fPath.rfind('/');
	// The bare file name is tried beside the scene first: with the scene at "show/a.lws",
	// "objects/b.lwo" becomes "show/b.lwo". The path as written comes second.
	const std::string beside = (folder != std::string::npos ? fPath.substr(0, folder) : std::string(".")) + "/" + name;
	if (!object->Load(beside.c_str(), kind) && !object->Load(objectPath, kind)) {
		Release(object);
		return;
	}
	auto state = std::make_unique<soItemState>();
	state->object = object;
	// Taken before the move below; moving the unique_ptr leaves the state at its address.
	fCurrent = state.get();
	fObjects.push_back(object);
	fObjectStates.push_back(std::move(state));
}

void soLightWaveScene::DrawOrder(soDrawOrderPair* order, int32_t count) const
{
	if (order == nullptr)
		return;
	const int32_t n = std::min(count, ObjectCount());
	for (int32_t i = 0; i < n; i++)
		order[i] = soDrawOrderPair{ float(i), i };
	// The larger key goes first, so three objects come out as 2, 1, 0. The difference is cut to a
	// whole number, so keys less than 1 apart would count as equal and keep their order.
	std::stable_sort(order, order + n,
		[](const soDrawOrderPair& a, const soDrawOrderPair& b) { return int32_t(a.key - b.key) > 0; });
}

soSceneObject* soLightWaveScene::ObjectAt(int32_t index) const
{
	if (index < 0 || index >= ObjectCount())
		return nullptr;
	return fObjects[size_t(index)];
}

const soItemState* soLightWaveScene::ObjectState(int32_t index) const
{
	if (index < 0 || index >= ObjectCount())
		return nullptr;
	return fObjectStates[size_t(index)].get();
}

int32_t soLightWaveScene::Camera(float time, bool store, soObjectTransform* transform)
{
	if (transform == nullptr)
		return zerr_bad_argument;
	if (store)
		fCamera.Store(time, *transform);
	else
		fCamera.Evaluate(time, transform);
	return 0;
}

int32_t soLightWaveScene::Ambient(float time, bool store, float colour[3], float* intensity)
{
	if (colour == nullptr || intensity == nullptr)
		return zerr_bad_argument;
	if (store) {
		for (int32_t channel = 0; channel < 3; channel++)
			fAmbient.SetKey(channel, colour[channel], time);
		fAmbient.SetKey(3, *intensity, time);
		return 0;
	}
	for (int32_t channel = 0; channel < 3; channel++)
		colour[channel] = fAmbient.ChannelValue(channel, time, 0);
	*intensity = fAmbient.ChannelValue(3, time, 0);
	return 0;
}

int32_t soLightWaveScene::Light(int32_t index, float time, bool store, soObjectTransform* transform,
	soLightParams* params)
{
	if (index < 0 || index >= LightCount()) {
		// A read still fills the transform, with opacity 1 and zero scale, while a store leaves
		// the caller's values alone. The params are not filled.
		if (!store)
			missing_transform(transform);
		return zerr_failed;
	}
	soItemState& state = *fLights[size_t(index)];
	if (store) {
		if (transform != nullptr)
			state.Store(time, *transform);
		if (params != nullptr)
			state.light = *params;
		return 0;
	}
	if (transform != nullptr)
		state.Evaluate(time, transform);
	if (params != nullptr)
		*params = state.light;
	return 0;
}

int32_t soLightWaveScene::Object(int32_t index, float time, bool store, soObjectTransform* transform,
	soObjectInfo* info, const zRecord* layer)
{
	if (index < 0 || index >= ObjectCount()) {
		if (!store)
			missing_transform(transform);
		return zerr_failed;
	}
	soItemState& state = *fObjectStates[size_t(index)];
	if (info != nullptr) {
		if (store)
			state.info = *info;
		else
			*info = state.info;
	}
	if (transform == nullptr)
		return 0;
	// A morph was built from merged states: its layers are in already.
	const bool merge = layer != nullptr && MorphCount() == 0;
	if (store) {
		if (merge)
			soMergeLayer(*layer, transform);
		state.Store(time, *transform);
	} else {
		// Evaluate overwrites the whole transform, so the layer has to be merged afterwards: a
		// keyed X of 1 and a layer X of 0.5 read as 1.5.
		state.Evaluate(time, transform);
		if (merge)
			soMergeLayer(*layer, transform);
	}
	return 0;
}

int32_t soLightWaveScene::SetChannelEvaluator(int32_t object, soChannelEvaluator evaluator, int32_t channel)
{
	if (object < 0 || object >= ObjectCount() || channel < 0 || channel >= kSoChannelCount)
		return zerr_failed;
	// The index is a channel, not a transform field, so 3 is heading. A null evaluator brings the
	// envelope back.
	fObjectStates[size_t(object)]->evaluators[size_t(channel)] = evaluator;
	return 0;
}

int32_t soLightWaveScene::AddObject(soSceneObject* object)
{
	// The list takes its own reference before anything is added, so a failure leaves the scene
	// unchanged. Null is allowed and makes an entry with a state but no object.
	if (object != nullptr && AddRef(object) < 0)
		return zerr_failed;
	auto state = std::make_unique<soItemState>();
	state->object = object;
	fObjects.push_back(object);
	fObjectStates.push_back(std::move(state));
	return ObjectCount() - 1;
}

int32_t soLightWaveScene::AddLight()
{
	fLights.push_back(std::make_unique<soItemState>());
	return LightCount() - 1;
}
