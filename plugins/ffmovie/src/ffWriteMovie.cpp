/*
 * Encodes the samples written to a movie's streams and sends the packets to a file, network
 * outputs and a preview. WriteSample converts or copies the caller's data and pushes a job on its
 * stream's lane of the queue; the job runs the encoder, whose packets go to the sink. A failure
 * inside a job is kept, and a later WriteSample or FinishWriting returns it. The movie and its
 * streams share one sink and one queue. Starting or stopping an output drains the queue first, so
 * that samples already queued meet the outputs they were written for.
 */
#include "ffWriteMovie.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/packet.h>
}

#include "ffExportGUI.h"
#include "ffNetErrors.h"
#include "ffPreview.h"
#include "ffWriteSink.h"
#include "moColourSpace.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zString.h"

namespace {

// The stream error's field naming the network output that failed.
constexpr const char* kNetworkUniqueID = "network_unique_id";

// A second of pictures waits for the encoder: x264's first pictures (the
// first key frame among them) take many times a steady one, and a writer
// that waited for them would hold the consumer's frame buffers, which
// drops frames at a recording's start. The bytes bound the wait for large
// pictures: a second of 1080p 4:2:0 at 30 frames a second is 93 MiB; a
// faster rate or a larger picture waits for less than a second.
constexpr size_t kQueuedPictureBytes = size_t(128) << 20;
// Sound waits for longer, so that its writer is held back after the
// pictures' is, and never first.
constexpr size_t kQueuedSoundWrites = 1024;
constexpr size_t kQueuedSoundSeconds = 2;

// Sizes a stream's lane by number of writes and by bytes. For video, 29.97 frames a second gives
// 30 pictures; a rate of 2 or less, or one that is not a number, gives 2; and 240 is the ceiling,
// which also keeps the cast to size_t in range.
ffEncodeQueue::Limit queue_limit(const moMediaRecord& format)
{
	if (format.AsUInt32(kMoType, 0) == kMoTypeVideo) {
		const float fps = format.AsFloat(kMoFPS, 30.0f);
		const float second = fps > 2.0f ? std::min(std::ceil(fps), 240.0f) : 2.0f;
		return ffEncodeQueue::Limit{size_t(second), kQueuedPictureBytes};
	}
	// The clamps keep a missing or absurd setting from giving a limit of zero or a huge one.
	// Stereo at 48000 gives 48000 * 2 * 4 * 2 = 768000 bytes. The sum assumes 32-bit samples, so
	// 16-bit sound fits twice as many seconds into it.
	const auto rate = size_t(std::clamp(format.AsInt32(kMoSampleRate, 44100), 8000, 384000));
	const auto channels = size_t(std::clamp(format.AsInt32(kMoChannels, 2), 1, 8));
	return ffEncodeQueue::Limit{kQueuedSoundWrites, rate * channels * sizeof(float) * kQueuedSoundSeconds};
}

// What tells one network output from another: its unique ID where it has
// one, else where it sends to.
std::string destination_of(const moOutputAccessor& output)
{
	// The "id " prefix keeps these keys apart from the ones below, which begin with the
	// transport's number.
	if (output.OutputUniqueID() != 0)
		return "id " + std::to_string(output.OutputUniqueID());
	const auto text = [](const char* value) { return std::string(value != nullptr ? value : ""); };
	// The line breaks keep neighbouring fields from running together: ports 12 and 3 must not give
	// the same key as 1 and 23. An output without an ID has to carry the same values when it is
	// stopped as when it was started, or its key no longer matches.
	return std::to_string(output.StreamingTransport()) + "\n" + text(output.URL()) + "\n" +
		text(output.LocationOnServer()) + "\n" + std::to_string(output.VideoDataPort()) + "\n" +
		std::to_string(output.AudioDataPort());
}

}  // namespace

ffWriteMovie::ffWriteMovie() : fSink(std::make_shared<ffWriteSink>()), fQueue(std::make_shared<ffEncodeQueue>())
{
}

