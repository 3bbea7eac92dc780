// The Build walk of a render program: render entries into operations.
#include <algorithm>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "ro3DSceneRenderer.h"
#include "roBufferGroup.h"
#include "roFieldIDs.h"
#include "roMediaBuffer.h"
#include "roRenderProgram.h"
#include "roTheater.h"
#include "zErrors.h"
#include "zRecord.h"

namespace {

// No case in build_operations takes this kind, so a marked entry falls to the default branch and
// makes no operation. The value has to stay different from the kRoEntry kinds handled there.
constexpr int32_t kEntryIgnored = 9;  // an audio draw heard through another draw of its source
constexpr uint32_t kProgramColourSpaceRGBA = 'RGBA';
constexpr uint32_t kColourSpaceLowRGBA = 'rgba';

// The width must already be in the record, because the row bytes are recomputed from it; a
// negative answer is stored as 0.
void make_rgba(zRecord& format)
{
	format.SetUInt32(kMoColourSpace, kProgramColourSpaceRGBA);
	const int32_t rowBytes = moColourSpace::BytesPerRow(format.AsInt32(kMoWidth, 0), kProgramColourSpaceRGBA, false);
	format.SetInt32(kMoBytesPerRow, rowBytes > 0 ? rowBytes : 0);
}

}  // namespace

// State of one walk over the entries, created afresh by build_operations. While pending is set,
// the next collected composite writes the transition's two pictures instead of the output.
struct roRenderProgram::Walk {
	bool inTransition = false;
	int32_t inputIndex = 0;
	int32_t depth = 0;  // of groups
	int32_t groupZorder = 0;
	int32_t groupScene = 0;
	roRenderer* pending = nullptr;  // the transition whose two inputs are being composed
	int32_t transitionKeys[2] = {0, 0};
	int32_t transitionID = 0;
	int32_t drawsBefore = 0;  // draws made before the pending transition
	int32_t draws = 0;
	bool failed = false;  // out of memory
};

// An audio source drawn both inside a transition and outside it is heard
// once, through the draw outside; inside transitions through one draw
// per side.
void roRenderProgram::deduplicate_audio(int32_t count)
{
	// The first pass notes, per source, the index of its first audible draw in each of three
	// places; the second marks the other draws. Two passes are needed because a draw outside may
	// come after those inside. -1 means none, as 0 is a valid entry index.
	fAudioDraws.clear();
	int32_t transitionDepth = 0;
	int32_t inputIndex = 0;
	for (int32_t i = 0; i < count; i++) {
		const roRenderEntry& entry = fEntries[size_t(i)];
		if (entry.kind == kRoEntryTransitionBegin) {
			transitionDepth++;
			inputIndex = 0;
		} else if (entry.kind == kRoEntryTransitionEnd) {
			transitionDepth = std::max(transitionDepth - 1, 0);
			inputIndex = 0;
		} else if (entry.kind == kRoEntryInputBoundary) {
			inputIndex++;
		}
		if (entry.kind != kRoEntryDraw || entry.invisible ||
			(entry.owner != nullptr && entry.owner->AsBool(kRoFieldMute, false)))
			continue;
		auto it = std::find_if(fAudioDraws.begin(), fAudioDraws.end(),
			[&](const AudioDraws& d) { return d.sourceID == entry.sourceID; });
		if (it == fAudioDraws.end())
			it = fAudioDraws.insert(fAudioDraws.end(), AudioDraws{entry.sourceID, -1, -1, -1});
		// With a source drawn at entry 2 in the first input, 5 in the second and 8 after the
		// transition, the slots become 2, 5 and 8, and 8 alone is kept. Without entry 8, both 2
		// and 5 are kept.
		int32_t& first = transitionDepth == 0 ? it->outside : (inputIndex == 0 ? it->firstInput : it->laterInput);
		if (first < 0)
			first = i;
	}
	for (int32_t i = 0; i < count; i++) {
		roRenderEntry& entry = fEntries[size_t(i)];
		if (entry.kind != kRoEntryDraw)
			continue;
		auto it = std::find_if(fAudioDraws.begin(), fAudioDraws.end(),
			[&](const AudioDraws& d) { return d.sourceID == entry.sourceID; });
		// A source whose draws are all muted or invisible has no slots, and its entries stay as
		// they are.
		if (it == fAudioDraws.end())
			continue;
		const bool kept = it->outside >= 0 ? i == it->outside : (i == it->firstInput || i == it->laterInput);
		if (!kept)
			entry.kind = kEntryIgnored;
	}
}

