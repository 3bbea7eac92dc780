/*
 * Carries samples from a source buffer through a ring of equal slots to a list of output streams.
 * Start agrees a format with the source and the outputs, sizes the ring and starts a thread;
 * PushSample then fills slots, and the thread's read_step writes each one to the active outputs.
 * The two sides meet in the atomic counters readyUnits and bytesInUse and in the table of slot
 * times. fOutputsLock guards the list, while each entry's inUse lock keeps its stream usable
 * during a call. Stop joins the thread and can drain what is left.
 */
#include "roMediaConsumer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "moMovie.h"
#include "moPilt.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "zErrors.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zSignal.h"

namespace {

constexpr int32_t kPageBytes = 4096;
constexpr uint32_t kColourSpaceRGB = 'rgb ';
constexpr uint32_t kColourSpace2vuy = '2vuy';
constexpr uint32_t kColourSpaceYV12 = 'YV12';

// The stream keeps its own size and takes the consumer's pixel layout.
void give_format(moStream& stream, const moMediaRecord& consumer)
{
	const moMediaRecord* current = stream.CurrentFormat();
	if (current == nullptr)
		return;
	moMediaRecord format(*current);
	uint32_t colourSpace = consumer.AsUInt32(kMoColourSpace, 0);
	int32_t width = format.AsInt32(kMoWidth, 0);
	format.SetUInt32(kMoColourSpace, colourSpace, kNotifyNever);
	// The consumer's row length fits only a stream of the same size; any other gets one computed
	// from its own width in the new layout.
	bool sameSize = width == consumer.AsInt32(kMoWidth, 0) &&
		format.AsInt32(kMoHeight, 0) == consumer.AsInt32(kMoHeight, 0);
	format.SetInt32(kMoBytesPerRow, sameSize ? consumer.AsInt32(kMoBytesPerRow, 0) :
		moColourSpace::BytesPerRow(width, colourSpace, true), kNotifyNever);
	stream.SetFormat(format);
}

int64_t frame_index(int64_t time, const roConsumerOutput& output)
{
	// Converts media time to output ticks and counts whole frames. With 600 units and 30000 ticks
	// a second and 1001 ticks a frame, time 20 is tick 1000, frame 0, and time 21 is tick 1050,
	// frame 1. Callers check frame_gate first, which rules out a zero duration.
	return int64_t(std::trunc(double(time) / double(output.durationPerSample) *
		output.ticksPerTimeUnit));
}

}  // namespace

roMediaConsumer::roMediaConsumer() = default;

roMediaConsumer::~roMediaConsumer()
{
	if (fThread != nullptr)
		Stop(false);
}

int32_t roMediaConsumer::AddOutput(moStream* stream, int32_t durationPerSample,
	int32_t timeBase, int32_t timescale)
{
	// The stream is kept as a plain pointer, so it must outlive its entry. durationPerSample is
	// not checked here: zero or less turns off the frame gate for this output.
	if (stream == nullptr || timeBase <= 0 || timescale <= 0)
		return zerr_bad_argument;
	auto output = std::make_shared<roConsumerOutput>();
	output->stream = stream;
	output->durationPerSample = durationPerSample;
	output->timeBase = timeBase;
	output->timescale = timescale;
	output->ticksPerTimeUnit = double(timescale) / double(timeBase);
	std::lock_guard<std::mutex> lock(fOutputsLock);
	fOutputs.push_back(std::move(output));
	return 0;
}

int32_t roMediaConsumer::GetFrameRate(moStream*, float*)
{
	return zerr_not_implemented;
}

int32_t roMediaConsumer::RetainOutput(moStream* stream)
{
	std::lock_guard<std::mutex> lock(fOutputsLock);
	for (auto& output : fOutputs) {
		if (output->stream == stream) {
			++output->useCount;
			return 0;
		}
	}
	return zerr_not_found;
}

