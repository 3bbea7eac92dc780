/*
 * Opens ALSA audio inputs as numbered streams and starts, stops and reopens them as a group.
 * InitializeSession resolves a PCM name, opens a wiAudioStream and appends it; later calls find it
 * by its index. fLock guards the list and the running flag, but is released before a stream is
 * started, stopped, opened or closed. This works because a stream, once listed, stays until the
 * session is destroyed, so its pointer outlives the lock.
 */
#include "wiSession_alsa.h"

#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiAudioStream.h"
#include "wiUtils.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

wiSession_alsa::wiSession_alsa() = default;

wiSession_alsa::~wiSession_alsa()
{
	// Runs while fStreams is still whole, so capture threads end before the streams they belong to
	// are destroyed.
	Stop();
}

int32_t wiSession_alsa::InitializeSession(zRecord* device, const char* url, xCUnknown*,
	int32_t* outStreamIndex)
{
	if (url == nullptr || outStreamIndex == nullptr)
		return zerr_bad_argument;
	// A null device reads as an empty format and so ends in zerr_failed below; open_audio_device
	// can therefore take a reference.
	const char* format = device != nullptr ? device->AsCString("format", "") : "";
	if (std::strcmp(format, "audio") == 0)
		return open_audio_device(*device, url, outStreamIndex);
	zTrace::Default()->TraceNote("wiSession_alsa::InitializeSession() - no capture for format \"%s\"\n",
		format);
	return zerr_failed;
}

int32_t wiSession_alsa::open_audio_device(const zRecord& device, const char* url,
	int32_t* outStreamIndex)
{
	zTrace::Default()->TraceNote("audio device name = \"%s\"\n", url);
	// A listed device by its guid or name; else the name itself as a PCM.
	zString pcmName;
	if (wiUtils::GetDeviceIDForName(url, device.AsCString("guid", ""), &pcmName) < 0)
		pcmName = url;
	// Works on a copy, so the caller's record keeps its own name. GetDescription later falls back
	// to this name when the record has no url.
	zRecord record(device);
	record.SetCString("name", url);
	auto audio = std::make_unique<wiAudioStream>(record, pcmName.String());
	// Opened before it is listed: a device that fails leaves no entry and uses up no stream
	// number.
	if (audio->Open() < 0) {
		zTrace::Default()->TraceNote("open_audio_device() - \"%s\" does not open\n", pcmName.String());
		return zerr_failed;
	}
	std::lock_guard<std::mutex> lock(fLock);
	*outStreamIndex = int32_t(fStreams.size());
	fStreams.push_back(std::move(audio));
	return 0;
}

int32_t wiSession_alsa::UpdateDeviceSettings(zRecord*)
{
	return 0;
}

wiAudioStream* wiSession_alsa::stream(int32_t streamNumber) const
{
	std::lock_guard<std::mutex> lock(fLock);
	if (streamNumber < 0 || streamNumber >= int32_t(fStreams.size()))
		return nullptr;
	// The pointer is used after the lock is gone. Removing a stream from fStreams before the
	// destructor would leave callers with a dangling one.
	return fStreams[size_t(streamNumber)].get();
}

int32_t wiSession_alsa::SetAction(wiTickAction* sink, int32_t, int32_t streamNumber)
{
	// Outside the session's lock: Set waits for a delivery that may itself
	// ask the session something.
	if (wiAudioStream* audio = stream(streamNumber))
		audio->Sink().Set(sink);
	return 0;
}

std::vector<wiAudioStream*> wiSession_alsa::streams() const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<wiAudioStream*> list;
	for (const auto& audio : fStreams)
		list.push_back(audio.get());
	return list;
}

