#include "roRenderProgram.h"

#include <algorithm>
#include <new>

#include "moMediaKeys.h"
#include "ro3DSceneRenderer.h"
#include "roBufferGroup.h"
#include "roCueThread.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roRendererCache.h"
#include "roTheater.h"
#include "zErrors.h"

roRenderProgram::roRenderProgram(roBufferGroup* group, roMediaBuffer* output, roTheater* theater,
	roRendererCache* renderers, int32_t programValue, int32_t evaluationFlags)
	: fMediaType(output->AsUInt32(kMoType, 0)),
	  fGroup(group),
	  fOutput(output),
	  fTheater(theater),
	  fRenderers(renderers),
	  fState(theater, renderers, fMediaType),
	  fProgramValue(programValue),
	  fSceneID(theater->GetMainSceneID()),
	  fEvaluationFlags(evaluationFlags),
	  fEntries(kEntriesStep)
{
	if (fMediaType == kMoTypeVideo) {
		fTarget = output->GetVideoTargetRenderer();
		if (fTarget != nullptr) {
			fTarget->SetBufferGroup(group);
			fSceneTarget = dynamic_cast<ro3DSceneRenderer*>(fTarget);
		}
	}
	output->GetOutputFormat(&fFormat, 0);
	// A transition's two pictures are the size of the program. An output
	// view answers GetOutputFormat with the format it is read back in,
	// which has no size, so they take the buffer's own format.
	output->roMediaBuffer::GetOutputFormat(&fPictureFormat, 0);
	fState.SetRenderParameters(fTime);
	group->AddRef();
	output->AddRef();
}

roRenderProgram::~roRenderProgram()
{
	// A pass built and never executed still holds the theater's read lock
	// (and may have handed filter composites to the scene target): end it
	// as Execute would, without drawing, before the target goes.
	if (fBuilt)
		finish_pass();
	if (fTarget != nullptr) {
		fTarget->Stop();
		fTarget->Release();
	}
	fCue.reset();
	fOutput->Release();
	fGroup->Release();
}

roRenderProgram* roRenderProgram::Clone() const
{
	auto* clone = new roRenderProgram(fGroup, fOutput, fTheater, fRenderers, fProgramValue, 0);
	clone->SetSceneCache(fSceneCache);
	return clone;
}

void roRenderProgram::SetRenderParams(const mo_time_rec& time)
{
	fTime = time;
	fState.SetRenderParameters(time);
}

void roRenderProgram::StartCueThread(uint8_t priority)
{
	if (fCue == nullptr)
		fCue = std::make_unique<roCueThread>(priority);
}

int32_t roRenderProgram::Build(int32_t buildFlags, int32_t sceneID)
{
	if (fBuilt)
		return zerr_bad_state;
	fOps.reset();
	fFilterComposites.clear();
	fLastComposite = -1;
	fBuildFlags = buildFlags;
	roRenderOp* clear = fOps.AppendOp();
	clear->kind = roRenderOp::kClear;
	clear->outputCount = 1;
	clear->outputKeys[0] = roRenderOp::kOutputKey;
	clear->sampleCount = fOutput->GetSampleCount();
	clear->outputFormats[0].Copy(fFormat, false, false);

	// The read lock is held until Execute has run the list: an event
	// edited mid-tick would otherwise draw half old, half new.
	fTheater->LockRead();
	int32_t count = 0;
	int32_t err = evaluate(sceneID != 0 ? sceneID : fSceneID, &count);
	if (err == 0) {
		if (fMediaType == kMoTypeAudio)
			deduplicate_audio(count);
		err = build_operations(count);
	}
	if (err != 0) {
		fBuildFlags = 0;
		fOps.reset();
		fTheater->UnlockRead();
		return err;
	}
	fBuilt = true;
	return 0;
}

// A walk that fills the buffer may have been cut short, also when it
// needed exactly the room there was: the buffer grows until the walk
// ends with room to spare.
int32_t roRenderProgram::evaluate(int32_t sceneID, int32_t* outCount)
{
	for (;;) {
		const int32_t capacity = int32_t(fEntries.size());
		if (int32_t err = fState.Evaluate(fEntries.data(), capacity, outCount, sceneID, fEvaluationFlags); err != 0)
			return err;
		if (*outCount < capacity)
			return 0;
		if (capacity >= kMaxEntries)
			return roerr_render_overflow;
		const size_t grown = size_t(std::min(std::max(capacity * 2, capacity + kEntriesStep), kMaxEntries));
		try {
			fEntries.resize(grown);
		} catch (const std::bad_alloc&) {
			return zerr_no_memory;
		}
	}
}