// System time is copied here, but renderParams points at the program's own fTime, so a later
// SetRenderParams shows through operations already built. Callers that need other values for media
// time, scene or owner set them after this call.
void roRenderProgram::fill_context(roRenderOp* op, const roRenderEntry& entry)
{
	roRenderContext& context = op->context;
	context.programValue = fProgramValue;
	context.buildFlags = fBuildFlags;
	context.mediaTime = entry.mediaTime;
	context.position = entry.position;
	context.progress = entry.progress;
	context.systemTime = fTime.system_time;
	context.renderParams = &fTime;
	context.program = this;
	context.theater = fTheater->Table();
	context.sceneCache = fSceneCache;
}

// Turns the evaluated entries into operations in entry order, then runs three steps over the
// finished list. An error return leaves a partial list, which Build resets.
int32_t roRenderProgram::build_operations(int32_t count)
{
	Walk walk;
	// These lists hold pointers and keys from the previous pass. fSingleFilters points straight
	// into fEntries, so fEntries must not be resized during the walk.
	fCollected.clear();
	fSingleFilters.clear();
	fOpenComposites.clear();
	fDrawKeys.clear();
	for (int32_t i = 0; i < count && !walk.failed; i++) {
		const roRenderEntry& entry = fEntries[size_t(i)];
		// A hidden input still counts: the inputs after it keep their places.
		if (entry.invisible && entry.kind != kRoEntryInputBoundary)
			continue;
		switch (entry.kind) {
		case kRoEntryDraw:
			if (entry.renderer != nullptr)
				walk_draw(walk, entry);
			break;
		case kRoEntryTransitionBegin:
			walk.transitionID = entry.recordID;
			// The two picture keys are reserved before anything is drawn, so that the composite
			// writing the pictures and the transition reading them agree. Audio, or a transition
			// without a renderer, leaves pending null, and its draws are then composed straight
			// into the output.
			if (fMediaType == kMoTypeVideo && entry.renderer != nullptr && walk.pending == nullptr) {
				walk.transitionKeys[0] = fGroup->NextSerial();
				walk.transitionKeys[1] = fGroup->NextSerial();
				walk.pending = entry.renderer;
				walk.drawsBefore = walk.draws;
			}
			walk.inTransition = true;
			walk.inputIndex = 0;
			break;
		case kRoEntryInputBoundary:
			walk.inputIndex++;
			break;
		case kRoEntryTransitionEnd:
			walk_transition_end(walk, entry);
			break;
		case kRoEntryGroupBegin:
			walk.depth++;
			walk.groupZorder = entry.zorder;
			walk.groupScene = entry.sceneID;
			break;
		case kRoEntryGroupEnd:
			walk.depth--;
			// Inside a transition the collected draws wait for its end, so that both inputs go
			// into one composite; nested groups likewise wait for the outermost end.
			if (walk.depth == 0 && !walk.inTransition && !fCollected.empty())
				append_collected_composite(walk, entry);
			break;
		case kRoEntryFilterBegin:
			if (entry.renderer != nullptr)
				walk_filter_begin(walk, entry, count);
			break;
		case kRoEntryFilterEnd:
			if (entry.renderer == nullptr)
				break;
			// The same flag test as in walk_filter_begin, so that an end pops the stack its begin
			// pushed to.
			if ((entry.renderer->GetFlags() & roRenderer::kFlagCompositeFilter) != 0) {
				if (!fOpenComposites.empty())
					fOpenComposites.pop_back();
			} else if (!fSingleFilters.empty()) {
				fSingleFilters.pop_back();
			}
			break;
		default:
			break;
		}
	}
	if (walk.failed)
		return zerr_no_memory;
	// Filter composites join the list before adaptation, because adapt_formats passes new sizes
	// and colour spaces on to the readers it finds in the list; a reader appended afterwards would
	// keep the old ones.
	finish_filter_composites();
	share_repeated_sources();
	if ((fBuildFlags & kBuildNoAdaptation) == 0 && walk.draws > 0 && fMediaType == kMoTypeVideo)
		roRenderOp::adapt_formats(fOps.First(), adapt_format(), &fScratch, adaptation_mode());
	return 0;
}

