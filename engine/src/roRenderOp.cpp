/*
 * Runs a linked list of render operations against one output buffer. ExecuteList obtains the
 * frames for the whole list, draws the sources, shared with the cue thread where possible, then
 * composes the operations in list order and releases the frames. Operations find each other's
 * results through frame keys in the buffer group, so an operation must come after those whose
 * output it reads. roRenderOpList hands out pooled operations and links them; its reset makes them
 * ready for the next list.
 */
#include "roRenderOp.h"

#include <algorithm>
#include <new>

#include "roBufferGroup.h"
#include "roCueThread.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "zStacker.h"

namespace {

constexpr int32_t kPoolCapacity = 40;
constexpr int32_t kPoolMade = 19;

using OpArray = zStacker<roRenderOp*, 20>;

void obtain_frames_of(roRenderOp* op, roBufferGroup* group, roMediaBuffer* output)
{
	for (int32_t i = 0; i < op->inputCount; i++) {
		roFrameRef& ref = op->inputRefs[i];
		// Cleared first, so that a failed lookup leaves null for inputs_obtained to find. Inputs
		// are only looked up, never made here.
		ref.frame = nullptr;
		// kOutputKey stands for the output buffer itself, which does not come from the group and
		// so is not given back to it in release_frames.
		if (op->inputKeys[i] == roRenderOp::kOutputKey) {
			ref.frame = output;
			continue;
		}
		group->GetFrameByKey(op->inputFormats[i], op->sampleCount, op->inputKeys[i], op->inputRequestKeys[i],
			&ref.frame);
	}
	for (int32_t i = 0; i < op->outputCount; i++) {
		roFrameRef& ref = op->outputRefs[i];
		ref.frame = nullptr;
		if (op->outputKeys[i] == roRenderOp::kOutputKey) {
			ref.frame = output;
			continue;
		}
		int32_t err;
		// A renderer may supply a frame of its own, as a queued source does with its current
		// picture; without one the group provides it.
		if (op->renderer != nullptr) {
			err = op->renderer->GetFrame(group, &op->outputFormats[i], op->sampleCount, op->outputRequestKeys[i],
				op->outputKeys[i], &ref);
		} else {
			err = group->GetFrame(op->outputFormats[i], op->sampleCount, op->outputKeys[i], -1, &ref.frame,
				op->outputRequestKeys[i]);
		}
		if (err == 0 && ref.frame != nullptr)
			ref.frame->SetSampleCount(op->sampleCount);
	}
}

// Inside one group pass: every frame the list needs.
void obtain_frames(roRenderOp* first, roBufferGroup* group, roMediaBuffer* output)
{
	group->BeginPass();
	// List order matters: an input is looked up by key after the earlier operations have obtained
	// their outputs.
	for (roRenderOp* op = first; op != nullptr; op = op->next)
		obtain_frames_of(op, group, output);
	group->EndPass();
}

void release_list(roRenderOp* first, roBufferGroup* group, int32_t flags)
{
	group->BeginPass();
	for (roRenderOp* op = first; op != nullptr; op = op->next)
		roRenderOp::release_frames(op, group, (flags & roRenderOp::kExecMarkReusable) != 0);
	// Purging comes after the whole list has let go of its frames.
	if ((flags & roRenderOp::kExecPurge) != 0)
		group->Purge();
	group->EndPass();
}

bool outputs_obtained(const roRenderOp* op)
{
	for (int32_t i = 0; i < op->outputCount; i++) {
		if (op->outputRefs[i].frame == nullptr)
			return false;
	}
	return true;
}

bool inputs_obtained(const roRenderOp* op)
{
	for (int32_t i = 0; i < op->inputCount; i++) {
		if (op->inputRefs[i].frame == nullptr)
			return false;
	}
	return true;
}

// Tells whether an operation ahead of op has an output under this key. op must be in the list that
// starts at first, as the walk ends only there.
bool written_before(const roRenderOp* first, const roRenderOp* op, int32_t key)
{
	for (const roRenderOp* earlier = first; earlier != op; earlier = earlier->next) {
		for (int32_t i = 0; i < earlier->outputCount; i++) {
			if (earlier->outputKeys[i] == key)
				return true;
		}
	}
	return false;
}

// The sources of a pass at even positions, which the cue thread draws in
// list order as one cue: one wake-up and one hand-back per pass rather
// than one per source. Lives on the queuing thread's stack until the cue
// thread has drained.
struct CueShare {
	roRenderOp* const* sources;
	uint32_t count;
};

int cue_callback(void* argument)
{
	const auto* share = static_cast<const CueShare*>(argument);
	for (uint32_t i = 0; i < share->count; i += 2)
		roRenderOp::run_locked(share->sources[i]);
	return 0;
}

void announce_cue(const roRenderOp* first, roMediaBuffer* output, const roRenderOp* op)
{
	for (int32_t i = 0; i < op->outputCount; i++) {
		// Each key is announced for its first writer only: if two operations write key 5, the
		// second is skipped.
		if (!written_before(first, op, op->outputKeys[i]))
			output->WillRenderOnCueThread(op->outputRefs[i].frame);
	}
}

// The sources that need drawing, every second one (from the first) on
// the cue thread while this thread draws the others. Should the cue not
// be queued, this thread draws them all: a source is never left out.
void source_pass(roRenderOp* first, roMediaBuffer* output, roCueThread* cue)
{
	OpArray sources(0, kStackerDynamic, 20);
	uint32_t count = 0;
	for (roRenderOp* op = first; op != nullptr; op = op->next) {
		if ((op->kind != roRenderOp::kDraw && op->kind != roRenderOp::kComposite) || op->renderer == nullptr ||
			!outputs_obtained(op) || !op->renderer->DrawsSource() ||
			!op->renderer->NeedsRender(op->outputRefs, op->outputCount, &op->context))
			continue;
		// If the array cannot grow, the source is drawn at once on this thread instead of being
		// dropped.
		if (sources.MakeRoom(count + 1) != 0) {
			roRenderOp::run_locked(op);
			continue;
		}
		sources[count++] = op;
	}
	CueShare share{sources.Data(), count};
	bool queued = false;
	// A single source would go to the cue thread and leave this one idle, so at least two are
	// needed. With five, the cue thread draws 0, 2 and 4 and this thread 1 and 3. The frames are
	// announced before the cue is queued, as drawing may start right then.
	if (cue != nullptr && count >= 2) {
		for (uint32_t i = 0; i < count; i += 2)
			announce_cue(first, output, sources[i]);
		queued = cue->Enqueue(cue_callback, &share) != 0;
	}
	for (uint32_t i = 0; i < count; i++) {
		if (!queued || i % 2 != 0)
			roRenderOp::run_locked(sources[i]);
	}
	// The share and the array are on this stack, and composing needs finished sources, so neither
	// may go on before the cue thread is done.
	if (queued)
		cue->WaitUntilDrained();
}

void compose(roRenderOp* op, roMediaBuffer* output)
{
	if (op->kind == roRenderOp::kClear) {
		if (op->outputCount > 0 && op->outputRefs[0].frame != nullptr)
			op->outputRefs[0].frame->ClearPixels();
		return;
	}
	if (op->kind != roRenderOp::kDraw && op->kind != roRenderOp::kComposite)
		return;
	// An operation without inputs counts as complete. If a frame is missing, Render is skipped,
	// though the outputs that were obtained may still be committed below.
	const bool complete = inputs_obtained(op) && outputs_obtained(op);
	if (op->renderer != nullptr && op->renderer->GetFlags() == 0) {
		for (int32_t i = 0; i < op->outputCount; i++) {
			if (op->outputRefs[i].frame != nullptr)
				op->outputRefs[i].frame->CommitPixels();
		}
	}
	// Set just for the Render call, so the operation keeps no pointer to the output buffer
	// afterwards.
	op->context.outputTarget = output;
	if (op->renderer != nullptr && complete)
		op->renderer->Render(op->inputRefs.get(), op->inputCount, op->outputRefs, op->outputCount, &op->context);
	op->context.outputTarget = nullptr;
	// A one-to-one step (a filter, a top-level composite) carries the
	// content time of what it read on to what it wrote.
	if (complete && op->inputCount == 1 && op->outputCount == 1)
		op->outputRefs[0].frame->SetTime(op->inputRefs[0].frame->GetTime());
}

}  // namespace

