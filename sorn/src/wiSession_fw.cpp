/*
 * Receives DV or HDV from a FireWire camcorder and delivers pictures and sound to two sinks.
 * InitializeSession picks the device and opens its receiver; Start launches the worker, then
 * reception. DV frames travel from the receive thread through a fixed set of slots to the worker,
 * which decodes or passes them on, while HDV packets go straight to a handler that delivers
 * through HDVForward. fLock covers the slot lists, settings and formats, and fFlowLock orders the
 * flow notices. Stop must end reception and the worker before teardown releases what they use.
 */
#include "wiSession_fw.h"

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "moMediaKeys.h"
#include "wiDVUtils.h"
#include "wiDeviceManager_fw.h"
#include "wiSorn.h"
#include "wiVideoDelivery.h"
#include "zErrors.h"
#include "zTime.h"
#include "zTrace.h"

namespace {

constexpr int32_t kErrRunningThere = -2001;
constexpr int32_t kErrNoBandwidth = -2002;
constexpr int32_t kPacketBytes = 188;
// An HDV camcorder's picture at full size; the decoder halves or quarters it.
constexpr int32_t kHDVWidth = 1440;
constexpr int32_t kHDVHeight = 1080;
constexpr uint8_t kWorkerPriority = 4;

}  // namespace

// Unlisted modes count as plain 'dvc '. In the listed ones bit 0x80 separates the 576-line modes
// from the 480-line ones, the same bit the height choices below test: 0xF4 gives 'dv5p' and 576,
// 0x74 gives 'dv5n' and 480.
uint32_t wiSession_fw::CodecTypeForMode(uint8_t mode)
{
	switch (mode) {
	case 0x70: return 'dv1n';
	case 0x74: return 'dv5n';
	case 0x80:
	case 0x84: return 'dvcp';
	case 0xF0: return 'dv1p';
	case 0xF4: return 'dv5p';
	case 0xF8: return 'dvpp';
	default: return 'dvc ';
	}
}

wiSession_fw::wiSession_fw()
{
	fVideoFormat.SetUInt32(kMoType, kMoTypeVideo);
	fVideoFormat.SetUInt32(kMoColourSpace, '2vuy');
	fVideoFormat.SetInt32(kMoWidth, 720);
	fVideoFormat.SetInt32(kMoBytesPerRow, 1440);
	fVideoFormat.SetInt32(kMoHeight, 480);
	fAudioFormat.SetUInt32(kMoType, kMoTypeAudio);
	fAudioFormat.SetInt32(kMoChannels, 2);
	fAudioFormat.SetInt32(kMoSampleRate, 48000);
	fAudioFormat.SetInt32(kMoBitsPerSample, 16);
	// Two 16-bit values for each sample position, the most one frame's extraction is allowed to
	// write.
	fAudio.resize(size_t(wiDVUtils::kMaxSamples) * 2);
	for (int32_t i = 0; i < kFrameSlots; ++i) {
		// Each slot is sized for the larger frame once, so the receive thread copies without
		// allocating. The length check in receive relies on this size.
		fSlots[i].bytes.resize(wiDVUtils::kFrameBytes625);
		fFree.push_back(i);
	}
}

wiSession_fw::~wiSession_fw()
{
	Stop();
	teardown();
}

void wiSession_fw::teardown()
{
	// The receiver goes first because its callback feeds fHDV.
	fReceiver.reset();
	// Its decode threads end before the sinks they deliver to go.
	fHDV.reset();
	fForwardHolder.Set(nullptr);
	if (fRunningChannel != -1)
		wiDeviceManager_fw::Default().RemoveDeviceFromRunning(fRunningChannel, fDevice.bus);
	fRunningChannel = -1;
}

