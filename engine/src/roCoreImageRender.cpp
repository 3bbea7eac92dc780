/*
 * Brings a filter state up to date for one render and draws it. The order matters: SetContext
 * drops what belongs to another context, SetImages binds the inputs, the event or parameter step
 * then fills the chain or the transition, and Draw picks which of the two to run. The state's own
 * images are bound to filters as pointers, so their contents can change without binding again and
 * an input can be recognised by its address.
 */
#include <cstring>
#include <string>

#include "roCoreImageFilterRenderer.h"
#include "roFieldIDs.h"
#include "roFilterAccessor.h"
#include "roFilterChain.h"
#include "roFilterDrawer.h"
#include "roUndoableSetter.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr int32_t kFilterEventType = 7;
constexpr const char* kShadingKey = "inputShadingImage";

bool same_image(const roFilterImage& a, const roFilterImage& b)
{
	return a.texture == b.texture && a.width == b.width && a.height == b.height && a.stamp == b.stamp;
}

// The "filter_list" of an event: its own child, else that of its first
// filter event.
const zRecord* filter_list_of(const zRecord* event)
{
	if (event == nullptr)
		return nullptr;
	if (const zRecord* list = roFindTaggedChild(event, "filter_list"))
		return list;
	for (int32_t i = 0; i < event->ChildCount(); i++) {
		const zRecord* child = event->Child(uint32_t(i));
		// The first filter event decides: when it has no list the result is null, and later events
		// are not tried.
		if (child->AsInt32(kRoFieldEventType, 0) == kFilterEventType)
			return roFindTaggedChild(child, "filter_list");
	}
	return nullptr;
}

// Whether an image parameter of the list names a source (not one of the
// choices 0 to 3): the source's frame is lent for one render only.
bool names_sources(const zRecord& list)
{
	for (const zRecord* filter : list.Children()) {
		for (const zRecord* parameter : filter->Children()) {
			if (parameter->AsUInt32(kVarType, 0) == roFilterAccessor::kTypeImage
				&& parameter->AsInt32(kRoFieldValue, 0) > 3)
				return true;
		}
	}
	return false;
}

bool has_input(const roImageFilter& filter, const char* key)
{
	for (const roFilterAttribute& attribute : filter.Attributes()) {
		if (std::strcmp(attribute.key, key) == 0)
			return attribute.kind == roFilterAttribute::kImage;
	}
	return false;
}

// The shading picture is read on first need: when an input shows it.
int32_t ready_shading(roCoreImageState* state, const roImageFilter& filter, const char* shadingPath)
{
	if (state->shading.texture != 0)
		return 0;
	bool needed = false;
	// Need is told by address, so the inputs must already be bound; the picture's texture is still
	// 0 at this point.
	for (const roFilterAttribute& attribute : filter.Attributes())
		needed = needed || (attribute.kind == roFilterAttribute::kImage && filter.GetImage(attribute.key) == &state->shading);
	return needed ? state->drawer->Shading(shadingPath, &state->shading) : 0;
}

int32_t draw_transition(roCoreImageState* state, float t, const char* shadingPath)
{
	roImageFilter& filter = *state->transition;
	filter.SetFloat("inputTime", t);
	// Inputs that neither SetImages nor the parameters have set get a picture here: the shading
	// for its own key, image A for the others. This comes before ready_shading, which looks for
	// that binding.
	for (const roFilterAttribute& attribute : filter.Attributes()) {
		if (attribute.kind == roFilterAttribute::kImage && filter.GetImage(attribute.key) == nullptr)
			filter.SetImage(attribute.key,
				std::strcmp(attribute.key, kShadingKey) == 0 ? &state->shading : &state->imageA);
	}
	if (int32_t err = ready_shading(state, filter, shadingPath); err != 0)
		return err;
	return state->drawer->Draw(filter, int32_t(state->width), int32_t(state->height));
}

// Each filter with an image input takes the one before's output, the
// first image A; all but the last draw into the drawer's pictures.
int32_t draw_chain(roCoreImageState* state, const char* shadingPath)
{
	const int32_t width = int32_t(state->width);
	const int32_t height = int32_t(state->height);
	const roFilterImage* running = &state->imageA;
	for (size_t k = 0; k < state->chain.size(); k++) {
		roImageFilter& filter = *state->chain[k];
		if (has_input(filter, "inputImage"))
			filter.SetImage("inputImage", running);
		if (int32_t err = ready_shading(state, filter, shadingPath); err != 0)
			return err;
		if (k + 1 == state->chain.size())
			return state->drawer->Draw(filter, width, height);
		// Two pictures take turns, so a filter does not read the one it writes. With four filters,
		// 0 writes picture 0, 1 reads 0 and writes 1, 2 reads 1 and writes 0, and 3 draws to the
		// current target.
		roFilterImage* out = &state->linked[k % 2];
		if (int32_t err = state->drawer->DrawToImage(filter, width, height, int32_t(k % 2), out); err != 0)
			return err;
		running = out;
	}
	return 0;
}

}  // namespace