roRenderOp::roRenderOp()
{
	for (int32_t i = 0; i < kMaxOutputs; i++)
		outputRefs[i].format = &outputFormats[i];
	reserve_inputs(kInitialInputs);
	reset();
}

// Makes a pooled operation ready for reuse while keeping its input arrays, so a later list need
// not allocate them again. Old input keys and formats may stay, because add_input overwrites both.
void roRenderOp::reset()
{
	kind = kNothing;
	previous = next = nullptr;
	sampleCount = 0;
	renderer = nullptr;
	result = 0;
	// Only add_input writes an input, at inputCount: the slots past the
	// count are as the last reset or reserve_inputs left them.
	const int32_t used = std::min(inputCount, fInputCapacity);
	for (int32_t i = 0; i < used; i++) {
		inputRefs[i] = roFrameRef{};
		// The fresh reference has lost its link to this operation's own format record, so it is
		// set again.
		inputRefs[i].format = &inputFormats[i];
		inputRequestKeys[i] = 0;
	}
	inputCount = outputCount = 0;
	for (int32_t i = 0; i < kMaxOutputs; i++) {
		outputKeys[i] = 0;
		outputRefs[i] = roFrameRef{};
		outputRefs[i].format = &outputFormats[i];
		outputRequestKeys[i] = 0;
	}
	context = roRenderContext{};
}

