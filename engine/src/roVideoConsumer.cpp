#include "roVideoConsumer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "moMediaKeys.h"
#include "moMovie.h"
#include "moPilt.h"
#include "moStreamBuffer.h"
#include "roErrors.h"
#include "roMediaBuffer.h"
#include "roPixelConverter.h"
#include "zErrors.h"
#include "zOS.h"
#include "zSignal.h"
#include "zTrace.h"

namespace {

constexpr int32_t kMaxFrameBuffers = 8;

int64_t frame_number(int64_t time, const roConsumerOutput& output)
{
	return int64_t(std::floor(double(time) / double(output.durationPerSample) *
		output.ticksPerTimeUnit + 0.5));
}

bool same_size(const zRecord& a, const zRecord& b)
{
	return a.AsInt32(kMoWidth, 0) == b.AsInt32(kMoWidth, 0) &&
		a.AsInt32(kMoHeight, 0) == b.AsInt32(kMoHeight, 0);
}

}  // namespace

// One worker: its queue of jobs (under the consumer's job lock), the
// counting signal that wakes it once per job, and, but for worker 0 which
// runs on the consumer thread, its own thread.
struct roVideoConsumer::Worker {
	struct Body : zThreadMain {
		roVideoConsumer* owner = nullptr;
		Worker* worker = nullptr;
		int32_t Main(int32_t, const char**) override { return owner->run_worker(*worker); }
	};

	std::deque<Job> queue;
	std::unique_ptr<zSignal> signal{zSignal::Factory()};
	Body body;
	std::unique_ptr<zThread> thread;
};

// Frames of one stream size: its buffer pool and its converter.
struct roVideoConsumer::Conversion {
	std::mutex lock;
	moMediaRecord format;
	std::unique_ptr<moStreamBufferGroup> buffers;
	std::unique_ptr<roPixelConverter> converter;
};

roVideoConsumer::roVideoConsumer() = default;

roVideoConsumer::~roVideoConsumer()
{
	if (IsRunning())
		Stop(false);
}

int32_t roVideoConsumer::AddOutput(moStream* stream, int32_t durationPerSample,
	int32_t timeBase, int32_t timescale)
{
	if (int32_t result = roMediaConsumer::AddOutput(stream, durationPerSample, timeBase, timescale);
		result != 0)
		return result;
	// Entries already there keep their worker: a job of theirs may be queued.
	std::lock_guard<std::mutex> lock(fOutputsLock);
	size_t workers = std::max<size_t>(fWorkers.size(), 1);
	fOutputs.back()->workerIndex = int32_t((fOutputs.size() - 1) % workers);
	return 0;
}

int32_t roVideoConsumer::GetFrameRate(moStream* stream, float* outFramesPerSecond)
{
	if (stream == nullptr || outFramesPerSecond == nullptr)
		return zerr_bad_argument;
	*outFramesPerSecond = 0.0f;
	const moMediaRecord* creation = stream->CreationFormat();
	float scale = creation != nullptr ? creation->AsFloat(kMoFPS, 0.0f) : 0.0f;
	return fMeter.Rate(scale, outFramesPerSecond);
}