int32_t roMediaConsumer::ReleaseOutput(moStream* stream)
{
	// Declared outside the locked block so the entry outlives its removal, and so the wait for
	// inUse comes after fOutputsLock is dropped. hold_output takes fOutputsLock while it holds
	// inUse, so waiting with the list locked could deadlock. For the same reason a stream must not
	// release itself from inside a call made under its hold. Once the last use is released, no
	// held call is still running on the stream.
	std::shared_ptr<roConsumerOutput> released;
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		auto found = std::find_if(fOutputs.begin(), fOutputs.end(),
			[stream](const auto& output) { return output->stream == stream; });
		if (found == fOutputs.end())
			return zerr_not_found;
		if (--(*found)->useCount > 0)
			return 0;
		released = *found;
		// Cleared under the lock, so a later hold_output on an old copy of the list fails. The
		// last entry then fills the gap, which means list order is not kept.
		released->listed = false;
		*found = std::move(fOutputs.back());
		fOutputs.pop_back();
	}
	// A call that saw the entry active before it left the list ends first.
	std::unique_lock<std::shared_mutex> wait(released->inUse);
	return 0;
}

bool roMediaConsumer::hold_output(roConsumerOutput& output, Reach reach,
	std::shared_lock<std::shared_mutex>* outHold)
{
	// inUse is taken before the check. The other way round, ReleaseOutput could finish between the
	// two and the caller would go on to use a stream already given up. On failure the local hold
	// is dropped and outHold stays untouched.
	std::shared_lock<std::shared_mutex> hold(output.inUse);
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		if (reach == Reach::kActive ? output.useCount <= 0 : !output.listed)
			return false;
	}
	*outHold = std::move(hold);
	return true;
}

roMediaConsumer::OutputList roMediaConsumer::copy_outputs()
{
	// A snapshot lets callers talk to streams without holding fOutputsLock. The shared pointers
	// keep the entries alive but not listed, so each use still goes through hold_output.
	std::lock_guard<std::mutex> lock(fOutputsLock);
	return fOutputs;
}

int32_t roMediaConsumer::negotiate_audio(int32_t bytesPerWrite)
{
	fBytesPerWrite = bytesPerWrite;
	fSlotStride = bytesPerWrite;
	moMediaRecord format(static_cast<const moMediaRecord&>(*fSource));
	// A 32-bit source is asked for 16 bits first. If it agrees, a write of 8192 bytes becomes
	// 4096; if not, the format returns to 32 and the sizes stay.
	if (format.AsInt32(kMoBitsPerSample, 0) == 32) {
		format.SetInt32(kMoBitsPerSample, 16, kNotifyNever);
		if (fSource->SetOutputFormat(&format) == 0) {
			fBytesPerWrite /= 2;
			fSlotStride /= 2;
		} else {
			format.SetInt32(kMoBitsPerSample, 32, kNotifyNever);
		}
	}
	fFormat.Copy(format, true, false);
	for (const auto& output : copy_outputs()) {
		std::shared_lock<std::shared_mutex> hold;
		if (!hold_output(*output, Reach::kListed, &hold))
			continue;
		moMediaRecord* creation = output->stream->CreationFormat();
		if (creation == nullptr || creation->AsUInt32(kMoType, 0) != kMoTypeAudio)
			continue;
		// Every audio output is offered the agreed format with its own timescale; the first
		// refusal ends the negotiation.
		moMediaRecord offer(fFormat);
		offer.SetInt64(kMoTimescale, output->timescale, kNotifyNever);
		if (int32_t result = output->stream->SetFormat(offer); result != 0)
			return result;
	}
	fSlotStride += fBytesPerWrite % 16;
	return 0;
}

// Merges a size into the consumer's: a missing side takes the other's, else
// the larger wins.
static void merge_size(moMediaRecord& format, const zRecord& other)
{
	for (zVarID key : {kMoWidth, kMoHeight}) {
		int32_t mine = format.AsInt32(key, 0);
		int32_t theirs = other.AsInt32(key, 0);
		// Each side is merged by itself, so 1920x480 with 720x576 gives 1920x576, a size neither
		// of them had.
		format.SetInt32(key, mine == 0 ? theirs : std::max(mine, theirs), kNotifyNever);
	}
}