int32_t wiSession_fw::InitializeSession(zRecord* device, const char* url, xCUnknown*,
	int32_t* outStreamIndex)
{
	if (url == nullptr || outStreamIndex == nullptr)
		return zerr_bad_argument;
	const char* name = device != nullptr ? device->AsCString("name", nullptr) : nullptr;
	std::unique_ptr<wiFireWireBus> bus = wiFireWireBus::Open();
	std::vector<wiFireWireDevice> devices;
	// A session holds one device: with a receiver already open, a second call is refused before
	// anything is changed.
	if (name == nullptr || fReceiver != nullptr || bus->ListDevices(&devices) != 0)
		return zerr_failed;
	const wiFireWireDevice* found = nullptr;
	uint64_t guid = 0;
	uint64_t input = 0;
	// Both numbers must be present for the guid to count, though only the first is compared.
	if (std::sscanf(device->AsCString("guid", ""), "%" SCNu64 "-%" SCNu64, &guid, &input) == 2) {
		for (const wiFireWireDevice& each : devices) {
			if (found == nullptr && each.guid == guid)
				found = &each;
		}
	}
	// Else the last camcorder of that name.
	for (const wiFireWireDevice& each : devices) {
		// A device found by guid makes this test false for the whole loop, so a name cannot
		// displace it. Without a guid match, each later device of the same name replaces the
		// earlier one.
		if (found == nullptr || found->guid != guid) {
			if (each.name == name)
				found = &each;
		}
	}
	if (found == nullptr) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - no such device \"%s\"\n", name);
		return wierr_no_such_device;
	}
	if (!(found->dv || found->mpeg2)) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - no camcorder \"%s\"\n", name);
		return zerr_failed;
	}
	if (!found->dv && !wiMPEGTSHandler::IsAvailable()) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - MPEG-2 systems are not available\n");
		return zerr_failed;
	}
	// Copied, because found points into a local vector that ends with this call.
	fDevice = *found;
	fDeviceRecord = std::make_unique<zRecord>(*device);
	const int32_t opened = bus->OpenReceiver(fDevice, &fReceiver);
	if (opened != 0 || fReceiver == nullptr) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - no connection to \"%s\" (%d)\n", name,
			opened);
		fReceiver.reset();
		// These two codes reach the caller unchanged; other failures become zerr_failed.
		return opened == kErrRunningThere || opened == kErrNoBandwidth ? opened : zerr_failed;
	}
	const int32_t channel = fReceiver->Channel();
	// Channel 0 is not entered in the running list; fRunningChannel then stays -1 and teardown
	// removes nothing.
	if (channel != 0) {
		fRunningChannel = channel;
		if (wiDeviceManager_fw::Default().AppendDeviceToRunning(channel, fDevice.bus) == kErrRunningThere) {
			zTrace::Default()->TraceNote("wiSession_fw::InitializeSession(\"%s\") - another device running on %d, 0x%x\n",
				name, channel, fDevice.bus);
			teardown();
			return kErrRunningThere;
		}
	}
	if (!fDevice.dv) {
		fForwardHolder.Set(&fForward);
		fHDV = std::make_unique<wiMPEGTSHandler>(fForwardHolder, fForwardHolder);
		std::lock_guard<std::mutex> lock(fLock);
		set_hdv_format_locked(fSettings.AsInt32(kWiQuality, 1));
		return 0;
	}
	fCodecType = CodecTypeForMode(fDevice.dvMode);
	std::lock_guard<std::mutex> lock(fLock);
	// This full height lasts only for compressed delivery. Otherwise apply_settings_locked
	// replaces it with the decoded height, for example 288 instead of 576 at quality 1.
	fVideoFormat.SetInt32(kMoHeight, (fDevice.dvMode & 0x80) != 0 ? 576 : 480);
	apply_settings_locked();
	return 0;
}

int32_t wiSession_fw::SetAction(wiTickAction* sink, int32_t, int32_t streamNumber)
{
	if (streamNumber == 0)
		fVideoSink.Set(sink);
	else if (streamNumber == 1)
		fAudioSink.Set(sink);
	return 0;
}

int32_t wiSession_fw::Start()
{
	if (fReceiver == nullptr)
		return zerr_failed;
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (fRunning)
			return 0;
		// Set before the worker exists, since Main returns as soon as it finds this false.
		fKeepRunning = true;
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		// Makes the first frame look consecutive: with fCounter at 120 this stores 119, and frame
		// 120 passes the gap test in process. A zero fLastArrival keeps the worker from reporting
		// a stall before any data came.
		fLastCounter = fCounter - 1;
		fLastArrival = 0;
	}
	fAudioPosition = 0;
	// The worker also watches an HDV stream for a stall.
	fWorker = zThread::Factory("dv worker", this, 0, kWorkerPriority);
	// Reception starts after the worker, so the first frame already has a taker. If either fails,
	// Stop below undoes whatever was started.
	const int32_t started = fWorker == nullptr ? zerr_failed :
		fReceiver->Start([this](const uint8_t* data, int32_t length, int32_t message) {
			receive(data, length, message);
		});
	if (started != 0) {
		zTrace::Default()->TraceNote("wiSession_fw::Start() - the stream did not start (%d)\n", started);
		Stop();
		return started == kErrNoBandwidth ? kErrNoBandwidth : zerr_failed;
	}
	std::lock_guard<std::mutex> lock(fLock);
	fRunning = true;
	return 0;
}