// The streams may outlive the movie: the thread ends before they are let
// go, and their writes are refused from then on.
ffWriteMovie::~ffWriteMovie()
{
	// The queue stops first because its jobs write to the outputs that the next lines take away.
	fQueue->Stop(ffQueueStop::kDrain);
	fSink->RemoveNetOutputs();
	fSink->SetPreview(nullptr);
	fSink->CloseFile();
	// Gives back the reference that CreateWriteStream took for the movie.
	for (moStream* stream : fTracks)
		stream->Release();
}

bool ffWriteMovie::IsOutputSupported(const zRecord& output)
{
	// An encoder record names no output type; an output names its own.
	const int32_t type = moOutputAccessor(output).OutputType();
	if (type != 0 && type != kMoOutputDiskFile && type != kMoOutputNetworkStream)
		return false;
	// Disabled tracks are not looked at, so a record with no enabled track passes.
	for (int32_t i = 0; i < output.ChildCount(); i++) {
		const zRecord* track = output.Child(uint32_t(i));
		if (track != nullptr && track->AsBool(kMoEnabled, false) && !ffEncoder::CanEncode(*track))
			return false;
	}
	return true;
}

int32_t ffWriteMovie::CreateWriteStream(moMediaRecord& format, moStream** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	ffWriteStream* stream = nullptr;
	if (int32_t err = ffWriteStream::Create(fSink, fQueue, format, &stream); err < 0)
		return err;
	std::lock_guard<std::mutex> hold(fTracksLock);
	// The reference that came with the new stream goes to the caller; this second one is the
	// movie's, held until its destructor.
	stream->AddRef();
	fTracks.push_back(stream);
	*out = stream;
	return 0;
}

int32_t ffWriteMovie::BeginWriting(const zRecord*)
{
	// There is nothing to open here: each encoder opens when its stream is created, and the file
	// opens in StartOutput.
	return 0;
}

// The tracks stay the movie's until it goes: their pointers outlive the lock.
int32_t ffWriteMovie::FinishWriting()
{
	std::vector<moStream*> tracks;
	{
		std::lock_guard<std::mutex> hold(fTracksLock);
		tracks = fTracks;
	}
	// A flush is queued for every track before the one drain, so the encoders' last packets are
	// written while the file and the network outputs are still attached. An error does not end the
	// loop: the other tracks are still flushed and the file is still closed, and the first error
	// is the one returned.
	int32_t result = 0;
	for (moStream* stream : tracks) {
		if (int32_t err = static_cast<ffWriteStream*>(stream)->QueueFlush(); err < 0 && result == 0)
			result = err;
	}
	fQueue->Drain();
	// Failures from the flush jobs, and any that no WriteSample has collected yet, can only be
	// read after the drain.
	for (moStream* stream : tracks) {
		if (int32_t err = static_cast<ffWriteStream*>(stream)->TakeFailure(nullptr); err < 0 && result == 0)
			result = err;
	}
	fSink->RemoveNetOutputs();
	fSink->SetPreview(nullptr);
	const int32_t closed = fSink->CloseFile();
	return result < 0 ? result : closed;
}

int32_t ffWriteMovie::TrackCount()
{
	std::lock_guard<std::mutex> hold(fTracksLock);
	return int32_t(fTracks.size());
}

void ffWriteMovie::GetTrackFormat(int32_t index, moMediaRecord* format)
{
	std::lock_guard<std::mutex> hold(fTracksLock);
	// A null format or an index out of range leaves the caller's record untouched, and nothing
	// reports it.
	if (format != nullptr && index >= 0 && size_t(index) < fTracks.size())
		format->Copy(*fTracks[size_t(index)]->CreationFormat(), true, false);
}

int32_t ffWriteMovie::UpdateOutput(const moOutputAccessor& output, const zRecord* settings, zRecord& result,
	mo_output_update kind)
{
	// The base class answers first. Only when it knows no such output, and a network output is to
	// be removed, is the sink searched, since the sink keeps its outputs under their own keys and
	// may still hold this one.
	const int32_t err = moBaseWriteMovie::UpdateOutput(output, settings, result, kind);
	if (err != moerr_no_output_of_type || kind != kMoOutputRemove || output.OutputType() != kMoOutputNetworkStream)
		return err;
	fQueue->Drain();
	return fSink->RemoveNetOutput(destination_of(output)) != nullptr ? 0 : err;
}