// Picks the largest size among the outputs and options, then the pixel layout: the source is
// offered a YUV layout where possible and RGB otherwise. Sizes and row length end up in fFormat,
// fBytesPerWrite and fSlotStride before the outputs are told.
int32_t roMediaConsumer::negotiate_video(const zRecord* options)
{
	moMediaRecord format(kMoTypeVideo);
	format.SetInt32(kMoWidth, 0, kNotifyNever);
	format.SetInt32(kMoHeight, 0, kNotifyNever);
	format.SetUInt32(kMoColourSpace, kColourSpaceRGB, kNotifyNever);
	const OutputList streams = copy_outputs();
	size_t outputs = 0;
	size_t takeYUV = 0;
	for (const auto& output : streams) {
		std::shared_lock<std::shared_mutex> hold;
		if (!hold_output(*output, Reach::kListed, &hold))
			continue;
		++outputs;
		if (const moMediaRecord* creation = output->stream->CreationFormat())
			merge_size(format, *creation);
		// The colour space is switched just for this question and set back to RGB below, so the
		// format stays RGB unless an offer is made later.
		format.SetUInt32(kMoColourSpace, kColourSpace2vuy, kNotifyNever);
		if (output->stream->CanOutputFormat(format, false) == 0)
			++takeYUV;
		format.SetUInt32(kMoColourSpace, kColourSpaceRGB, kNotifyNever);
	}
	for (int32_t i = 0; options != nullptr && i < options->ChildCount(); ++i) {
		zRecord* video = nullptr;
		if (moMediaRecord::FindFirstByType(*options->Child(uint32_t(i)), kMoTypeVideo, &video) == 0)
			merge_size(format, *video);
	}
	format.SetBytesPerRowBasedOnFormat();
	// With no outputs both counts are 0, so that case must be tested first. One output that cannot
	// take '2vuy' is enough to make the offer 0, which means RGB.
	uint32_t offer = outputs == 0 ? kColourSpaceYV12 : takeYUV == outputs ? kColourSpace2vuy : 0;
	bool accepted = false;
	if (offer != 0) {
		format.SetUInt32(kMoColourSpace, offer, kNotifyNever);
		format.SetInt32(kMoBytesPerRow, format.AsInt32(kMoWidth, 0) * 2, kNotifyNever);
		accepted = fSource->SetOutputFormat(&format) == 0;
		if (!accepted) {
			format.SetUInt32(kMoColourSpace, kColourSpaceRGB, kNotifyNever);
			format.SetBytesPerRowBasedOnFormat();
		}
	}
	if (!accepted) {
		// RGB is the last resort: if the source refuses it too, Start fails with that result.
		if (int32_t result = fSource->SetOutputFormat(&format); result != 0)
			return result;
	}
	fFormat.Copy(format, true, false);
	int64_t bytes = int64_t(format.AsInt32(kMoBytesPerRow, 0)) * format.AsInt32(kMoHeight, 0);
	// The product is taken in 64 bits, and the margin of one page keeps the rounding below from
	// overflowing.
	if (bytes <= 0 || bytes > INT32_MAX - kPageBytes)
		return roerr_consumer_no_buffers;
	fBytesPerWrite = int32_t(bytes);
	// Rounds up to whole pages: 720x486 at 2 bytes a pixel is 699840 bytes, which takes 171 pages
	// or 700416 bytes.
	fSlotStride = (fBytesPerWrite + kPageBytes - 1) / kPageBytes * kPageBytes;
	for (const auto& output : streams) {
		std::shared_lock<std::shared_mutex> hold;
		if (hold_output(*output, Reach::kListed, &hold))
			give_format(*output->stream, format);
	}
	return 0;
}