int32_t roVideoConsumer::Start(roMediaBuffer* source, int32_t bytesPerWrite, int32_t,
	int32_t slotCount, const zRecord* options)
{
	if (source == nullptr)
		return roerr_video_no_source;
	if (IsRunning())
		return zerr_bad_argument;
	int32_t count = options != nullptr ? options->ChildCount() : 0;
	count = std::clamp(count, 1, std::max(1, zOS::GetCPUCount()));
	fBusyDrops = 0;
	fSkippedTicks = 0;
	fFramesTaken = 0;
	fReadsTaken = 0;
	fFirstBusyDrop = -1;
	fPreviousTime = -1;
	fAsynchronous = source->IsAsyncReadOutput();
	fMostPendingReads = size_t(std::max(slotCount, kMaxFrameBuffers));
	fPendingReads.clear();
	fPendingReads.reserve(fMostPendingReads);
	fWorkers.clear();
	for (int32_t i = 0; i < count; ++i) {
		fWorkers.push_back(std::make_unique<Worker>());
		fWorkers.back()->body.owner = this;
		fWorkers.back()->body.worker = fWorkers.back().get();
	}
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		for (size_t i = 0; i < fOutputs.size(); ++i)
			fOutputs[i]->workerIndex = int32_t(i % size_t(count));
	}
	fReadFormats.clear();
	if (int32_t result = roMediaConsumer::Start(source, bytesPerWrite, 1, slotCount, options);
		result != 0)
		return result;
	choose_read_sizes();
	for (int32_t i = 1; i < count; ++i) {
		Worker& worker = *fWorkers[size_t(i)];
		worker.thread.reset(zThread::Factory("video worker thread", &worker.body, 0, 4));
		if (worker.thread == nullptr) {
			Stop(false);
			return roerr_consumer_no_thread;
		}
	}
	return 0;
}

int32_t roVideoConsumer::AllocateBuffers(int32_t, int32_t bytesPerWrite, int32_t slotCount)
{
	fFrameBuffers = std::make_unique<moStreamBufferGroup>();
	return fFrameBuffers->CreateBuffers(slotCount, bytesPerWrite, true);
}

void roVideoConsumer::WakeThread()
{
	for (auto& worker : fWorkers)
		worker->signal->Signal();
}

void roVideoConsumer::Stop(bool drain)
{
	roMediaConsumer::Stop(false);
	for (auto& worker : fWorkers) {
		if (worker->thread != nullptr) {
			worker->thread->WaitForExit();
			worker->thread.reset();
		}
	}
	// The source may still be writing into the buffers of its reads: they
	// end before a buffer can go back to the group.
	while (!fPendingReads.empty())
		finish_oldest_read(drain);
	// Jobs still queued: a recording keeps its last frames.
	for (auto& worker : fWorkers) {
		Job job;
		while (take_job(*worker, &job)) {
			if (drain)
				run_job(job);
			else
				job.buffer->ReleaseWriting();
		}
	}
	if (fSource != nullptr)
		fSource->EndReadOutput();
	// A frame time a recording lacks shows only as a gap in its time
	// stamps: the trace says which ticks were dropped for busy streams.
	if (fBusyDrops > 0)
		zTrace::Default()->TraceNote("roVideoConsumer::Stop() - %lld frames taken, %ld ticks dropped while the streams "
			"were busy, the first after frame %lld\n", static_cast<long long>(fFramesTaken), long(fBusyDrops),
			static_cast<long long>(fFirstBusyDrop));
}

bool roVideoConsumer::crosses_frame_locked(const roConsumerOutput& output, int64_t time,
	int64_t previousTime) const
{
	if (output.useCount <= 0 || output.durationPerSample <= 0)
		return false;
	if (previousTime == -1 && time == 0)
		return true;
	return frame_number(previousTime, output) != frame_number(time, output);
}

// Each stream size the source can be read at directly becomes a read
// format of the negotiated colour space with the stream's row bytes; the
// source is left on the negotiated format.
void roVideoConsumer::choose_read_sizes()
{
	fReadFormats.clear();
	fReadFormats.emplace_back(fFormat);
	for (const auto& output : copy_outputs()) {
		std::shared_lock<std::shared_mutex> hold;
		if (!hold_output(*output, Reach::kListed, &hold))
			continue;
		const moMediaRecord* current = output->stream->CurrentFormat();
		if (current == nullptr || std::any_of(fReadFormats.begin(), fReadFormats.end(),
				[&](const moMediaRecord& read) { return same_size(read, *current); }))
			continue;
		moMediaRecord read(fFormat);
		read.SetInt32(kMoWidth, current->AsInt32(kMoWidth, 0), kNotifyNever);
		read.SetInt32(kMoHeight, current->AsInt32(kMoHeight, 0), kNotifyNever);
		read.SetInt32(kMoBytesPerRow, current->AsInt32(kMoBytesPerRow, 0), kNotifyNever);
		if (int64_t(read.AsInt32(kMoBytesPerRow, 0)) * read.AsInt32(kMoHeight, 0) <= fBytesPerWrite &&
			fSource->SelectReadSize(read) == 0)
			fReadFormats.push_back(std::move(read));
	}
	if (fReadFormats.size() > 1)
		fSource->SelectReadSize(fFormat);
}