int32_t wiSession_fw::Stop()
{
	// Reception first: no frame comes in once the receiver stopped.
	if (fReceiver != nullptr)
		fReceiver->Stop();
	{
		// Changed under the lock so that the worker cannot test its wait condition, miss this
		// change and then sleep through the notification.
		std::lock_guard<std::mutex> lock(fLock);
		fKeepRunning = false;
		fRunning = false;
	}
	fWork.notify_all();
	if (fWorker != nullptr) {
		// Waits without fLock, which the worker needs to give back the slot it is processing.
		fWorker->WaitForExit();
		delete fWorker;
		fWorker = nullptr;
	}
	// With both threads finished, the queued slots are the only ones still out; returning them
	// makes every slot free for the next Start.
	std::lock_guard<std::mutex> lock(fLock);
	for (int32_t slot : fQueue)
		fFree.push_back(slot);
	fQueue.clear();
	return 0;
}

// The receive thread: a whole frame is copied into a free slot and queued;
// transport packets go to the HDV handler.
void wiSession_fw::receive(const uint8_t* frame, int32_t length, int32_t message)
{
	if (message == wiFireWireReceiver::kBusReset || message == wiFireWireReceiver::kDeviceGone) {
		flow_stopped();
		if (message == wiFireWireReceiver::kDeviceGone && fHDV != nullptr)
			fHDV->DeviceClosing();
		return;
	}
	if (fHDV != nullptr) {
		receive_packets(frame, length);
		return;
	}
	std::unique_lock<std::mutex> lock(fLock);
	// Noted before the damage check: a corrupt frame still shows that the stream is alive and must
	// not count towards a stall.
	fLastArrival = zTime::MicroNow();
	// Advances for damaged and dropped frames too, which is how process notices a loss. If 11 is
	// dropped between 10 and 12, then 12 is not 10 + 1 and the audio position restarts.
	const int64_t counter = fCounter++;
	if (message != 0) {
		++fCorrupt;
		return;
	}
	if (frame == nullptr || length <= 0 || length > wiDVUtils::kFrameBytes625 || fFree.empty()) {
		++fDropped;
		return;
	}
	// From here until it is queued the slot is on neither list, but fLock is held throughout, so
	// nobody sees it half filled.
	const int32_t index = fFree.back();
	fFree.pop_back();
	Slot& slot = fSlots[index];
	std::memcpy(slot.bytes.data(), frame, size_t(length));
	slot.length = length;
	slot.timeMicros = zTime::MicroNow();
	slot.counter = counter;
	fQueue.push_back(index);
	// Released before the notification so that the woken worker does not run straight into a held
	// lock.
	lock.unlock();
	fWork.notify_one();
}

void wiSession_fw::receive_packets(const uint8_t* packets, int32_t length)
{
	if (packets == nullptr || length < kPacketBytes)
		return;
	{
		// The lock covers only the time stamp. It must be free while the handler runs, because
		// sinks may call back into the session.
		std::lock_guard<std::mutex> lock(fLock);
		fLastArrival = zTime::MicroNow();
	}
	// Only whole packets count: 1000 bytes make 5 packets, and the remaining 60 bytes are left
	// out.
	fHDV->DeliverTSPackets(length / kPacketBytes, packets);
}

// The flag's turn and both notices are one step, so that a start on one
// thread and a stop on another reach the two sinks in the same order.
void wiSession_fw::flow_started()
{
	std::lock_guard<std::mutex> lock(fFlowLock);
	// True only when the flag really turns, so calling this for every frame still gives one notice
	// per start.
	if (NotifyFrameReceived()) {
		fVideoSink.DataFlowChanged(wiTickAction::kFlowStarted);
		fAudioSink.DataFlowChanged(wiTickAction::kFlowStarted);
	}
}

void wiSession_fw::flow_stopped()
{
	std::lock_guard<std::mutex> lock(fFlowLock);
	if (NotifyFramesStopped()) {
		fVideoSink.DataFlowChanged(wiTickAction::kFlowStopped);
		fAudioSink.DataFlowChanged(wiTickAction::kFlowStopped);
	}
}