int32_t roMediaConsumer::Start(roMediaBuffer* source, int32_t bytesPerWrite,
	int32_t unitsPerWrite, int32_t slotCount, const zRecord* options)
{
	if (source == nullptr)
		return roerr_consumer_no_source;
	// A consumer that still has its thread must be stopped before it can start again.
	if (fThread != nullptr || bytesPerWrite <= 0 || unitsPerWrite <= 0 || slotCount < 1)
		return zerr_bad_argument;
	fSource = source;
	fMediaType = source->AsUInt32(kMoType, 0);
	fUnitsPerWrite = unitsPerWrite;
	fSlotCount = slotCount;
	int32_t result = fMediaType == kMoTypeAudio ? negotiate_audio(bytesPerWrite) :
		negotiate_video(options);
	if (result != 0) {
		// Zero here marks the consumer as not started; PushSample and Stop both test it.
		fBytesPerWrite = 0;
		return result;
	}
	if (AllocateBuffers(fSlotStride, fBytesPerWrite, slotCount) != 0) {
		fBytesPerWrite = 0;
		return roerr_consumer_no_buffers;
	}
	// One entry for each slot, all free at first, so PushSample can always find a place for a
	// slot's time.
	fSlotTimes.assign(size_t(slotCount), SlotTime{});
	fPendingRequest = -1;
	fPendingSlot = nullptr;
	// Must be true before the thread exists, or Main could see false and leave at once.
	fRunning.store(true);
	// Touches every page once, so the memory is mapped in before samples arrive.
	for (int32_t offset = 0; offset < fRing.capacity; offset += kPageBytes)
		fRing.base[size_t(offset)] = 0;
	fThread.reset(zThread::Factory("consumer", this, 0, fMediaType == kMoTypeAudio ? 2 : 4));
	if (fThread == nullptr) {
		fRunning.store(false);
		return roerr_consumer_no_thread;
	}
	return 0;
}

int32_t roMediaConsumer::AllocateBuffers(int32_t slotStride, int32_t, int32_t slotCount)
{
	if (slotStride <= 0 || int64_t(slotStride) * slotCount > INT32_MAX)
		return roerr_consumer_no_ring;
	int32_t capacity = slotStride * slotCount;
	// A restart with the same capacity reuses the memory; the positions and counters are reset
	// either way.
	if (fRing.capacity != capacity) {
		fRing.base.reset(new (std::nothrow) uint8_t[size_t(capacity)]);
		if (fRing.base == nullptr) {
			fRing.capacity = 0;
			return roerr_consumer_no_ring;
		}
		fRing.capacity = capacity;
	}
	fRing.readPosition = fRing.base.get();
	fRing.writePosition = fRing.base.get();
	fRing.readyUnits.store(0);
	fRing.bytesInUse.store(0);
	// A fresh signal: a wake-up left over from the last Stop must not let
	// the new thread read a slot that was never written.
	fRing.signal.reset(zSignal::Factory());
	return 0;
}

void roMediaConsumer::WakeThread()
{
	if (fRing.signal != nullptr)
		fRing.signal->Signal();
}

void roMediaConsumer::Stop(bool drain)
{
	// The flag falls before the wake-up, so a thread roused from its wait sees it, returns its
	// units in read_step and leaves Main.
	fRunning.store(false);
	WakeThread();
	if (fThread != nullptr) {
		fThread->WaitForExit();
		fThread.reset();
	}
	if (fBytesPerWrite == 0)
		return;
	// Done after the join and even without a drain: the source may still be filling the slot, and
	// the read must end before the ring is reused. It also commits that slot, so the count below
	// includes it.
	finish_pending_read();
	if (!drain)
		return;
	// Counts whole slots: 3072 ready units at 1024 a write are 3 slots.
	int32_t slots = fRing.readyUnits.load() / fUnitsPerWrite;
	// read_step consumes nothing while this is false. The drain runs on the calling thread, which
	// is now the sole reader.
	fRunning.store(true);
	for (int32_t i = 0; i < slots; ++i)
		read_step();
	fRunning.store(false);
}

bool roMediaConsumer::frame_gate(const roConsumerOutput& output) const
{
	// Frame gating applies to single-unit writes with a positive frame duration. Writes of several
	// units, such as blocks of audio, pass ungated.
	return output.timeBase != 0 && output.timescale != 0 && output.durationPerSample > 0 &&
		fUnitsPerWrite == 1;
}