// The read format of the output's stream size; the negotiated one (0) for
// a size not read directly.
size_t roVideoConsumer::read_index_of(const roConsumerOutput& output) const
{
	const moMediaRecord* current = output.stream->CurrentFormat();
	for (size_t i = 1; current != nullptr && i < fReadFormats.size(); ++i) {
		if (same_size(fReadFormats[i], *current))
			return i;
	}
	return 0;
}

// The read formats of the streams that take a frame between the two
// times, each once, in the order of the outputs; the negotiated one when
// none does (a first tick is read all the same).
std::vector<size_t> roVideoConsumer::reads_for_locked(int64_t time, int64_t previousTime) const
{
	std::vector<size_t> reads;
	for (const auto& output : fOutputs) {
		if (!crosses_frame_locked(*output, time, previousTime))
			continue;
		const size_t index = read_index_of(*output);
		if (std::find(reads.begin(), reads.end(), index) == reads.end())
			reads.push_back(index);
	}
	if (reads.empty())
		reads.push_back(0);
	return reads;
}

bool roVideoConsumer::NeedsSample(int64_t time)
{
	if (fPreviousTime == -1)
		return true;
	std::lock_guard<std::mutex> lock(fOutputsLock);
	return std::any_of(fOutputs.begin(), fOutputs.end(),
		[&](const auto& output) { return crosses_frame_locked(*output, time, fPreviousTime); });
}

size_t roVideoConsumer::queued_jobs()
{
	std::lock_guard<std::mutex> lock(fJobLock);
	size_t count = 0;
	for (auto& worker : fWorkers)
		count += worker->queue.size();
	return count;
}

int32_t roVideoConsumer::PushSample(int64_t time, const mo_time_rec& tick)
{
	if (fFrameBuffers == nullptr || fBytesPerWrite == 0)
		return roerr_video_no_buffers;
	// As many reads stay in flight as the group holds buffers, less one
	// for each read size: a tick's reads each find a buffer free while
	// the frames finished before them are still being written.
	const int64_t inFlight = fFrameBuffers->BufferCount() - int64_t(std::max<size_t>(fReadFormats.size(), 1));
	if (!fPendingReads.empty() && fReadsTaken >= inFlight)
		finish_oldest_read(true);
	if (fPreviousTime != -1 && !NeedsSample(time)) {
		++fSkippedTicks;
		fPreviousTime = time;
		return 0;
	}
	std::vector<size_t> reads;
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		reads = reads_for_locked(time, fPreviousTime);
	}
	int32_t result = 0;
	bool taken = false;
	for (size_t i = 0; i < reads.size() && result == 0; ++i) {
		if (i > 0 && !fPendingReads.empty() && fReadsTaken >= inFlight)
			finish_oldest_read(true);
		moStreamBuffer* buffer = nullptr;
		if (result = take_buffer(&buffer); result != 0 || buffer == nullptr)
			break;
		if (!taken) {
			++fFramesTaken;
			fMeter.AddSample(tick.tick_sequence, fFramesTaken, fSkippedTicks);
			taken = true;
		}
		++fReadsTaken;
		result = read_frame(buffer, time, reads[i]);
	}
	// A tick dropped before any read keeps the previous time: the next
	// tick tries again.
	if (taken)
		fPreviousTime = time;
	return result;
}