// Grows the input arrays without carrying old inputs over: after growth inputCount is 0, so call
// this before add_input. A count within the capacity changes nothing.
bool roRenderOp::reserve_inputs(int32_t count)
{
	if (count <= fInputCapacity)
		return true;
	std::unique_ptr<int32_t[]> keys(new (std::nothrow) int32_t[count]());
	std::unique_ptr<moMediaRecord[]> formats(new (std::nothrow) moMediaRecord[count]);
	std::unique_ptr<roFrameRef[]> refs(new (std::nothrow) roFrameRef[count]);
	std::unique_ptr<int32_t[]> requestKeys(new (std::nothrow) int32_t[count]());
	// No member has been touched yet, so on failure the operation keeps its old arrays and
	// capacity.
	if (!keys || !formats || !refs || !requestKeys)
		return false;
	for (int32_t i = 0; i < count; i++)
		refs[i].format = &formats[i];
	inputKeys = std::move(keys);
	inputFormats = std::move(formats);
	inputRefs = std::move(refs);
	inputRequestKeys = std::move(requestKeys);
	fInputCapacity = count;
	inputCount = 0;
	return true;
}

// The caller must have made room with reserve_inputs, as the slot is not checked here. The frame
// is left null for obtain_frames_of to fill, and the format pointer is turned to the operation's
// own record.
void roRenderOp::add_input(int32_t key, const zRecord& format, const roFrameRef& ref, int32_t requestKey)
{
	const int32_t i = inputCount++;
	inputKeys[i] = key;
	inputFormats[i].Copy(format, false, false);
	inputRefs[i] = ref;
	inputRefs[i].frame = nullptr;
	inputRefs[i].format = &inputFormats[i];
	inputRequestKeys[i] = requestKey;
}

// Runs on the cue thread or the queuing thread. The outcome is kept in the operation's result,
// since source_pass does not look at the return value.
int32_t roRenderOp::run_locked(roRenderOp* op)
{
	if (op->renderer == nullptr)
		return op->result = roerr_no_renderer;
	if (!outputs_obtained(op))
		return op->result = roerr_no_output_frame;
	return op->result = op->renderer->render_locked(op->outputRefs, op->outputCount, &op->context);
}