bool ffWriteMovie::IsOutputActive(int32_t type)
{
	if (moBaseWriteMovie::IsOutputActive(type))
		return true;
	// What the sink still holds counts only when no output record of this type is left; while
	// there is one, the base class's answer stands.
	return type == kMoOutputNetworkStream && fSink->NetOutputCount() > 0 && !has_output_record(type);
}

bool ffWriteMovie::has_output_record(int32_t type)
{
	zRecord record;
	moOutputAccessor output(record);
	// A non-zero answer from get_output_at ends the walk.
	for (int32_t i = 0; get_output_at(i, output) == 0; i++) {
		if (output.OutputType() == type)
			return true;
	}
	return false;
}

int32_t ffWriteMovie::connect(const moOutputAccessor& output, zRecord& result, std::unique_ptr<ffNetOutput>* out)
{
	// The built-in server it replaces holds the port: it stops first.
	ffNetKind kind;
	if (ffNetKindOf(output, &kind) == 0 && kind == ffNetKind::kServer)
		fSink->RemoveNetOutput(destination_of(output));
	ffConnectLimit limit(output.MilliTimeout());
	{
		// The limit lives on this stack frame and is listed so that CancelPreparing can reach it
		// from another thread. The lock is let go before Connect, or a cancel would have to wait
		// for the very connection it is meant to end.
		std::lock_guard<std::mutex> hold(fPrepareLock);
		fConnecting.push_back(Connecting{&limit, destination_of(output)});
	}
	const int32_t err = ffNetOutput::Connect(output, fSink->Encoders(), limit, result, out);
	std::lock_guard<std::mutex> hold(fPrepareLock);
	// Found by the limit's address, because two connections may be under way to the same
	// destination. It has to leave the list on failure as well, before the limit goes out of
	// scope.
	fConnecting.erase(std::find_if(fConnecting.begin(), fConnecting.end(),
		[&](const Connecting& each) { return each.limit == &limit; }));
	return err;
}

// Connects ahead of time, so that StartOutput only has to attach the finished connection. Outputs
// that are not network streams need no preparing and succeed at once.
int32_t ffWriteMovie::PrepareOutput(const moOutputAccessor& output, const zRecord*, zRecord& result)
{
	if (output.OutputType() != kMoOutputNetworkStream)
		return 0;
	std::unique_ptr<ffNetOutput> ready;
	if (int32_t err = connect(output, result, &ready); err < 0)
		return err;
	std::lock_guard<std::mutex> hold(fPrepareLock);
	// The key is the record's address, not its contents: StartOutput finds this connection only
	// when it is given the same record object.
	fPrepared.push_back(Prepared{output.Record(), std::move(ready)});
	return 0;
}

void ffWriteMovie::CancelPreparing(const moOutputAccessor& output)
{
	if (output.OutputType() != kMoOutputNetworkStream)
		return;
	// Matching goes by destination rather than by record, so the caller may pass another record
	// that describes the same output. Each connection under way to that destination is cancelled.
	const std::string destination = destination_of(output);
	std::lock_guard<std::mutex> hold(fPrepareLock);
	for (Connecting& each : fConnecting) {
		if (each.destination == destination)
			each.limit->Cancel();
	}
}

int32_t ffWriteMovie::StartOutput(const moOutputAccessor& output, const zRecord*, zRecord& result)
{
	if (output.OutputType() == kMoOutputDiskFile) {
		// Samples queued before the file opens are encoded first, so their packets do not land in
		// it.
		fQueue->Drain();
		return fSink->OpenFile(output.URL(), *output.Record());
	}
	ffNetKind kind;
	if (int32_t err = ffNetKindOf(output, &kind); err < 0)
		return err;
	std::unique_ptr<ffNetOutput> ready;
	{
		std::lock_guard<std::mutex> hold(fPrepareLock);
		const auto prepared = std::find_if(fPrepared.begin(), fPrepared.end(),
			[&](const Prepared& each) { return each.record == output.Record(); });
		if (prepared != fPrepared.end()) {
			// Moved out and erased under the lock, so that a prepared connection is used once.
			ready = std::move(prepared->output);
			fPrepared.erase(prepared);
		}
	}
	// Starting a whole destination holds no lock: it connects here.
	if (ready == nullptr) {
		// This has to stay outside the block above: connect takes fPrepareLock itself, and locking
		// it twice on one thread would deadlock.
		if (int32_t err = connect(output, result, &ready); err < 0)
			return err;
	}
	// Drained after connecting, not before, so that samples which came in while the connection was
	// being made are also done with before the new output joins.
	fQueue->Drain();
	fSink->AddNetOutput(destination_of(output), std::move(ready), output.OutputUniqueID());
	return 0;
}