// Appends the draw and then what consumes it: in a group or transition the result is collected for
// a later shared composite, elsewhere a composite of its own puts it into the output at once.
void roRenderProgram::walk_draw(Walk& walk, const roRenderEntry& entry)
{
	// One renderer keeps one key for the whole pass, which lets share_repeated_sources drop
	// repeated draws while their readers still find the frame. 0 stands for no key yet.
	int32_t key = 0;
	for (const auto& [renderer, drawnKey] : fDrawKeys) {
		if (renderer == entry.renderer)
			key = drawnKey;
	}
	if (key == 0) {
		key = fGroup->NextSerial();
		fDrawKeys.emplace_back(entry.renderer, key);
	}
	roRenderOp* draw = fOps.AppendOp();
	draw->kind = (fBuildFlags & kBuildDrawNothing) != 0 ? roRenderOp::kNothing : roRenderOp::kDraw;
	draw->renderer = entry.renderer;
	draw->sampleCount = fOutput->GetSampleCount();
	draw->outputCount = 1;
	draw->outputKeys[0] = key;
	draw->outputRequestKeys[0] = int32_t(entry.renderer->GetFlags());
	zRecord& format = draw->outputFormats[0];
	format.MakeEmpty();
	entry.renderer->GetFormat(&format, 0);
	// adapt_colour_spaces skips sources in 'rgba', so the move to the program's 'RGBA' has to
	// happen here.
	if (fMediaType == kMoTypeVideo && fFormat.AsUInt32(kMoColourSpace, 0) == kProgramColourSpaceRGBA &&
		format.AsUInt32(kMoColourSpace, 0) == kColourSpaceLowRGBA)
		format.SetUInt32(kMoColourSpace, kProgramColourSpaceRGBA);
	fill_context(draw, entry);
	walk.draws++;

	roRenderOp* made = draw;
	if (walk.depth > 0 || walk.inTransition) {
		if (!fSingleFilters.empty()) {
			// The innermost open filter takes the draw. From here on it stands in for the draw:
			// the collected composite reads the filter's new key, not the source's.
			const roRenderEntry& filterBegin = *fSingleFilters.back();
			roRenderOp* filter = fOps.AppendOp();
			filter->kind = roRenderOp::kComposite;
			filter->renderer = filterBegin.renderer;
			filter->sampleCount = 1;
			// The filter reads its settings from the drawn event (a chroma
			// key its configuration id).
			roFrameRef drawn;
			drawn.eventRecord = entry.owner;
			filter->add_input(key, format, drawn, draw->outputRequestKeys[0]);
			filter->outputCount = 1;
			filter->outputKeys[0] = fGroup->NextSerial();
			filter->outputFormats[0].Copy(format, false, false);
			make_rgba(filter->outputFormats[0]);
			filter->outputRequestKeys[0] = int32_t(filterBegin.renderer->GetFlags());
			fill_context(filter, filterBegin);
			made = filter;
		}
		// append_collected_composite hands this reference on with the input, so these tags tell
		// the target which event, group and transition side each picture belongs to.
		roFrameRef& ref = made->outputRefs[0];
		ref.channel = entry.channel;
		ref.sourceID = entry.sourceID;
		ref.eventRecord = entry.owner;
		ref.groupOrder = walk.groupZorder;
		ref.sceneID = walk.groupScene;
		ref.inputIndex = walk.inputIndex;
		ref.transitionID = walk.inTransition ? walk.transitionID : 0;
		fCollected.push_back(made);
	} else {
		roRenderOp* composite = fOps.AppendOp();
		composite->kind = roRenderOp::kComposite;
		composite->renderer = fOutput->GetProgramRenderer();
		composite->sampleCount = fOutput->GetSampleCount();
		roFrameRef input;
		input.channel = entry.channel;
		input.sourceID = entry.sourceID;
		input.eventRecord = entry.owner;
		composite->add_input(key, format, input, draw->outputRequestKeys[0]);
		composite->outputCount = 1;
		composite->outputKeys[0] = roRenderOp::kOutputKey;
		composite->outputFormats[0].Copy(format, false, false);
		fill_context(composite, entry);
		made = composite;
	}
	if (!fOpenComposites.empty())
		feed_filter_composite(made, entry.owner);
}