// Returns 0 whatever happens; a source's failure is left in its operation's result. With
// kExecSourcesOnly the frames are released right after the source pass, and the output buffer gets
// no start, end or composite call.
int32_t roRenderOp::ExecuteList(roRenderOp* first, roBufferGroup* group, roMediaBuffer* output,
	const mo_time_rec* renderParams, int32_t flags, roCueThread* cue)
{
	const bool sourcesOnly = (flags & kExecSourcesOnly) != 0;
	obtain_frames(first, group, output);
	if (!sourcesOnly)
		output->WillRenderSources();
	source_pass(first, output, cue);
	if (sourcesOnly) {
		release_list(first, group, flags);
		return 0;
	}
	output->DidRenderSources();
	// Taken after the sources are drawn, so drawing does not hold the group lock; it then covers
	// composing, release and DidComposite.
	group->Lock();
	if (renderParams != nullptr)
		output->SetRenderParams(*renderParams);
	for (roRenderOp* op = first; op != nullptr; op = op->next)
		compose(op, output);
	release_list(first, group, flags);
	output->DidComposite((flags & kExecCompositeFlag) != 0 ? 1 : 0);
	group->Unlock();
	return 0;
}

// Runs one operation outside a list, passing no inputs to Render. The frames stay in the
// references on return, errors included, until release_frames is called.
int32_t roRenderOp::execute_single(roRenderOp* op, roBufferGroup* group, roMediaBuffer* output)
{
	group->BeginPass();
	obtain_frames_of(op, group, output);
	group->EndPass();
	if (op->renderer == nullptr)
		return roerr_no_renderer;
	if (op->renderer->DrawsSource() && op->renderer->NeedsRender(op->outputRefs, op->outputCount, &op->context))
		run_locked(op);
	op->context.outputTarget = output;
	const int32_t err = op->renderer->Render(nullptr, 0, op->outputRefs, op->outputCount, &op->context);
	op->context.outputTarget = nullptr;
	if (err == 0 && op->outputCount > 0 && op->outputRefs[0].frame != nullptr && op->renderer->GetFlags() == 0) {
		group->Lock();
		op->outputRefs[0].frame->CommitPixels();
		group->Unlock();
	}
	return err;
}

void roRenderOp::release_frames(roRenderOp* op, roBufferGroup* group, bool markReusable)
{
	for (int32_t i = 0; i < op->inputCount; i++) {
		roFrameRef& ref = op->inputRefs[i];
		if (op->inputKeys[i] != kOutputKey && ref.frame != nullptr)
			group->ReleaseFrame(ref.frame, markReusable);
		// Cleared so that a second call does not release the same frame twice.
		ref.frame = nullptr;
	}
	for (int32_t i = 0; i < op->outputCount; i++) {
		roFrameRef& ref = op->outputRefs[i];
		if (op->outputKeys[i] != kOutputKey && ref.frame != nullptr)
			group->ReleaseFrame(ref.frame, markReusable);
		ref.frame = nullptr;
	}
}

roRenderOpList::roRenderOpList()
{
	fPool.reserve(kPoolCapacity);
	for (int32_t i = 0; i < kPoolMade; i++)
		fPool.push_back(std::make_unique<roRenderOp>());
}

roRenderOpList::~roRenderOpList() = default;

roRenderOp* roRenderOpList::take_op()
{
	// Past the ready-made operations the pool grows by one at a time: the 20th request makes a new
	// one. Pointers handed out earlier stay valid, because the vector holds owning pointers and
	// not the operations.
	if (fTaken == int32_t(fPool.size()))
		fPool.push_back(std::make_unique<roRenderOp>());
	roRenderOp* op = fPool[size_t(fTaken++)].get();
	op->previous = nullptr;
	return op;
}

roRenderOp* roRenderOpList::AppendOp()
{
	roRenderOp* op = take_op();
	append_existing(op);
	return op;
}

// Overwrites both links, so op must not be in a list already.
void roRenderOpList::append_existing(roRenderOp* op)
{
	op->previous = fLast;
	op->next = nullptr;
	if (fLast != nullptr)
		fLast->next = op;
	else
		fFirst = op;
	fLast = op;
}

void roRenderOpList::reset()
{
	// Only the operations taken since the last reset can have changed. Pointers to them must not
	// be used afterwards, as take_op hands the same ones out again.
	for (int32_t i = 0; i < fTaken; i++)
		fPool[size_t(i)]->reset();
	fTaken = 0;
	fFirst = fLast = nullptr;
}