// 0 and a buffer; 0 and none when the tick is dropped (a single slot, or
// every buffer busy while jobs are queued); or the pool's error.
int32_t roVideoConsumer::take_buffer(moStreamBuffer** outBuffer)
{
	*outBuffer = nullptr;
	moStreamBuffer* buffer = nullptr;
	if (fFrameBuffers->GetBuffer(&buffer, false) != 0) {
		if (fSlotCount == 1)
			return 0;
		if (queued_jobs() > 0) {
			++fBusyDrops;
			if (fFirstBusyDrop < 0)
				fFirstBusyDrop = fFramesTaken;
			return 0;
		}
		if (fFrameBuffers->BufferCount() >= kMaxFrameBuffers)
			return roerr_video_too_many_buffers;
		if (fFrameBuffers->GetBuffer(&buffer, true) != 0)
			return roerr_video_cannot_grow;
	}
	*outBuffer = buffer;
	return 0;
}

// Starts an asynchronous read, or reads the frame at once and dispatches
// it. A failed synchronous read still sends the frame on.
int32_t roVideoConsumer::read_frame(moStreamBuffer* buffer, int64_t time, size_t readIndex)
{
	if (fReadFormats.size() > 1)
		fSource->SelectReadSize(fReadFormats[readIndex]);
	int32_t length = 0;
	if (fAsynchronous) {
		int32_t request = 0;
		if (fSource->BeginReadOutput(buffer->GetPointer(), fBytesPerWrite, &length, &request) == 0) {
			if (fPendingReads.size() >= fMostPendingReads) {
				fSource->FinishReadOutput(buffer->GetPointer(), request);
				buffer->ReturnToGroupIfWritingRefCountIsZero();
				return roerr_video_no_read_job;
			}
			fPendingReads.push_back(PendingRead{buffer, request, time, fPreviousTime, readIndex});
			return 0;
		}
		// Reads in flight are older than this frame: they go out first.
		fAsynchronous = false;
		while (!fPendingReads.empty())
			finish_oldest_read(true);
	}
	fSource->ReadOutput(buffer->GetPointer(), fBytesPerWrite, &length);
	dispatch(buffer, time, fPreviousTime, readIndex);
	return 0;
}

// A read that does not finish gives its buffer back unseen.
void roVideoConsumer::finish_oldest_read(bool dispatchFrame)
{
	PendingRead read = fPendingReads.front();
	fPendingReads.erase(fPendingReads.begin());
	if (fSource->FinishReadOutput(read.buffer->GetPointer(), read.request) == 0 && dispatchFrame)
		dispatch(read.buffer, read.time, read.previousTime, read.readIndex);
	else
		read.buffer->ReturnToGroupIfWritingRefCountIsZero();
}

// The dispatch holds a reference of its own, so that a worker that is
// done with the first job cannot give the buffer back while later jobs are
// still being queued; its release returns a buffer no job took.
void roVideoConsumer::dispatch(moStreamBuffer* buffer, int64_t time, int64_t previousTime, size_t readIndex)
{
	buffer->AddWritingRef();
	bool first = true;
	{
		std::lock_guard<std::mutex> lock(fOutputsLock);
		for (const auto& output : fOutputs) {
			if (!crosses_frame_locked(*output, time, previousTime) || read_index_of(*output) != readIndex)
				continue;
			Job job{output, buffer,
				int64_t(std::floor(double(time) * output->ticksPerTimeUnit + 0.5)), readIndex};
			// The shared buffer's duration is set before any worker sees it;
			// a stream with another duration writes a copy.
			if (first)
				buffer->SetDurationForData(output->durationPerSample);
			first = false;
			buffer->AddWritingRef();
			Worker& worker = *fWorkers[size_t(output->workerIndex)];
			{
				std::lock_guard<std::mutex> jobs(fJobLock);
				worker.queue.push_back(std::move(job));
			}
			worker.signal->Signal();
		}
	}
	buffer->ReleaseWriting();
}

bool roVideoConsumer::take_job(Worker& worker, Job* outJob)
{
	std::lock_guard<std::mutex> lock(fJobLock);
	if (worker.queue.empty())
		return false;
	*outJob = std::move(worker.queue.front());
	worker.queue.pop_front();
	return true;
}