// Takes the queued frames in order; between them, a stream that sent
// nothing for kStallMicros has stopped.
int32_t wiSession_fw::Main(int32_t, const char**)
{
	for (;;) {
		int32_t index = -1;
		bool stalled = false;
		{
			std::unique_lock<std::mutex> lock(fLock);
			// The result is the condition's value: false means a full kStallMicros passed with
			// nothing queued and no request to stop.
			const bool woken = fWork.wait_for(lock, std::chrono::microseconds(kStallMicros),
				[this] { return !fKeepRunning || !fQueue.empty(); });
			if (!fKeepRunning)
				return 0;
			if (!woken) {
				// The timeout alone proves no stall, since HDV packets refresh fLastArrival
				// without ever entering the queue. If a wait ends 0.4 s after the last packet the
				// stream is still flowing; if the next one ends 1.4 s after it, the stream has
				// stopped.
				stalled = fLastArrival != 0 && zTime::MicroNow() - fLastArrival >= kStallMicros;
				// flow_stopped takes fFlowLock and calls the sinks, neither of which may happen
				// under fLock.
				lock.unlock();
				if (stalled)
					flow_stopped();
				continue;
			}
			index = fQueue.front();
			fQueue.pop_front();
			// Between two frames: the decoder may change now.
			if (fSettingsPending)
				apply_settings_locked();
		}
		// The slot is the worker's until it goes back to the free list.
		process(fSlots[index]);
		std::lock_guard<std::mutex> lock(fLock);
		fFree.push_back(index);
	}
}

void wiSession_fw::process(Slot& slot)
{
	// A frame lost on the way starts the audio time line again, from this
	// frame on.
	if (slot.counter != fLastCounter + 1)
		fAudioPosition = 0;
	fLastCounter = slot.counter;
	// Announced before any delivery, so the sinks hear of the start ahead of the first data.
	flow_started();
	// The untouched DV frame goes to the video sink alone; no separate audio is extracted in this
	// mode.
	if (fCompressed) {
		if (fVideoEnabled.load())
			fVideoSink.Tick(wiTickAction::kActionCompressedDV, slot.timeMicros, slot.bytes.data(),
				slot.length, 1, kTimescale, double(slot.counter), 0, fVideoFormat);
	} else {
		if (fAudioEnabled.load())
			deliver_audio(slot);
		// The source height follows the frame's own length, not the device's mode byte.
		if (fVideoEnabled.load())
			fDecompressor.DecompressToAction(slot.bytes.data(), slot.length, fCodecType, 720,
				slot.length == wiDVUtils::kFrameBytes625 ? 576 : 480, slot.timeMicros,
				int32_t(slot.counter), fVideoFormat, fVideoSink);
	}
}

void wiSession_fw::deliver_audio(const Slot& slot)
{
	int32_t rate = 0;
	int32_t channels = 0;
	int32_t samples = 0;
	// A frame without usable audio returns here and leaves fAudioPosition as it was, so the next
	// samples continue from the old position.
	if (wiDVUtils::ExtractAudioFromFrame(slot.bytes.data(), slot.length, fAudio.data(),
			wiDVUtils::kMaxSamples, &rate, &channels, &samples)
			!= 0
		|| samples <= 0)
		return;
	// Built anew for each frame, because rate and channels are whatever that frame reported, not
	// the nominal fAudioFormat.
	moMediaRecord format;
	format.SetUInt32(kMoType, kMoTypeAudio);
	format.SetInt32(kMoBitsPerSample, 16);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoChannels, channels);
	// Four bytes per sample position, two 16-bit values: 1600 samples make 6400 bytes. The
	// position counts samples, not bytes.
	fAudioSink.Tick(wiTickAction::kActionAudio, slot.timeMicros, fAudio.data(), samples * 4, samples,
		1'000'000, fAudioPosition, 0, format);
	fAudioPosition += samples;
}

// Quality 0 and 1 decode at half size, 2 at full size; rows of 64 bytes.
void wiSession_fw::apply_settings_locked()
{
	// Cleared even when compressed, where there is no decoder to set up and the request is simply
	// done with.
	fSettingsPending = false;
	if (fCompressed)
		return;
	const int32_t quality = fSettings.AsInt32(kWiQuality, 1);
	const bool deinterlace = fSettings.AsInt32(kWiDeinterlace, 0) > 0;
	const int32_t fullHeight = (fDevice.dvMode & 0x80) != 0 ? 576 : 480;
	const bool half = quality == 0 || quality == 1;
	const int32_t width = half ? 360 : 720;
	const int32_t height = half ? fullHeight / 2 : fullHeight;
	// Rounds up to the next multiple of 64: 360 pixels need 720 bytes and get 768, 720 pixels need
	// 1440 and get 1472.
	const int32_t rowBytes = (width * 2 + 63) & ~63;
	// Replaces the decoder, so it may run only on the worker between frames or while no worker
	// exists. The format fields below change under the same lock, so GetConnectionFormat cannot
	// return a mixture of old and new sizes.
	fDecompressor.Close();
	fDecompressor.Initalize(width, height, '2vuy', rowBytes * height, kTimescale,
		wiCodecQualityForCapture(quality), deinterlace);
	fVideoFormat.SetInt32(kMoWidth, width);
	fVideoFormat.SetInt32(kMoHeight, height);
	fVideoFormat.SetInt32(kMoBytesPerRow, rowBytes);
}