bool roMediaConsumer::NeedsSample(int64_t time)
{
	// One output that is due is enough. The last index is read here but updated in write_to, so
	// two pushes of one frame may both pass before the thread catches up; write_to then drops the
	// second for that output. With no outputs nothing is needed.
	std::lock_guard<std::mutex> lock(fOutputsLock);
	for (const auto& output : fOutputs) {
		if (!frame_gate(*output) || frame_index(time, *output) != output->lastFrameIndex.load())
			return true;
	}
	return false;
}

void roMediaConsumer::commit_slot(uint8_t* slot)
{
	fRing.writePosition = slot + fSlotStride;
	// A negative old count means the reader has already taken its units and is waiting: with 1
	// unit a write it went from 0 to -1, and this add brings it back to 0 and wakes it.
	if (fRing.readyUnits.fetch_add(fUnitsPerWrite) < 0)
		fRing.signal->Signal();
}

void roMediaConsumer::finish_pending_read()
{
	if (fPendingRequest < 0)
		return;
	fSource->FinishReadOutput(fPendingSlot, fPendingRequest);
	// Committed whatever the source returned, since the slot's space and time are already entered.
	commit_slot(fPendingSlot);
	fPendingRequest = -1;
	fPendingSlot = nullptr;
}

int32_t roMediaConsumer::PushSample(int64_t time, const mo_time_rec&)
{
	if (fBytesPerWrite == 0)
		return roerr_consumer_not_started;
	// The previous read must be committed first: it moves writePosition, from which this sample's
	// slot is taken.
	finish_pending_read();
	if (!NeedsSample(time))
		return 0;
	// Reserves the space before using it and undoes that when the ring is full. One slot stays
	// free: with 4 slots the fourth unread sample would reach the capacity and gets -1.
	if (fRing.bytesInUse.fetch_add(fSlotStride) + fSlotStride >= fRing.capacity) {
		fRing.bytesInUse.fetch_sub(fSlotStride);
		return -1;
	}
	uint8_t* end = fRing.base.get() + fRing.capacity;
	// The position may rest at the end of the ring after a commit; the wrap happens here, and in
	// read_step for the reader.
	uint8_t* slot = fRing.writePosition == end ? fRing.base.get() : fRing.writePosition;
	{
		std::lock_guard<std::mutex> lock(fSlotTimeLock);
		// Times are keyed by slot address. A reused slot overwrites its old entry, and a new one
		// takes the first free entry.
		auto entry = std::find_if(fSlotTimes.begin(), fSlotTimes.end(),
			[slot](const SlotTime& e) { return e.slot == slot; });
		if (entry == fSlotTimes.end())
			entry = std::find_if(fSlotTimes.begin(), fSlotTimes.end(),
				[](const SlotTime& e) { return e.slot == nullptr; });
		*entry = SlotTime{slot, time};
	}
	int32_t length = 0;
	int32_t request = -1;
	// When the source accepts an asynchronous read, the slot stays uncommitted until the next
	// PushSample or Stop finishes it. The thread therefore sees it one push later.
	if (fSource->BeginReadOutput(slot, fBytesPerWrite, &length, &request) == 0) {
		fPendingRequest = request;
		fPendingSlot = slot;
		return 0;
	}
	int32_t result = fSource->ReadOutput(slot, fBytesPerWrite, &length);
	// Committed even when the read failed, because the reader is what returns the reserved bytes.
	commit_slot(slot);
	return result;
}

int32_t roMediaConsumer::Main(int32_t, const char**)
{
	moPilt::BeginThreadUsage();
	while (fRunning.load())
		read_step();
	moPilt::EndThreadUsage();
	return 0;
}

void roMediaConsumer::give_back_units()
{
	fRing.readyUnits.fetch_add(fUnitsPerWrite);
}

