#include "wiSession_fw.h"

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
constexpr uint8_t kWorkerPriority = 4;

}  // namespace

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
	fAudio.resize(size_t(wiDVUtils::kMaxSamples) * 2);
	for (int32_t i = 0; i < kFrameSlots; ++i) {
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
	fReceiver.reset();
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
	if (name == nullptr || fReceiver != nullptr || bus->ListDevices(&devices) != 0)
		return zerr_failed;
	const wiFireWireDevice* found = nullptr;
	uint64_t guid = 0;
	uint64_t input = 0;
	if (std::sscanf(device->AsCString("guid", ""), "%" SCNu64 "-%" SCNu64, &guid, &input) == 2) {
		for (const wiFireWireDevice& each : devices) {
			if (found == nullptr && each.guid == guid)
				found = &each;
		}
	}
	// Else the last camcorder of that name.
	for (const wiFireWireDevice& each : devices) {
		if (found == nullptr || found->guid != guid) {
			if (each.name == name)
				found = &each;
		}
	}
	if (found == nullptr || !(found->dv || found->mpeg2)) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - no camcorder \"%s\"\n", name);
		return zerr_failed;
	}
	if (!found->dv) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - \"%s\" sends HDV\n", name);
		return zerr_failed;
	}
	fDevice = *found;
	fDeviceRecord = std::make_unique<zRecord>(*device);
	if (bus->OpenReceiver(fDevice, &fReceiver) != 0 || fReceiver == nullptr) {
		zTrace::Default()->TraceNote("wiSession_fw::InitializeSession() - no connection to \"%s\"\n", name);
		return zerr_failed;
	}
	const int32_t channel = fReceiver->Channel();
	if (channel != 0) {
		fRunningChannel = channel;
		if (wiDeviceManager_fw::Default().AppendDeviceToRunning(channel, fDevice.bus) == kErrRunningThere) {
			zTrace::Default()->TraceNote("wiSession_fw::InitializeSession(\"%s\") - another device running on %d, 0x%x\n",
				name, channel, fDevice.bus);
			teardown();
			return kErrRunningThere;
		}
	}
	fCodecType = CodecTypeForMode(fDevice.dvMode);
	std::lock_guard<std::mutex> lock(fLock);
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
		fKeepRunning = true;
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		fLastCounter = fCounter - 1;
	}
	fAudioPosition = 0;
	fWorker = zThread::Factory("dv worker", this, 0, kWorkerPriority);
	if (fWorker == nullptr
		|| fReceiver->Start([this](const uint8_t* frame, int32_t length, int32_t message) {
			   receive(frame, length, message);
		   }) != 0) {
		Stop();
		return zerr_failed;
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
		std::lock_guard<std::mutex> lock(fLock);
		fKeepRunning = false;
		fRunning = false;
	}
	fWork.notify_all();
	if (fWorker != nullptr) {
		fWorker->WaitForExit();
		delete fWorker;
		fWorker = nullptr;
	}
	std::lock_guard<std::mutex> lock(fLock);
	for (int32_t slot : fQueue)
		fFree.push_back(slot);
	fQueue.clear();
	return 0;
}

// The receive thread: a whole frame is copied into a free slot and queued.
void wiSession_fw::receive(const uint8_t* frame, int32_t length, int32_t message)
{
	std::unique_lock<std::mutex> lock(fLock);
	const int64_t counter = fCounter++;
	if (message != 0) {
		++fCorrupt;
		return;
	}
	if (frame == nullptr || length <= 0 || length > wiDVUtils::kFrameBytes625 || fFree.empty()) {
		++fDropped;
		return;
	}
	const int32_t index = fFree.back();
	fFree.pop_back();
	Slot& slot = fSlots[index];
	std::memcpy(slot.bytes.data(), frame, size_t(length));
	slot.length = length;
	slot.timeMicros = zTime::MicroNow();
	slot.counter = counter;
	fQueue.push_back(index);
	lock.unlock();
	fWork.notify_one();
}