// The nominal picture of an HDV camcorder at the quality: full, half or
// quarter size; the decoder gives each picture its own format.
void wiSession_fw::set_hdv_format_locked(int32_t quality)
{
	// Quality 1 gives 720 by 540 with rows of 1472 bytes, quality 0 gives 360 by 270 with 768.
	// Other values mean full size.
	const int32_t divisor = quality == 0 ? 4 : quality == 1 ? 2 : 1;
	const int32_t width = kHDVWidth / divisor;
	fVideoFormat.SetInt32(kMoWidth, width);
	fVideoFormat.SetInt32(kMoHeight, kHDVHeight / divisor);
	fVideoFormat.SetInt32(kMoBytesPerRow, (width * 2 + 63) & ~63);
}

int32_t wiSession_fw::ReconfigureDeviceOutput(int32_t, zRecord* settings, const moMediaRecord*)
{
	if (fHDV != nullptr) {
		// The handler applies it between two pictures; called outside the
		// session's lock, which a sink may take from inside a delivery.
		const int32_t quality = settings != nullptr ? settings->AsInt32(kWiQuality, 1) : 1;
		if (settings != nullptr && !settings->IsEmpty())
			fHDV->ChangeOutputQuality(quality, settings->AsInt32(kWiDeinterlace, 0) > 0);
		std::lock_guard<std::mutex> lock(fLock);
		fSettings.Copy(settings != nullptr ? *settings : zRecord(), false, false);
		set_hdv_format_locked(quality);
		return 0;
	}
	std::lock_guard<std::mutex> lock(fLock);
	fSettings.Copy(settings != nullptr ? *settings : zRecord(), false, false);
	// A running worker takes it between two frames; else it applies now.
	fSettingsPending = true;
	// fWorker changes only in Start and Stop, on the owner thread that also configures. While a
	// worker runs, the change waits for its next dequeued frame, and until then
	// GetConnectionFormat reports the old picture size.
	if (fWorker == nullptr)
		apply_settings_locked();
	return 0;
}

int32_t wiSession_fw::GetProperty(uint32_t id, int32_t* outCount, void* outValue)
{
	// Only this property is answered here. The value is written as a single byte, and either
	// output pointer may be null.
	if (id != 'mpv ')
		return wiSession::GetProperty(id, outCount, outValue);
	if (outValue != nullptr)
		*static_cast<uint8_t*>(outValue) = fHDV != nullptr ? 1 : 0;  // MPEG video: HDV
	if (outCount != nullptr)
		*outCount = 1;
	return 0;
}

// The flags are atomic and read at delivery, so a change needs no lock and takes effect without a
// restart. Frames are still received and flow notices still sent while a stream is disabled.
int32_t wiSession_fw::SetEnable(int32_t, int32_t streamNumber, bool enable)
{
	if (streamNumber == 0)
		fVideoEnabled.store(enable);
	else if (streamNumber == 1)
		fAudioEnabled.store(enable);
	else
		return zerr_bad_argument;
	return 0;
}

bool wiSession_fw::IsEnabled(int32_t, int32_t streamNumber)
{
	if (streamNumber == 0)
		return fVideoEnabled.load();
	return streamNumber == 1 && fAudioEnabled.load();
}

int32_t wiSession_fw::GetConnectionFormat(int32_t, moMediaRecord* outFormat, int32_t streamNumber)
{
	if (outFormat == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	if (streamNumber == 0)
		return outFormat->Copy(fVideoFormat, true, true);
	// The nominal format set in the constructor; the audio actually delivered carries its own.
	if (streamNumber == 1)
		return outFormat->Copy(fAudioFormat, true, true);
	return zerr_failed;
}

int32_t wiSession_fw::RequestCompressedData()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fRunning)
		return zerr_failed;
	// Stays set for the life of the session, as nothing turns it off again.
	fCompressed = true;
	return 0;
}