void roCoreImageState_SetContext(roCoreImageState* state, int32_t width, int32_t height, const void* context)
{
	state->width = float(width);
	state->height = float(height);
	if (state->context == context)
		return;
	// The drawer and the textures belong to the former context, so they are forgotten here and
	// made or supplied again for the new one.
	state->drawer.reset();
	state->imageA = roFilterImage();
	state->imageB = roFilterImage();
	state->shading = roFilterImage();
	state->linked[0] = state->linked[1] = roFilterImage();
	state->context = context;
	state->changeCount++;
}

void roCoreImageState_SetImages(roCoreImageState* state, const roFilterImage& a, const roFilterImage* b)
{
	if (state->transition != nullptr) {
		// Cleared on each render so that no pointer to a source frame lent for the last one
		// remains.
		for (const roFilterAttribute& attribute : state->transition->Attributes()) {
			if (attribute.kind == roFilterAttribute::kImage)
				state->transition->SetImage(attribute.key, nullptr);
		}
	}
	if (!same_image(state->imageA, a)) {
		state->imageA = a;
		state->changeCount++;
	}
	// B keeps its texture and stamp but takes A's size: with A at 1920 by 1080, a B of 1280 by 720
	// is recorded as 1920 by 1080. Without B, the blank image makes Draw turn to the chain.
	const roFilterImage bImage = b != nullptr ? roFilterImage{ b->texture, a.width, a.height, b->stamp } : roFilterImage();
	if (!same_image(state->imageB, bImage)) {
		state->imageB = bImage;
		state->changeCount++;
	}
	if (state->transition != nullptr) {
		state->transition->SetImage("inputImage", &state->imageA);
		if (b != nullptr)
			state->transition->SetImage("inputTargetImage", &state->imageB);
	}
}

void roCoreImageEntry_ApplyFilterEvents(roCoreImageContextEntry* entry, roImageFilterCatalogue* catalogue,
	const zRecord* e0, const zRecord* e1, float t, bool transitionRenderer)
{
	if (entry == nullptr || entry->state == nullptr || e0 == nullptr)
		return;
	roCoreImageState* state = entry->state.get();
	if (e1 != nullptr) {
		const zRecord* l0 = filter_list_of(e0);
		const zRecord* l1 = filter_list_of(e1);
		// Between two events the second one's list leads, and the first one's is passed with it
		// together with t. A transition renderer leaves the chain alone here.
		if (!transitionRenderer && l1 != nullptr)
			roFilterChain_Apply(state, catalogue, *l1, l0, t, false);
		return;
	}
	// A different event record has its list applied whatever the stamp. For the same record, stamp
	// 5 after stamp 5 is normally skipped, while 6 is applied.
	const bool forced = entry->lastEvent != e0;
	entry->lastEvent = e0;
	for (int32_t i = 0; i < e0->ChildCount(); i++) {
		const zRecord* child = e0->Child(uint32_t(i));
		if (child->AsInt32(kRoFieldEventType, 0) != kFilterEventType)
			continue;
		const int32_t stamp = child->AsInt32(kRoFieldTimestamp, 0);
		const zRecord* list = roFindTaggedChild(child, "filter_list");
		// A chain that draws sources takes their frames anew each render.
		if (!forced && stamp == entry->filterStamp && (list == nullptr || !names_sources(*list)))
			continue;
		if (list != nullptr)
			roFilterChain_Apply(state, catalogue, *list, nullptr, 0.0f, true);
		entry->filterStamp = stamp;
		return;
	}
}

int32_t roCoreImageState_Draw(roCoreImageState* state, float t, const char* programPath, const char* shadingPath)
{
	if (state == nullptr)
		return zerr_bad_argument;
	const std::string path = programPath != nullptr ? programPath : "";
	// The shading picture came from the drawer being dropped, so it goes too and is read again
	// when needed.
	if (state->drawer != nullptr && state->drawer->ProgramPath() != path) {
		state->drawer.reset();
		state->shading = roFilterImage();
	}
	if (state->drawer == nullptr)
		state->drawer = std::make_unique<roFilterDrawer>(path);
	int32_t result = 0;
	// A transition needs a second image; without one the chain is drawn instead. With neither,
	// nothing is drawn and the result is 0.
	if (state->transition != nullptr && state->imageB.texture != 0)
		result = draw_transition(state, t, shadingPath);
	else if (!state->chain.empty())
		result = draw_chain(state, shadingPath);
	state->changeCount = 0;
	return result;
}