// Composes everything collected so far in one operation and empties the collection. Returns null,
// with walk.failed set, when there is no room for the inputs.
roRenderOp* roRenderProgram::append_collected_composite(Walk& walk, const roRenderEntry& entry)
{
	roRenderOp* op = fOps.AppendOp();
	if (!op->reserve_inputs(int32_t(fCollected.size()))) {
		walk.failed = true;
		return nullptr;
	}
	for (const roRenderOp* input : fCollected)
		op->add_input(input->outputKeys[0], input->outputFormats[0], input->outputRefs[0], input->outputRequestKeys[0]);
	fCollected.clear();
	op->kind = roRenderOp::kComposite;
	// fTarget is set for video alone, so audio goes to the output's program renderer.
	op->renderer = fTarget != nullptr ? fTarget : fOutput->GetProgramRenderer();
	fill_context(op, entry);
	// Must follow fill_context, which has just stored the entry's own media time.
	op->context.mediaTime = 0;
	op->context.sceneID = entry.sceneID;
	op->context.ownerRecord = entry.owner;
	op->context.transitionSeed = entry.owner != nullptr ? entry.owner->AsInt32(kRoFieldTransitionSeed, 0) : 0;
	// Both transition pictures come out of this one operation; the inputIndex tag on each input
	// tells the sides apart.
	if (walk.pending != nullptr) {
		op->sampleCount = 1;
		op->outputCount = 2;
		for (int32_t i = 0; i < 2; i++) {
			op->outputKeys[i] = walk.transitionKeys[i];
			op->outputRequestKeys[i] = roRenderOp::kRequestComposite;
			op->outputFormats[i].Copy(fPictureFormat, false, false);
		}
		op->context.drawnBelow = walk.drawsBefore > 0 ? roRenderContext::kDrawnBelowBlend : 0;
	} else {
		op->sampleCount = fOutput->GetSampleCount();
		op->outputCount = 1;
		op->outputKeys[0] = roRenderOp::kOutputKey;
		op->outputFormats[0].Copy(fFormat, false, false);
	}
	return op;
}

// The collected draws are composed first, while pending is still set: that routes them to the
// picture keys, and it puts the composite ahead of the transition that reads them.
void roRenderProgram::walk_transition_end(Walk& walk, const roRenderEntry& entry)
{
	if (!fCollected.empty())
		append_collected_composite(walk, entry);
	if (walk.pending != nullptr && entry.renderer == walk.pending) {
		roRenderOp* op = fOps.AppendOp();
		op->kind = roRenderOp::kComposite;
		op->renderer = walk.pending;
		op->sampleCount = 1;
		for (int32_t i = 0; i < 2; i++)
			op->add_input(walk.transitionKeys[i], fPictureFormat, roFrameRef{}, roRenderOp::kRequestComposite);
		op->outputCount = 1;
		op->outputKeys[0] = roRenderOp::kOutputKey;
		op->outputFormats[0].Copy(fPictureFormat, false, false);
		fill_context(op, entry);
		// adapt_formats reads this bit. With two draws before the transition it is set and the
		// output is still cleared; with none it is 0, and a Core Image transition turns the clear
		// into kNothing.
		op->context.drawnBelow = walk.drawsBefore > 0 ? roRenderContext::kDrawnBelowBlend : 0;
		op->context.sceneID = entry.sceneID;
		op->context.ownerRecord = entry.owner;
		op->context.transitionSeed = entry.owner != nullptr ? entry.owner->AsInt32(kRoFieldTransitionSeed, 0) : 0;
		walk.pending = nullptr;
	}
	walk.inTransition = false;
	walk.inputIndex = 0;
}