int32_t ffWriteMovie::StopOutput(const moOutputAccessor& requested, moOutputAccessor&, zRecord&)
{
	if (requested.OutputType() != kMoOutputDiskFile && requested.OutputType() != kMoOutputNetworkStream)
		return zerr_not_implemented;
	// Samples already accepted still reach the output before it is closed or removed.
	fQueue->Drain();
	if (requested.OutputType() == kMoOutputDiskFile)
		return fSink->CloseFile();
	// An output the sink does not hold is no error here, so stopping twice returns 0 both times.
	fSink->RemoveNetOutput(destination_of(requested));
	return 0;
}

int32_t ffWriteMovie::GetSessionDescription(zString& text)
{
	const std::string description = fSink->SessionDescription();
	// With no description to give, text keeps what it held.
	if (description.empty())
		return zerr_bad_state;
	text.SetString(description.c_str());
	return 0;
}

int32_t ffWriteMovie::SetEncodedPreview(moXIEncodedPreviewCallback* callback)
{
	fQueue->Drain();
	if (callback == nullptr) {
		fSink->SetPreview(nullptr);
		return 0;
	}
	// The preview needs a video encoder, so the video stream must be created before this call. Its
	// position in this list is passed on as the track's index: with sound created first and video
	// second, that is 1.
	const std::vector<ffEncoder*> encoders = fSink->Encoders();
	const auto video = std::find_if(encoders.begin(), encoders.end(), [](const ffEncoder* each) { return each->IsVideo(); });
	if (video == encoders.end())
		return zerr_bad_state;
	// The one it replaces stops first: a view takes one announcement at a time.
	fSink->SetPreview(nullptr);
	// When this fails, no preview is left, since the earlier one is already gone.
	std::unique_ptr<ffPreview> preview;
	if (int32_t err = ffPreview::Create(callback, **video, int32_t(video - encoders.begin()), &preview); err != 0)
		return err;
	fSink->SetPreview(std::move(preview));
	return 0;
}

int32_t ffWriteMovie::Concrete_QueryInterface(const char* name, void** out)
{
	// The cast picks the base that belongs to the interface; with several bases their addresses
	// can differ, so a plain this could hand out the wrong one.
	if (CompareInterfaceName(name, kmoXINetworkPush))
		return GetInterface(static_cast<moXINetworkPush*>(this), out);
	if (CompareInterfaceName(name, kmoXIEncodedPreviewSource))
		return GetInterface(static_cast<moXIEncodedPreviewSource*>(this), out);
	// The format's settings belong to its settings plug-in, whose object
	// answers for every movie.
	if (CompareInterfaceName(name, kmoXIExportGUI))
		return ffExportGUI::Get(out);
	return moBaseWriteMovie::Concrete_QueryInterface(name, out);
}

int32_t ffWriteMovie::QueryInterface(const char* name, void** out) { return Concrete_QueryInterface(name, out); }
int32_t ffWriteMovie::AddRef() { return Concrete_AddRef(); }
int32_t ffWriteMovie::Release() { return Concrete_Release(); }

int32_t ffWriteStream::Create(const std::shared_ptr<ffWriteSink>& sink, const std::shared_ptr<ffEncodeQueue>& queue,
	const moMediaRecord& format, ffWriteStream** out)
{
	*out = nullptr;
	auto* stream = new ffWriteStream(sink, queue, format);
	// The encoder opens before the stream joins the sink and the queue, so a format it refuses
	// leaves nothing registered in either.
	if (int32_t err = stream->fEncoder.Open(format); err < 0) {
		stream->Release();
		return err;
	}
	// The sink gets a pointer to the encoder inside the stream, not a copy. The index it returns
	// marks this stream's packets in write_packet and its drop count in GetLastStatistics.
	stream->fSinkIndex = sink->AddEncoder(&stream->fEncoder);
	stream->fLane = queue->AddLane(queue_limit(format));
	*out = stream;
	return 0;
}