int32_t wiSession_fw::Main(int32_t, const char**)
{
	for (;;) {
		int32_t index = -1;
		{
			std::unique_lock<std::mutex> lock(fLock);
			fWork.wait(lock, [this] { return !fKeepRunning || !fQueue.empty(); });
			if (!fKeepRunning)
				return 0;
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
	if (NotifyFrameReceived()) {
		fVideoSink.DataFlowChanged(wiTickAction::kFlowStarted);
		fAudioSink.DataFlowChanged(wiTickAction::kFlowStarted);
	}
	if (fCompressed) {
		if (fVideoEnabled.load())
			fVideoSink.Tick(wiTickAction::kActionCompressedDV, slot.timeMicros, slot.bytes.data(),
				slot.length, 1, kTimescale, double(slot.counter), 0, fVideoFormat);
	} else {
		if (fAudioEnabled.load())
			deliver_audio(slot);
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
	if (wiDVUtils::ExtractAudioFromFrame(slot.bytes.data(), slot.length, fAudio.data(),
			wiDVUtils::kMaxSamples, &rate, &channels, &samples)
			!= 0
		|| samples <= 0)
		return;
	moMediaRecord format;
	format.SetUInt32(kMoType, kMoTypeAudio);
	format.SetInt32(kMoBitsPerSample, 16);
	format.SetInt32(kMoSampleRate, rate);
	format.SetInt32(kMoChannels, channels);
	fAudioSink.Tick(wiTickAction::kActionAudio, slot.timeMicros, fAudio.data(), samples * 4, samples,
		1'000'000, fAudioPosition, 0, format);
	fAudioPosition += samples;
}

// Quality 0 and 1 decode at half size, 2 at full size; rows of 64 bytes.
void wiSession_fw::apply_settings_locked()
{
	fSettingsPending = false;
	if (fCompressed)
		return;
	const int32_t quality = fSettings.AsInt32(kWiQuality, 1);
	const bool deinterlace = fSettings.AsInt32(kWiDeinterlace, 0) > 0;
	const int32_t fullHeight = (fDevice.dvMode & 0x80) != 0 ? 576 : 480;
	const bool half = quality == 0 || quality == 1;
	const int32_t width = half ? 360 : 720;
	const int32_t height = half ? fullHeight / 2 : fullHeight;
	const int32_t rowBytes = (width * 2 + 63) & ~63;
	fDecompressor.Close();
	fDecompressor.Initalize(width, height, '2vuy', rowBytes * height, kTimescale,
		wiCodecQualityForCapture(quality), deinterlace);
	fVideoFormat.SetInt32(kMoWidth, width);
	fVideoFormat.SetInt32(kMoHeight, height);
	fVideoFormat.SetInt32(kMoBytesPerRow, rowBytes);
}

int32_t wiSession_fw::ReconfigureDeviceOutput(int32_t, zRecord* settings, const moMediaRecord*)
{
	std::lock_guard<std::mutex> lock(fLock);
	fSettings.Copy(settings != nullptr ? *settings : zRecord(), false, false);
	// A running worker takes it between two frames; else it applies now.
	fSettingsPending = true;
	if (fWorker == nullptr)
		apply_settings_locked();
	return 0;
}

int32_t wiSession_fw::GetProperty(uint32_t id, int32_t* outCount, void* outValue)
{
	if (id != 'mpv ')
		return wiSession::GetProperty(id, outCount, outValue);
	if (outValue != nullptr)
		*static_cast<uint8_t*>(outValue) = 0;  // DV: no MPEG video
	if (outCount != nullptr)
		*outCount = 1;
	return 0;
}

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
	if (streamNumber == 1)
		return outFormat->Copy(fAudioFormat, true, true);
	return zerr_failed;
}

int32_t wiSession_fw::RequestCompressedData()
{
	std::lock_guard<std::mutex> lock(fLock);
	if (fRunning)
		return zerr_failed;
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
	return int32_t(fQueue.size());
}

int64_t wiSession_fw::LostFrames()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDropped + fCorrupt;
}