int32_t wiSession_fw::GetDescription(zRecord* outDescription)
{
	if (outDescription == nullptr)
		return zerr_bad_argument;
	outDescription->SetInt32(kMoVideoTracks, 1);
	outDescription->SetInt32(kMoAudioTracks, 1);
	if (fDeviceRecord != nullptr) {
		if (const char* url = fDeviceRecord->AsCString("url", nullptr))
			outDescription->SetCString("url", url);
		if (const char* name = fDeviceRecord->AsCString("name", nullptr))
			outDescription->SetCString("name", name);
	}
	return 0;
}

bool wiSession_fw::IsRunning()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRunning;
}

int32_t wiSession_fw::QueuedFrames()
{
	std::lock_guard<std::mutex> lock(fLock);
	// The frame being processed is no longer in the queue and is not counted.
	return int32_t(fQueue.size());
}

int64_t wiSession_fw::LostFrames()
{
	std::lock_guard<std::mutex> lock(fLock);
	// A running total over the session's life; Start does not reset it.
	return fDropped + fCorrupt;
}

wiMPEGVideoDecoder::Counts wiSession_fw::HDVVideoCounts()
{
	return fHDV != nullptr ? fHDV->VideoCounts() : wiMPEGVideoDecoder::Counts();
}

int32_t wiSession_fw::HDVForward::DataFlowChanged(wi_flow flow)
{
	const int32_t video = fSession.fVideoSink.DataFlowChanged(flow);
	const int32_t audio = fSession.fAudioSink.DataFlowChanged(flow);
	// Both sinks get the notice whatever the first one answers. The audio sink's result wins when
	// there is one.
	return fSession.fAudioSink.HasSink() ? audio : video;
}

// The first picture or sound of a stream announces the flow. A disabled
// video stream refuses every delivery, which the decoder does not count
// as a drop.
int32_t wiSession_fw::HDVForward::PrepareToRecieveTick(wi_action action, int64_t time, int32_t size,
	int32_t count, int32_t timescale, int32_t position, int32_t flags, const moMediaRecord& format,
	void** outBuffer)
{
	fSession.flow_started();
	if (!fSession.fVideoEnabled.load())
		return wierr_stream_disabled;
	if (action == kActionAudio)
		return fSession.fAudioSink.PrepareToRecieveTick(action, time, size, count, timescale, position,
			flags, format, outBuffer);
	if (action != kActionVideo)
		return 0;
	// Kept as a member because the decoder fills the buffer between this call and
	// TickReceivedToBuffer.
	fPicture.emplace(fSession.fVideoSink);
	wiTickAction* sink = fPicture->Sink();
	const int32_t result = sink != nullptr ? sink->PrepareToRecieveTick(action, time, size, count, timescale,
		position, flags, format, outBuffer) : 0;
	// Without a buffer there is nothing to protect, so the sink is let go at once instead of being
	// held for a picture that will not be written.
	if (sink == nullptr || *outBuffer == nullptr)
		fPicture.reset();
	return result;
}

int32_t wiSession_fw::HDVForward::TickReceivedToBuffer(wi_action action, int64_t time, int32_t size,
	int32_t count, int32_t timescale, int32_t position)
{
	if (action == kActionAudio)
		return fSession.fAudioSink.TickReceivedToBuffer(action, time, size, count, timescale, position);
	// An empty fPicture means that no buffer was handed out, so there is nothing to complete.
	if (action != kActionVideo || !fPicture.has_value())
		return 0;
	const int32_t result = fPicture->Sink()->TickReceivedToBuffer(action, time, size, count, timescale,
		position);
	// Released only after the sink has answered, since the pointer used above comes from this
	// hold.
	fPicture.reset();
	return result;
}

int32_t wiSession_fw::HDVForward::Tick(wi_action action, int64_t time, const void* data, int32_t size,
	int32_t count, int32_t timescale, double position, int32_t flags, const moMediaRecord& format)
{
	// Here the data is complete, so no hold spans two calls, and each stream obeys its own flag.
	// This path announces no flow.
	if (action == kActionVideo) {
		if (!fSession.fVideoEnabled.load())
			return wierr_stream_disabled;
		return fSession.fVideoSink.Tick(action, time, data, size, count, timescale, position, flags, format);
	}
	if (action == kActionAudio) {
		if (!fSession.fAudioEnabled.load())
			return wierr_stream_disabled;
		return fSession.fAudioSink.Tick(action, time, data, size, count, timescale, position, flags, format);
	}
	return 0;
}