ffWriteStream::ffWriteStream(const std::shared_ptr<ffWriteSink>& sink, const std::shared_ptr<ffEncodeQueue>& queue,
	const moMediaRecord& format)
	: fSink(sink), fQueue(queue), fCreationFormat(format)
{
	const bool video = format.AsUInt32(kMoType, 0) == kMoTypeVideo;
	// Without a timescale, video counts in 600ths of a second and sound in its own samples. A
	// value that is not positive or does not fit 32 bits becomes 600, which also keeps it usable
	// in the sums later on.
	fTimescale = format.AsInt64(kMoTimescale, video ? 600 : format.AsInt32(kMoSampleRate, 44100));
	if (fTimescale <= 0 || fTimescale > INT32_MAX)
		fTimescale = 600;
	fCurrentFormat.Copy(format, true, false);
	// Until SetFormat is called, pictures are taken to be '2vuy' and sound to have 32 bits a
	// sample.
	if (video) {
		fCurrentFormat.SetInt32(kMoColourSpace, int32_t('2vuy'));
		fCurrentFormat.SetBytesPerRowBasedOnFormat();
	} else {
		fCurrentFormat.SetInt32(kMoBitsPerSample, 32);
	}
}

int32_t ffWriteStream::CanOutputFormat(moMediaRecord& format, bool) const
{
	// The kind comes from the format the stream was created with; the type in the proposed format
	// is not looked at. Pictures must keep the size they were created with.
	if (fCreationFormat.AsUInt32(kMoType, 0) == kMoTypeVideo) {
		const uint32_t colourSpace = format.AsUInt32(kMoColourSpace, 0);
		if (colourSpace != '2vuy' && colourSpace != 'rgb ')
			return zerr_unsupported_format;
		if (format.AsInt32(kMoWidth, 0) != fCreationFormat.AsInt32(kMoWidth, 0) ||
			format.AsInt32(kMoHeight, 0) != fCreationFormat.AsInt32(kMoHeight, 0))
			return zerr_unsupported_format;
		return 0;
	}
	// Rate and channels may differ from the creation format, because each sound job carries its
	// own and passes them to the encoder.
	const int32_t bits = format.AsInt32(kMoBitsPerSample, 0);
	const int32_t channels = format.AsInt32(kMoChannels, 0);
	const int32_t rate = format.AsInt32(kMoSampleRate, 0);
	return (bits == 16 || bits == 32) && channels >= 1 && channels <= 8 && rate >= 8000 && rate <= 384000
		? 0
		: zerr_unsupported_format;
}

int32_t ffWriteStream::SetFormat(const moMediaRecord& format)
{
	// A copy, because CanOutputFormat takes a record it could change and this one is const.
	moMediaRecord candidate(format);
	if (int32_t err = CanOutputFormat(candidate, false); err < 0)
		return err;
	std::lock_guard<std::mutex> hold(fFormatLock);
	fCurrentFormat.Copy(format, true, false);
	// A row length of 0 means the caller named none, so it is worked out from the format.
	if (fCurrentFormat.AsUInt32(kMoType, 0) == kMoTypeVideo && fCurrentFormat.AsInt32(kMoBytesPerRow, 0) == 0)
		fCurrentFormat.SetBytesPerRowBasedOnFormat();
	return 0;
}

int32_t ffWriteStream::WriteSample(void* data, uint32_t size, int64_t time, uint32_t, int64_t duration,
	zRecord& info)
{
	if (data == nullptr)
		return zerr_bad_argument;
	const auto* bytes = static_cast<const uint8_t*>(data);
	const int32_t queued = fEncoder.IsVideo() ? queue_picture(bytes, size, time, duration) :
		queue_sound(bytes, size, time);
	if (queued < 0)
		return queued;
	// By now the sample is queued. What is returned is the oldest failure kept from the jobs run
	// so far, which may belong to an earlier sample, so an error here does not mean that this
	// sample was refused.
	return TakeFailure(&info);
}