// Streams start and stop outside the session's lock: stopping joins a
// capture thread whose sink may be asking the session something.
int32_t wiSession_alsa::Start()
{
	if (IsRunning())
		return 0;
	const std::vector<wiAudioStream*> list = streams();
	for (wiAudioStream* audio : list) {
		if (audio->StartCapture() < 0) {
			zTrace::Default()->TraceNote("wiSession_alsa::Start() - \"%s\" did not start\n",
				audio->PcmName());
			// Every stream is told to stop, even those never reached. It has to happen here:
			// fRunning is still false, so a later Stop would return without touching them.
			for (wiAudioStream* started : list)
				started->StopCapture();
			return zerr_failed;
		}
	}
	{
		std::lock_guard<std::mutex> lock(fLock);
		fRunning = true;
	}
	zTrace::Default()->TraceNote("wiSession_alsa::Start() - was successful streams:%d\n",
		int32_t(list.size()));
	return 0;
}

int32_t wiSession_alsa::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (!fRunning)
			return 0;
		// Cleared before the threads are joined, so a sink asking IsRunning meanwhile already
		// hears false.
		fRunning = false;
	}
	for (wiAudioStream* audio : streams())
		audio->StopCapture();
	return 0;
}

int32_t wiSession_alsa::CloseStreams()
{
	Stop();
	for (wiAudioStream* audio : streams())
		audio->Close();
	return 0;
}

int32_t wiSession_alsa::ReopenStreams()
{
	Stop();
	bool reopened = true;
	// Open stands on the left of the && so that it runs for each stream even after an earlier one
	// failed.
	for (wiAudioStream* audio : streams())
		reopened = audio->Open() == 0 && reopened;
	if (!reopened) {
		CloseStreams();
		return zerr_failed;
	}
	// All or nothing: when one stream fails to open or start, every PCM is closed again.
	if (int32_t err = Start(); err < 0) {
		CloseStreams();
		return err;
	}
	return 0;
}

int32_t wiSession_alsa::ReconfigureDeviceOutput(int32_t streamPosition, zRecord*, const moMediaRecord*)
{
	// Settings and wanted format are ignored; the answer only tells whether the stream number
	// exists.
	return stream(streamPosition) != nullptr ? 0 : zerr_failed;
}

int32_t wiSession_alsa::SetEnable(int32_t, int32_t streamNumber, bool enable)
{
	wiAudioStream* audio = stream(streamNumber);
	if (audio == nullptr)
		return zerr_failed;
	audio->SetEnabled(enable);
	return 0;
}

bool wiSession_alsa::IsEnabled(int32_t, int32_t streamNumber)
{
	wiAudioStream* audio = stream(streamNumber);
	return audio != nullptr && audio->IsEnabled();
}

int32_t wiSession_alsa::GetConnectionFormat(int32_t, moMediaRecord* outFormat, int32_t streamNumber)
{
	if (outFormat == nullptr)
		return zerr_bad_argument;
	wiAudioStream* audio = stream(streamNumber);
	if (audio == nullptr)
		return zerr_failed;
	return outFormat->Copy(audio->Format(), true, true);
}

int32_t wiSession_alsa::GetDescription(zRecord* outDescription)
{
	if (outDescription == nullptr)
		return zerr_bad_argument;
	std::lock_guard<std::mutex> lock(fLock);
	for (size_t i = 0; i < fStreams.size(); i++)
		outDescription->SetInt32(kMoAudioTracks, 1);
	if (!fStreams.empty()) {
		// The first stream speaks for the whole session, however many are open.
		const zRecord& device = fStreams.front()->DeviceRecord();
		outDescription->SetCString("url", device.AsCString("url", device.AsCString("name", "")));
	}
	return 0;
}

bool wiSession_alsa::IsRunning()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRunning;
}

int32_t wiSession_alsa::StreamCount(int32_t) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32_t(fStreams.size());
}

bool wiSession_alsa::HasFailedStream()
{
	std::lock_guard<std::mutex> lock(fLock);
	for (auto& audio : fStreams) {
		if (audio->HasFailed())
			return true;
	}
	return false;
}