// A filter that composes several inputs at once (flag 0x20) runs in the
// target renderer, which is handed the composite; every other filter is
// applied to each draw below it on its own.
void roRenderProgram::walk_filter_begin(Walk& walk, const roRenderEntry& entry, int32_t count)
{
	if ((entry.renderer->GetFlags() & roRenderer::kFlagCompositeFilter) == 0) {
		fSingleFilters.push_back(&entry);
		return;
	}
	// Taken without being appended: finish_filter_composites adds it after the walk, once its
	// inputs are known. Each entry feeds at most one input, so room for count inputs is enough.
	roRenderOp* op = fOps.take_op();
	if (!op->reserve_inputs(count)) {
		walk.failed = true;
		return;
	}
	// The list itself does not draw this operation; the scene target receives it through
	// SetFilterComposites.
	op->kind = roRenderOp::kNothing;
	op->renderer = entry.renderer;
	op->sampleCount = fOutput->GetSampleCount();
	fill_context(op, entry);
	op->outputCount = 2;
	op->outputFormats[0].MakeEmpty();
	entry.renderer->GetFormat(&op->outputFormats[0], 0);
	op->outputFormats[1].Copy(op->outputFormats[0], false, false);
	for (int32_t i = 0; i < 2; i++) {
		op->outputKeys[i] = fGroup->NextSerial();
		op->outputRequestKeys[i] = roRenderOp::kRequestComposite;
		op->outputRefs[i].eventRecord = entry.owner;
	}
	fFilterComposites.push_back(op);
	fLastComposite = int32_t(fFilterComposites.size()) - 1;
	fOpenComposites.push_back(fLastComposite);
}

// Adds the result to the innermost open composite filter, as well as to its usual reader. The
// caller checks that a filter is open.
void roRenderProgram::feed_filter_composite(roRenderOp* made, zRecord* owner)
{
	roRenderOp* composite = fFilterComposites[size_t(fOpenComposites.back())];
	if (composite->inputCount >= composite->InputCapacity())
		return;
	roFrameRef ref = made->outputRefs[0];
	ref.eventRecord = owner;
	composite->add_input(made->outputKeys[0], made->outputFormats[0], ref, made->outputRequestKeys[0]);
}

void roRenderProgram::finish_filter_composites()
{
	for (roRenderOp* composite : fFilterComposites) {
		// A composite without inputs stays out of the list but is still handed to the scene
		// target: of three with one empty, two are appended and three handed over.
		if (composite->inputCount > 0)
			fOps.append_existing(composite);
	}
	if (fLastComposite >= 0 && fSceneTarget != nullptr)
		fSceneTarget->SetFilterComposites(fGroup, fOutput, fFilterComposites.data(), fLastComposite + 1);
}

// A source drawn twice in one pass draws once; the later operations share
// its frame through the key.
void roRenderProgram::share_repeated_sources()
{
	// For draws of renderers A, B, A the third becomes kNothing. The first draw of a renderer
	// stays, so it comes before every reader of the shared key.
	for (roRenderOp* op = fOps.First(); op != nullptr; op = op->next) {
		if (op->kind != roRenderOp::kDraw)
			continue;
		for (const roRenderOp* earlier = fOps.First(); earlier != op; earlier = earlier->next) {
			if (earlier->kind == roRenderOp::kDraw && earlier->renderer == op->renderer) {
				op->kind = roRenderOp::kNothing;
				break;
			}
		}
	}
}