int32_t ffWriteStream::queue_picture(const uint8_t* data, uint32_t size, int64_t time, int64_t duration)
{
	// Held from the conversion through the push, so that two writers cannot swap the order of
	// their samples. QueueFlush takes the same lock.
	std::lock_guard<std::mutex> order(fWriteLock);
	uint32_t colourSpace = 0;
	int32_t width = 0;
	int32_t height = 0;
	int32_t bytesPerRow = 0;
	{
		// The four values are read together, so a SetFormat on another thread cannot mix an old
		// width with a new row length. The lock is released before the conversion, which SetFormat
		// then need not wait for.
		std::lock_guard<std::mutex> hold(fFormatLock);
		colourSpace = fCurrentFormat.AsUInt32(kMoColourSpace, 0);
		width = fCurrentFormat.AsInt32(kMoWidth, 0);
		height = fCurrentFormat.AsInt32(kMoHeight, 0);
		bytesPerRow = fCurrentFormat.AsInt32(kMoBytesPerRow, 0);
	}
	ffEncoder::Picture picture;
	if (int32_t err = fEncoder.ConvertPicture(data, size, colourSpace, width, height, bytesPerRow, time, duration,
			fTimescale, &picture); err < 0)
		return err;
	// Read before the picture is moved into the job, since a moved-from picture can no longer be
	// relied on for its size.
	const size_t bytes = picture.Bytes();
	// The job holds a bare pointer to the stream, so the stream has to live until its queued jobs
	// have run.
	return fQueue->Push(fLane, ffMakeJob([this, picture = std::move(picture), time]() mutable {
		encode_picture(picture, time);
	}), bytes);
}

int32_t ffWriteStream::queue_sound(const uint8_t* data, uint32_t size, int64_t time)
{
	std::lock_guard<std::mutex> order(fWriteLock);
	Sound sound;
	{
		std::lock_guard<std::mutex> hold(fFormatLock);
		sound.channels = fCurrentFormat.AsInt32(kMoChannels, 2);
		sound.bits = fCurrentFormat.AsInt32(kMoBitsPerSample, 32);
		sound.rate = fCurrentFormat.AsInt32(kMoSampleRate, 44100);
	}
	const uint32_t frameBytes = uint32_t(sound.channels) * uint32_t(sound.bits / 8);
	// Also guards the division below.
	if (sound.channels <= 0 || frameBytes == 0)
		return zerr_bad_argument;
	// Only whole frames are kept: 1027 bytes of 32-bit stereo, at 8 bytes a frame, give 128
	// frames, and the last 3 bytes are dropped.
	sound.frames = int32_t(size / frameBytes);
	// Copied, so the caller may reuse its buffer as soon as WriteSample returns.
	sound.samples.assign(data, data + size_t(sound.frames) * frameBytes);
	const size_t bytes = sound.samples.size();
	return fQueue->Push(fLane, ffMakeJob([this, sound = std::move(sound), time] { encode_sound(sound, time); }),
		bytes);
}

void ffWriteStream::encode_picture(ffEncoder::Picture& picture, int64_t time)
{
	// Stays 0 unless the sink names a network output, and that is how finish tells the two kinds
	// of failure apart.
	uint32_t failedOutput = 0;
	const int32_t result = fEncoder.EncodePicture(picture, [this, &failedOutput](AVPacket* packet) {
		return write_packet(packet, &failedOutput);
	});
	// A picture counts as one sample; for sound, each frame counts.
	finish(result, failedOutput, 1, time);
}

void ffWriteStream::encode_sound(const Sound& sound, int64_t time)
{
	uint32_t failedOutput = 0;
	const int32_t result = fEncoder.EncodeSamples(sound.samples.data(), sound.frames, sound.rate, sound.channels,
		sound.bits, time, fTimescale, [this, &failedOutput](AVPacket* packet) {
			return write_packet(packet, &failedOutput);
		});
	finish(result, failedOutput, sound.frames, time);
}