int32_t roVideoConsumer::Main(int32_t, const char**)
{
	if (fWorkers.empty())
		return roerr_video_no_workers;
	return run_worker(*fWorkers[0]);
}

int32_t roVideoConsumer::run_worker(Worker& worker)
{
	moPilt::BeginThreadUsage();
	while (fRunning.load()) {
		worker.signal->Wait();
		Job job;
		if (!fRunning.load() || !take_job(worker, &job))
			continue;
		run_job(job);
	}
	moPilt::EndThreadUsage();
	return 0;
}

// The outputs lock only decides whether the stream still takes frames; the
// entry's in-use hold, not that lock, is kept across the conversion and
// the write.
void roVideoConsumer::run_job(Job& job)
{
	std::shared_lock<std::shared_mutex> hold;
	if (!hold_output(*job.output, Reach::kActive, &hold)) {
		job.buffer->ReleaseWriting();
		return;
	}
	zRecord info;
	if (int32_t result = convert_and_write(job, info); result != 0)
		post_error(result, info);
}

int32_t roVideoConsumer::convert_and_write(Job& job, zRecord& info)
{
	moStream& stream = *job.output->stream;
	const moMediaRecord* format = stream.CurrentFormat();
	if (format == nullptr)
		format = &fFormat;
	const moMediaRecord& read = job.readIndex < fReadFormats.size() ? fReadFormats[job.readIndex] : fFormat;
	moStreamBuffer* buffer = job.buffer;
	// A frame buffer holds the negotiated size: a picture read smaller is
	// written from a buffer of its own size.
	bool copy = job.readIndex != 0 || !same_size(*format, read) ||
		buffer->GetDurationForData() != job.output->durationPerSample;
	if (!copy && fSlotCount > 1) {
		bool inFlight = false;
		stream.GetInFlightWriteBufferCount(nullptr, &inFlight);
		copy = inFlight;
	}
	if (copy) {
		if (int32_t result = converted_copy(*format, read, &buffer); result != 0) {
			job.buffer->ReleaseWriting();
			return result;
		}
		buffer->SetDurationForData(job.output->durationPerSample);
	}
	return stream.WriteSample(*buffer, job.timeStamp, info);
}

// Converts (or, at the same size, copies) the frame, read in the read
// format, into a buffer of the stream size's own pool; the job's hold
// moves to that buffer.
int32_t roVideoConsumer::converted_copy(const moMediaRecord& format, const moMediaRecord& read,
	moStreamBuffer** inOutBuffer)
{
	Conversion* conversion = nullptr;
	{
		std::lock_guard<std::mutex> lock(fConversionsLock);
		for (auto& known : fConversions) {
			if (same_size(known->format, format))
				conversion = known.get();
		}
		if (conversion == nullptr) {
			auto made = std::make_unique<Conversion>();
			made->format.Copy(format, true, false);
			made->buffers.reset(moStreamBufferGroup::CreateForFormat(made->format, 1));
			made->converter = roPixelConverter::Create();
			if (made->buffers == nullptr || made->converter == nullptr)
				return roerr_video_no_conversion;
			conversion = made.get();
			fConversions.push_back(std::move(made));
		}
	}
	std::lock_guard<std::mutex> lock(conversion->lock);
	moStreamBuffer* converted = nullptr;
	if (int32_t result = conversion->buffers->GetBuffer(&converted, true); result != 0)
		return result;
	moStreamBuffer* frame = *inOutBuffer;
	int32_t result = 0;
	if (same_size(conversion->format, read))
		std::memcpy(converted->GetPointer(), frame->GetPointer(),
			size_t(std::min(frame->GetDataSize(), converted->GetDataSize())));
	else
		result = conversion->converter->Convert(frame->GetPointer(), read,
			converted->GetPointer(), conversion->format);
	if (result != 0) {
		converted->ReturnToGroupIfWritingRefCountIsZero();
		return result;
	}
	converted->AddWritingRef();
	frame->ReleaseWriting();
	*inOutBuffer = converted;
	return 0;
}