int32_t roRenderProgram::Execute()
{
	if (!fBuilt)
		return zerr_bad_state;
	fExecutions++;
	int32_t flags = fExecutions % kPurgeEvery == 0 ? roRenderOp::kExecPurge : 0;
	if ((fBuildFlags & kBuildSourcesOnly) != 0)
		flags |= roRenderOp::kExecSourcesOnly;
	if ((fBuildFlags & kBuildReuseFrames) != 0)
		flags |= roRenderOp::kExecMarkReusable | roRenderOp::kExecPurge;
	if ((fBuildFlags & kBuildCompositeFlag) != 0)
		flags |= roRenderOp::kExecCompositeFlag;
	roRenderOp::ExecuteList(fOps.First(), fGroup, fOutput, &fTime, flags, fCue.get());
	int32_t result = 0;
	for (const roRenderOp* op = fOps.First(); op != nullptr; op = op->next) {
		if (op->result == roerr_operation_failed)
			result = roerr_operation_failed;
	}
	finish_pass();
	return result;
}

void roRenderProgram::finish_pass()
{
	fBuildFlags = 0;
	fBuilt = false;
	fTheater->UnlockRead();
	fOps.reset();
	if (fSceneTarget != nullptr)
		fSceneTarget->PassFinished();
	fState.RemoveTransientEvents();
}

int32_t roRenderProgram::adaptation_mode() const
{
	if ((fBuildFlags & kBuildPreviewSizes) != 0)
		return roRenderOp::kModePreview;
	if ((fBuildFlags & kBuildHighDefinition) != 0)
		return roRenderOp::kModeHighDefinition;
	return roRenderOp::kModeNormal;
}

// The output view answers its format without a size: the size is the
// buffer's own, which the ticker may change between passes.
const zRecord& roRenderProgram::adapt_format()
{
	fAdaptFormat.SetUInt32(kMoColourSpace, fFormat.AsUInt32(kMoColourSpace, 0), kNotifyNever);
	fAdaptFormat.SetInt32(kMoWidth, fOutput->AsInt32(kMoWidth, 0), kNotifyNever);
	fAdaptFormat.SetInt32(kMoHeight, fOutput->AsInt32(kMoHeight, 0), kNotifyNever);
	return fAdaptFormat;
}

int32_t roRenderProgram::RenderSourceFrame(int32_t sourceID, roMediaFrame** outFrame, int32_t matchKey,
	bool* outHadInputs)
{
	if (outFrame != nullptr)
		*outFrame = nullptr;
	if (outHadInputs != nullptr)
		*outHadInputs = false;
	roRenderer* renderer = nullptr;
	if (fRenderers == nullptr || fRenderers->FindForMediaType(sourceID, &renderer, kMoTypeVideo) != 0 ||
		renderer == nullptr)
		return roerr_unknown_source;
	if (fSingle == nullptr)
		fSingle = std::make_unique<roRenderOp>();
	roRenderOp* op = fSingle.get();
	op->reset();
	op->kind = roRenderOp::kDraw;
	op->renderer = renderer;
	op->outputCount = 1;
	op->sampleCount = fOutput->GetSampleCount();
	op->outputRequestKeys[0] = int32_t(renderer->GetFlags());
	op->context.programValue = fProgramValue;
	op->context.renderParams = &fTime;
	op->context.systemTime = fTime.system_time;
	op->context.program = this;
	op->context.theater = fTheater->Table();
	op->outputFormats[0].MakeEmpty();
	renderer->GetFormat(&op->outputFormats[0], 0);

	const roRenderOp* matched = nullptr;
	const roRenderOp* last = nullptr;
	for (const roRenderOp* o = fOps.First(); o != nullptr; o = o->next) {
		if (o->renderer != renderer || o->outputCount < 1)
			continue;
		last = o;
		if (matched == nullptr && o->inputCount > 0 && o->inputRefs[0].sourceID == matchKey)
			matched = o;
	}
	if (matched == nullptr)
		matched = last;
	if (matched != nullptr) {
		op->outputKeys[0] = matched->outputKeys[0];
		op->outputFormats[0].Copy(matched->outputFormats[0], false, false);
		if (outHadInputs != nullptr)
			*outHadInputs = matched->inputCount > 0;
	} else {
		op->outputKeys[0] = fGroup->NextSerial();
		roRenderOp::adapt_formats(op, adapt_format(), &fScratch, adaptation_mode());
	}

	const int32_t err = roRenderOp::execute_single(op, fGroup, fOutput);
	roMediaFrame* frame = op->outputRefs[0].frame;
	if (err != 0 || frame == nullptr) {
		fGroup->BeginPass();
		roRenderOp::release_frames(op, fGroup, false);
		fGroup->EndPass();
		return err != 0 ? err : roerr_source_no_frame;
	}
	op->outputRefs[0].frame = nullptr;
	if (outFrame != nullptr)
		*outFrame = frame;
	else
		fGroup->ReleaseFrame(frame, false);
	return 0;
}

int32_t roRenderProgram::ReleaseFrame(roMediaFrame* frame)
{
	if (frame == nullptr)
		return zerr_bad_argument;
	fGroup->ReleaseFrame(frame, false);
	return 0;
}