// A failure other than a network output's is kept while none is: an
// encoder or a file that fails fails again with each sample. Each network
// output's comes once (the sink reports it once) and each is kept, so
// that every output that dropped is restarted.
void ffWriteStream::finish(int32_t result, uint32_t failedOutput, int64_t samples, int64_t time)
{
	if (result == 0) {
		fSamplesWritten += samples;
		fLastTime.store(time);
		return;
	}
	std::lock_guard<std::mutex> hold(fFailureLock);
	const bool kept = std::any_of(fFailures.begin(), fFailures.end(),
		[](const Failure& each) { return each.output == 0; });
	// Failures of outputs 0, 0 and 7, in that order, leave two entries: the first and the last.
	if (failedOutput != 0 || !kept)
		fFailures.push_back(Failure{result, failedOutput});
}

int32_t ffWriteStream::TakeFailure(zRecord* extra)
{
	std::lock_guard<std::mutex> hold(fFailureLock);
	if (fFailures.empty())
		return 0;
	// One failure leaves per call, oldest first, so two dropped outputs take two calls to report.
	const Failure failure = fFailures.front();
	fFailures.erase(fFailures.begin());
	// The stream error names the network output that dropped, so that only
	// it is stopped and restarted.
	if (failure.output != 0 && extra != nullptr)
		extra->SetInt32(kNetworkUniqueID, int32_t(failure.output));
	return failure.result;
}

int32_t ffWriteStream::write_packet(AVPacket* packet, uint32_t* failedOutput)
{
	// Read before the write, so that the count does not depend on what the sink does with the
	// packet.
	const int size = packet->size;
	const int32_t result = fSink->Write(fSinkIndex, packet, failedOutput);
	// A broadcast without a recording counts too: these bytes are the
	// data rate the operator sees.
	if (result == 0 && fSink->HasOutput())
		fBytesWritten += size;
	return result;
}

int32_t ffWriteStream::GetLastStatistics(mo_perf_stats& stats) const
{
	stats.samples_written = fSamplesWritten.load();
	// These are packets that network outputs dropped for this track, not samples the encoder
	// missed.
	stats.samples_dropped = fSink->NetPacketsDropped(fSinkIndex);
	stats.bytes_written = fBytesWritten.load();
	return 0;
}

int32_t ffWriteStream::GetOutputStatistics(mo_output_statistics& stats)
{
	stats = mo_output_statistics();
	stats.bytes_sent = fBytesWritten.load();
	// An open file counts as one connection beside the network outputs.
	stats.connections = (fSink->IsOpen() ? 1 : 0) + fSink->NetOutputCount();
	const int64_t time = fLastTime.load();
	if (time > 0) {
		// An average from time zero to the last encoded sample: 1,500,000 bytes at time 6000 with
		// a timescale of 600, which is ten seconds, give 1,200,000 bits a second. At time 0 there
		// is nothing to divide by, so the flag stays unset.
		stats.bit_rate = int32_t(std::min<int64_t>(stats.bytes_sent * 8 * fTimescale / time, INT32_MAX));
		stats.flags |= kMoStatisticsHasBitRate;
	}
	return 0;
}

int32_t ffWriteStream::GetInFlightWriteBufferCount(int32_t* count, bool* flag)
{
	// Reports no buffers in flight whatever the queue holds. Either pointer may be null.
	if (count != nullptr)
		*count = 0;
	if (flag != nullptr)
		*flag = false;
	return 0;
}

bool ffWriteStream::OutputDoesAutoReconnectOnError(int32_t result) const
{
	return ffIsReconnectable(result);
}

int32_t ffWriteStream::QueueFlush()
{
	// The write lock puts the flush behind each sample whose write came before it. It is pushed
	// with a size of 0, as it carries no data.
	std::lock_guard<std::mutex> order(fWriteLock);
	return fQueue->Push(fLane, ffMakeJob([this] {
		const int32_t result = fEncoder.Flush([this](AVPacket* packet) { return write_packet(packet, nullptr); });
		// Adding 0 samples and storing the last time again leaves the statistics as they were.
		// With no output passed on, a failure here is recorded as output 0.
		finish(result, 0, 0, fLastTime.load());
	}), 0);
}