bool roMediaConsumer::lookup_time(const uint8_t* slot, int64_t* outTime)
{
	std::lock_guard<std::mutex> lock(fSlotTimeLock);
	for (const SlotTime& entry : fSlotTimes) {
		if (entry.slot == slot) {
			*outTime = entry.time;
			return true;
		}
	}
	return false;
}

// One slot from the ring to the streams. A step that does not consume its
// slot gives its units back, so that a drain or a restart still finds it.
int32_t roMediaConsumer::read_step()
{
	// Takes the units first and waits if they were not there. The wake-up comes from commit_slot,
	// which has by then made up the shortfall, or from Stop.
	if (fRing.readyUnits.fetch_sub(fUnitsPerWrite) - fUnitsPerWrite < 0)
		fRing.signal->Wait();
	if (fRing.base == nullptr) {
		give_back_units();
		return roerr_consumer_no_storage;
	}
	if (fSlotStride == 0) {
		give_back_units();
		return roerr_consumer_empty_slot;
	}
	uint8_t* end = fRing.base.get() + fRing.capacity;
	uint8_t* slot = fRing.readPosition == end ? fRing.base.get() : fRing.readPosition;
	int64_t time = 0;
	// Checked again after the wait, as Stop wakes the thread with no slot behind the signal.
	if (!fRunning.load() || !lookup_time(slot, &time)) {
		give_back_units();
		return 0;
	}
	write_slot(slot, time);
	fRing.readPosition = slot + fSlotStride;
	// Released after the writes, so PushSample cannot refill a slot that streams are still
	// reading.
	fRing.bytesInUse.fetch_sub(fSlotStride);
	return 0;
}

void roMediaConsumer::write_slot(uint8_t* slot, int64_t time)
{
	{
		// The active outputs are copied so that fOutputsLock is not held during slow writes.
		// fWriting is a member used by one reader at a time: the thread, or Stop once it has
		// joined it.
		std::lock_guard<std::mutex> lock(fOutputsLock);
		fWriting.clear();
		for (const auto& output : fOutputs) {
			if (output->useCount > 0)
				fWriting.push_back(output);
		}
	}
	for (const auto& output : fWriting) {
		std::shared_lock<std::shared_mutex> hold;
		// Held one output at a time, so ReleaseOutput waits for its own stream alone. An output
		// released since the copy is skipped.
		if (!hold_output(*output, Reach::kActive, &hold))
			continue;
		zRecord info;
		// A failing stream is reported and the others still get the sample.
		if (int32_t result = write_to(*output, slot, time, info); result != 0)
			post_error(result, info);
	}
	fWriting.clear();
}

int32_t roMediaConsumer::write_to(roConsumerOutput& output, uint8_t* slot, int64_t time,
	zRecord& info)
{
	if (output.stream == nullptr)
		return roerr_consumer_no_stream;
	if (frame_gate(output)) {
		int64_t index = frame_index(time, output);
		// Exchange records the new index and tests the old one in a single step. The index counts
		// as written even if the stream then fails.
		if (output.lastFrameIndex.exchange(index) == index)
			return 0;
	}
	// Rounds to the nearest output tick: time 33 at 0.09 ticks a unit is 2.97, which becomes 3.
	auto stamp = int64_t(std::floor(double(time) * output.ticksPerTimeUnit + 0.5));
	uint8_t* data = fMediaType == kMoTypeVideo && fSlotCount > 1 ? private_copy(slot) : slot;
	return output.stream->WriteSample(data, uint32_t(fBytesPerWrite), stamp,
		uint32_t(fUnitsPerWrite), output.durationPerSample, info);
}

void roMediaConsumer::PageFree::operator()(uint8_t* pages) const
{
	// The pages come from aligned_alloc, so they go back through free and not delete.
	std::free(pages);
}

// A stream may work on a frame in place (convert it to its own layout):
// each stream gets a fresh copy, so the next one still sees the frame as
// rendered. Without memory for the copy the slot itself is written.
uint8_t* roMediaConsumer::private_copy(uint8_t* slot)
{
	auto bytes = size_t(fBytesPerWrite);
	if (fPrivateCopySize < bytes) {
		// aligned_alloc wants a size that is a multiple of the alignment. The buffer grows when
		// needed and never shrinks.
		size_t size = (bytes + kPageBytes - 1) / kPageBytes * kPageBytes;
		fPrivateCopy.reset(static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, size)));
		// A failed allocation records size 0, so the next frame tries again.
		fPrivateCopySize = fPrivateCopy != nullptr ? size : 0;
		if (fPrivateCopy == nullptr)
			return slot;
	}
	std::memcpy(fPrivateCopy.get(), slot, bytes);
	return fPrivateCopy.get();
}

int32_t roMediaConsumer::GetStatistics(roConsumerStatistics* outStatistics)
{
	if (outStatistics == nullptr)
		return zerr_bad_argument;
	*outStatistics = roConsumerStatistics{};
	OutputList active;
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		// An empty list is an error, but a list with no active output returns 0 and zeroed
		// statistics.
		if (fOutputs.empty())
			return roerr_consumer_no_outputs;
		for (const auto& output : fOutputs) {
			if (output->useCount > 0)
				active.push_back(output);
		}
	}
	int64_t bitRate = 0;
	for (const auto& output : active) {
		std::shared_lock<std::shared_mutex> hold;
		if (!hold_output(*output, Reach::kActive, &hold))
			continue;
		mo_output_statistics stream;
		if (output->stream->GetOutputStatistics(stream) != 0)
			continue;
		outStatistics->flags |= stream.flags;
		outStatistics->bytes += stream.bytes_sent;
		// Only a stream that measures its rate adds one.
		if ((stream.flags & kMoStatisticsHasBitRate) != 0 && stream.bit_rate > 0)
			bitRate += stream.bit_rate;
	}
	// Summed in 64 bits and capped: two streams of 1500000000 report 2147483647.
	outStatistics->bitRate = int32_t(std::min<int64_t>(bitRate, INT32_MAX));
	return 0;
}

void roMediaConsumer::post_error(int32_t code, const zRecord& info)
{
	int32_t observer = fErrorObserver.load();
	if (observer == 0)
		return;
	auto* note = new zRecord(info);
	// The code as a number, as handlers read every note's code.
	note->SetUInt32(kVarWhat, 'stER', kNotifyNever);
	note->SetInt32("error", code, kNotifyNever);
	// A failing file fails every write: its notes replace one another. A
	// network output's failure comes once and names the output, so none
	// may replace it.
	const zVarID coalesce = info.ExistsName("network_unique_id") ? 0 : kVarWhat;
	zObserverHandler::PostNotification(observer, note, coalesce);
}

void roMediaConsumer::ConfigureOutput(moStream* stream, int64_t timescale)
{
	if (stream == nullptr)
		return;
	// Starts from the format agreed in Start. The stream's own frame rate replaces the agreed one
	// when its creation format has a nonzero value.
	moMediaRecord format(fFormat);
	format.SetInt64(kMoTimescale, timescale, kNotifyNever);
	const moMediaRecord* creation = stream->CreationFormat();
	if (float fps = creation != nullptr ? creation->AsFloat(kMoFPS, 0.0f) : 0.0f; fps != 0.0f)
		format.SetFloat(kMoFPS, fps, kNotifyNever);
	stream->SetFormat(format);
}

void roMediaConsumer::GetMaxInFlightBuffers(int32_t* outCount, bool* outFlag)
{
	// With no outputs the answer is 0 and true. A stream that cannot give a count is left out of
	// the maximum.
	int32_t most = 0;
	bool flag = true;
	for (const auto& output : copy_outputs()) {
		std::shared_lock<std::shared_mutex> hold;
		if (!hold_output(*output, Reach::kListed, &hold))
			continue;
		int32_t count = 0;
		if (output->stream->GetInFlightWriteBufferCount(&count, &flag) == 0)
			most = std::max(most, count);
	}
	if (outCount != nullptr)
		*outCount = most;
	if (outFlag != nullptr)
		*outFlag = flag;
}
