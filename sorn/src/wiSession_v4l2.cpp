/*
 * Runs a capture session over a list of streams, each holding either a V4L2 video capture or an
 * ALSA sound capture. Opening looks the device up in the device lists, opens it and appends a
 * Stream whose index is its stream number; later calls look up that index and branch on which
 * capture is set. The lock covers just the list and the running flag, and is let go before a
 * device is started, stopped or configured. Raw Stream pointers stay good without it because
 * streams are appended and not removed while the session lives.
 */
#include "wiSession_v4l2.h"

#include <algorithm>
#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "platform/wiVideoDeviceList.h"
#include "wiAudioStream.h"
#include "wiCaptureHook.h"
#include "wiIdler.h"
#include "wiSettingsDialog.h"
#include "wiSorn.h"
#include "wiUtils.h"
#include "wiVideoCapture.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

// Exactly one of video and audio is set by the time a stream is in the list, so the code tests one
// and uses the other without a null check.
struct wiSession_v4l2::Stream {
	std::unique_ptr<zRecord> device;  // the record it was opened with
	std::unique_ptr<wiVideoCapture> video;
	std::unique_ptr<wiAudioStream> audio;
	int32_t input = 0;               // video: the input it opened on
	bool inputsAsDevices = true;     // video: the device lists each input apart
	zRecord settings;                // the last ReconfigureDeviceOutput settings
	std::string savedSettings;       // video: "device_settings" from the dialog
};

namespace {

// A missing value reads as 1, here and in deinterlace_of, so a stream that has no settings yet
// opens with 1 for both.
int32_t quality_of(const zRecord& settings)
{
	return settings.AsInt32(kWiQuality, 1);
}

int32_t deinterlace_of(const zRecord& settings)
{
	return settings.AsInt32(kWiDeinterlace, 1);
}

}  // namespace

wiSession_v4l2::wiSession_v4l2() = default;

wiSession_v4l2::~wiSession_v4l2()
{
	// Halts the deliveries while the list and the lock still exist, since a sink may be asking the
	// session something until its stream has stopped.
	Stop();
}

int32_t wiSession_v4l2::InitializeSession(zRecord* device, const char* url, xCUnknown*,
	int32_t* outStreamIndex)
{
	if (url == nullptr || outStreamIndex == nullptr)
		return zerr_bad_argument;
	// A null record becomes the format "", which matches neither branch, so device is dereferenced
	// below only when there is one.
	const char* format = device != nullptr ? device->AsCString("format", "") : "";
	if (std::strcmp(format, "video") == 0)
		return open_video_device(*device, url, outStreamIndex);
	if (std::strcmp(format, "audio") == 0)
		return open_audio_device(*device, url, outStreamIndex);
	zTrace::Default()->TraceNote("wiSession_v4l2::InitializeSession() - no capture for format \"%s\"\n",
		format);
	return zerr_failed;
}

int32_t wiSession_v4l2::open_video_device(const zRecord& device, const char* url,
	int32_t* outStreamIndex)
{
	zTrace::Default()->TraceNote("video device name = %s\n", url);
	const std::vector<wiVideoNode> nodes = wiListVideoNodes(nullptr);
	size_t found = 0;
	auto stream = std::make_unique<Stream>();
	// Fills two results: the index of the node in the list, and which of that node's inputs to
	// open.
	if (wiFindVideoInput(nodes, url, device.AsCString("guid", ""), device.AsCString("name", ""),
			&found, &stream->input)
		!= 0) {
		zTrace::Default()->TraceNote("open_video_device() - no such device \"%s\"\n", url);
		return wierr_no_such_device;
	}
	// A reference into nodes, which must outlive it: the sound device's name is read from it after
	// the stream has been moved into the list.
	const wiVideoNode& node = nodes[found];
	stream->device = std::make_unique<zRecord>(device);
	stream->inputsAsDevices = node.inputsAsDevices;
	stream->video = std::make_unique<wiVideoCapture>(node.path.c_str(), node.name.c_str());
	// Opened before it is listed, so a camera that fails leaves no stream behind and does not
	// touch outStreamIndex.
	if (stream->video->Open(stream->input, quality_of(stream->settings),
			deinterlace_of(stream->settings))
		!= 0)
		return zerr_failed;
	{
		// The block ends before open_pcm, which takes the same mutex; std::mutex is not recursive,
		// so holding it that far would deadlock.
		std::lock_guard<std::mutex> lock(fLock);
		*outStreamIndex = int32_t(fStreams.size());
		fStreams.push_back(std::move(stream));
	}
	// The camera's own sound comes along; a card that does not open
	// leaves the video alone.
	if (!node.soundDevice.empty()) {
		zTrace::Default()->TraceNote("video connected to audio= %s\n", node.soundDevice.c_str());
		// The sound stream's number goes to a local, so the caller gets the video's. With an empty
		// list the video is 0 and its sound, if it opens, 1.
		int32_t audioIndex = 0;
		open_pcm(device, node.soundDevice.c_str(), node.soundDevice.c_str(), &audioIndex);
	}
	return 0;
}

int32_t wiSession_v4l2::open_audio_device(const zRecord& device, const char* url,
	int32_t* outStreamIndex)
{
	zTrace::Default()->TraceNote("audio device name = \"%s\"\n", url);
	// Only a device the list shows, by its guid, its name or its PCM name,
	// and only by the name the list gives: an address from a document is
	// never handed to ALSA as it stands, since ALSA's configuration syntax
	// can run commands ("file:'|command'").
	zString pcmName;
	// The first lookup passes the url together with the record's guid; when that answers below 0,
	// the second passes the url where the guid went. The device counts as unknown only when both
	// fail.
	if (wiUtils::GetDeviceIDForName(url, device.AsCString("guid", ""), &pcmName) < 0
		&& wiUtils::GetDeviceIDForName(nullptr, url, &pcmName) < 0) {
		zTrace::Default()->TraceNote("open_audio_device() - no such device \"%s\"\n", url);
		return wierr_no_such_device;
	}
	// The url becomes the stream's name, while the PCM that is opened is the one the lookup
	// returned.
	return open_pcm(device, url, pcmName.String(), outStreamIndex);
}

int32_t wiSession_v4l2::open_pcm(const zRecord& device, const char* name, const char* pcmName,
	int32_t* outStreamIndex)
{
	auto stream = std::make_unique<Stream>();
	stream->device = std::make_unique<zRecord>(device);
	// For a camera's own sound this is the PCM name, so a failed Start names the sound stream and
	// not the camera.
	stream->device->SetCString("name", name);
	stream->audio = std::make_unique<wiAudioStream>(*stream->device, pcmName);
	if (stream->audio->Open() < 0) {
		zTrace::Default()->TraceNote("open_audio_device() - \"%s\" does not open\n", pcmName);
		return zerr_failed;
	}
	std::lock_guard<std::mutex> lock(fLock);
	*outStreamIndex = int32_t(fStreams.size());
	fStreams.push_back(std::move(stream));
	return 0;
}

// Null for a negative number or one past the end. The pointer is used after the lock is gone: when
// the vector grows it moves its unique_ptrs, not the Streams they own.
wiSession_v4l2::Stream* wiSession_v4l2::stream(int32_t streamNumber) const
{
	std::lock_guard<std::mutex> lock(fLock);
	if (streamNumber < 0 || streamNumber >= int32_t(fStreams.size()))
		return nullptr;
	return fStreams[size_t(streamNumber)].get();
}

// A snapshot, so callers can loop over slow device calls without holding the lock, and a sink
// asking the session something meanwhile is not blocked.
std::vector<wiSession_v4l2::Stream*> wiSession_v4l2::streams() const
{
	std::lock_guard<std::mutex> lock(fLock);
	std::vector<Stream*> list;
	for (const auto& each : fStreams)
		list.push_back(each.get());
	return list;
}

// Goes in opening order, so the lowest-numbered video stream wins; null when there is none.
wiSession_v4l2::Stream* wiSession_v4l2::first_video() const
{
	for (Stream* each : streams()) {
		if (each->video != nullptr)
			return each;
	}
	return nullptr;
}

wiSession_v4l2::Stream* wiSession_v4l2::first_audio() const
{
	for (Stream* each : streams()) {
		if (each->audio != nullptr)
			return each;
	}
	return nullptr;
}

int32_t wiSession_v4l2::UpdateDeviceSettings(zRecord* device)
{
	if (device == nullptr)
		return zerr_bad_argument;
	const char* text = device->AsCString("device_settings", nullptr);
	if (text == nullptr)
		return 0;
	// Stays 0 when no video stream is found, so a session of sound streams alone accepts the
	// settings and does nothing with them.
	int32_t result = 0;
	for (Stream* each : streams()) {
		if (each->video != nullptr)
			result = each->video->ApplySettings(text);
	}
	return result;
}

int32_t wiSession_v4l2::SetAction(wiTickAction* sink, int32_t, int32_t streamNumber)
{
	// Outside the session's lock: Set waits for a delivery that may itself
	// ask the session something.
	Stream* each = stream(streamNumber);
	// An unknown number is not an error here, though no sink gets set; SetEnable answers
	// zerr_failed in the same case.
	if (each == nullptr)
		return 0;
	if (each->video != nullptr)
		each->video->Sink().Set(sink);
	else
		each->audio->Sink().Set(sink);
	return 0;
}

// Streams start and stop outside the session's lock: stopping joins a
// capture thread, or waits out an idle pass, whose sink may be asking the
// session something.
int32_t wiSession_v4l2::Start()
{
	// A running session answers success without starting its streams a second time.
	if (IsRunning())
		return 0;
	const wiCaptureHook::VideoReceived hook = wiCaptureHook::Default();
	const std::vector<Stream*> list = streams();
	for (Stream* each : list) {
		const int32_t err =
			each->video != nullptr ? each->video->Start(hook) : each->audio->StartCapture();
		if (err != 0) {
			zTrace::Default()->TraceNote("wiSession_v4l2::Start() - \"%s\" did not start\n",
				each->device->AsCString("name", ""));
			// Goes through the whole list, including streams after the failed one that never
			// started, so stopping has to be harmless on an idle stream. Stop() cannot do this
			// job: fRunning is still false, and it would return at once.
			for (Stream* started : list) {
				if (started->video != nullptr)
					started->video->Stop();
				else
					started->audio->StopCapture();
			}
			return zerr_failed;
		}
	}
	std::lock_guard<std::mutex> lock(fLock);
	fRunning = true;
	return 0;
}

int32_t wiSession_v4l2::Stop()
{
	{
		std::lock_guard<std::mutex> lock(fLock);
		if (!fRunning)
			return 0;
		// Cleared before the streams are stopped, so a second Stop returns early and a sink that
		// asks IsRunning during the shutdown already gets false.
		fRunning = false;
	}
	for (Stream* each : streams()) {
		if (each->video != nullptr)
			each->video->Stop();
		else
			each->audio->StopCapture();
	}
	return 0;
}

// Closes the devices but keeps the Stream entries with their inputs and settings, which is what
// lets ReopenStreams bring them back under the same numbers.
int32_t wiSession_v4l2::CloseStreams()
{
	Stop();
	for (Stream* each : streams()) {
		if (each->video != nullptr)
			each->video->Close();
		else
			each->audio->Close();
	}
	return 0;
}

int32_t wiSession_v4l2::reopen(Stream& stream)
{
	if (stream.audio != nullptr)
		return stream.audio->Open();
	if (stream.video->Open(stream.input, quality_of(stream.settings),
			deinterlace_of(stream.settings))
		!= 0)
		return zerr_failed;
	// Applied after Open, to the newly opened device. The answer is not looked at, so a refused
	// setting does not make the reopen fail.
	if (!stream.savedSettings.empty())
		stream.video->ApplySettings(stream.savedSettings.c_str());
	return 0;
}

int32_t wiSession_v4l2::ReopenStreams()
{
	Stop();
	bool reopened = true;
	// The call to reopen stands left of &&, so each stream is tried even after one has failed;
	// swapped around, the first failure would skip the rest.
	for (Stream* each : streams())
		reopened = reopen(*each) == 0 && reopened;
	if (!reopened) {
		CloseStreams();
		return zerr_failed;
	}
	if (int32_t err = Start(); err < 0) {
		CloseStreams();
		return err;
	}
	return 0;
}

int32_t wiSession_v4l2::ReconfigureDeviceOutput(int32_t streamPosition, zRecord* settings,
	const moMediaRecord*)
{
	Stream* each = stream(streamPosition);
	if (each == nullptr)
		return zerr_failed;
	// Stays empty when settings is null, so quality and deinterlace both fall back to 1.
	zRecord wanted;
	if (settings != nullptr)
		wanted.Copy(*settings, false, false);
	if (each->video != nullptr) {
		if (int32_t err = each->video->Renegotiate(quality_of(wanted), deinterlace_of(wanted));
			err != 0)
			return err;
	}
	// Reached only when the video capture accepted the values; after a refusal the stream's
	// earlier settings remain, and reopen goes on using them.
	each->settings.Copy(wanted, false, false);
	return 0;
}

int32_t wiSession_v4l2::SetEnable(int32_t, int32_t streamNumber, bool enable)
{
	Stream* each = stream(streamNumber);
	if (each == nullptr)
		return zerr_failed;
	if (each->video != nullptr)
		each->video->SetEnabled(enable);
	else
		each->audio->SetEnabled(enable);
	return 0;
}

bool wiSession_v4l2::IsEnabled(int32_t, int32_t streamNumber)
{
	Stream* each = stream(streamNumber);
	if (each == nullptr)
		return false;
	return each->video != nullptr ? each->video->IsEnabled() : each->audio->IsEnabled();
}

int32_t wiSession_v4l2::GetConnectionFormat(int32_t, moMediaRecord* outFormat, int32_t streamNumber)
{
	if (outFormat == nullptr)
		return zerr_bad_argument;
	Stream* each = stream(streamNumber);
	if (each == nullptr)
		return zerr_failed;
	if (each->video != nullptr)
		return each->video->CopyFormat(outFormat);
	return outFormat->Copy(each->audio->Format(), true, true);
}

int32_t wiSession_v4l2::GetDeviceInputCount(int32_t streamPosition, int32_t* outCount,
	int32_t* outCurrent)
{
	if (outCount == nullptr || outCurrent == nullptr)
		return zerr_bad_argument;
	Stream* each = stream(streamPosition);
	std::vector<std::string> inputs;
	int32_t current = 0;
	// The outputs are written only past this test, so a failure, including any sound stream,
	// leaves them alone. Four inputs count as 4, or as 1 when they are listed as devices; an empty
	// list counts as 1. outCurrent is still the index among all inputs, so it can be 2 beside a
	// count of 1.
	if (each == nullptr || each->video == nullptr || each->video->GetInputs(&inputs, &current) != 0)
		return zerr_failed;
	*outCurrent = current;
	*outCount = each->inputsAsDevices ? 1 : std::max<int32_t>(int32_t(inputs.size()), 1);
	return 0;
}

int32_t wiSession_v4l2::GetDeviceInputName(int32_t streamPosition, int32_t input, zString* outName)
{
	if (outName == nullptr)
		return zerr_bad_argument;
	Stream* each = stream(streamPosition);
	std::vector<std::string> inputs;
	// Checked against the full input list and not the count above: input 2 of four has a name even
	// when GetDeviceInputCount answers 1.
	if (each == nullptr || each->video == nullptr || each->video->GetInputs(&inputs, nullptr) != 0
		|| input < 0 || input >= int32_t(inputs.size()))
		return zerr_failed;
	*outName = inputs[size_t(input)].c_str();
	return 0;
}

int32_t wiSession_v4l2::SetDeviceInput(int32_t streamPosition, int32_t input)
{
	Stream* each = stream(streamPosition);
	if (each == nullptr || each->video == nullptr)
		return zerr_failed;
	Stop();
	// The input is remembered only when the device took it, so reopen returns to the last one that
	// worked.
	int32_t result = each->video->SelectInput(input);
	if (result == 0)
		each->input = input;
	Start();
	// Switched only after the video was, and by the same index: input 1 on the camera picks source
	// 1 on the card. If this fails the result is zerr_failed, but the video stays on its new
	// input.
	Stream* sound = first_audio();
	if (result == 0 && sound != nullptr
		&& wiUtils::SetDataSourceForDeviceIDByIdx(sound->audio->PcmName(), input) != 0)
		result = zerr_failed;
	return result;
}

int32_t wiSession_v4l2::GetDescription(zRecord* outDescription)
{
	if (outDescription == nullptr)
		return zerr_bad_argument;
	const std::vector<Stream*> list = streams();
	for (Stream* each : list) {
		if (each->audio != nullptr) {
			// A mark that there is sound, not a count: two sound streams still give 1. Video
			// tracks work the same way.
			outDescription->SetInt32(kMoAudioTracks, 1);
			continue;
		}
		outDescription->SetInt32(kMoVideoTracks, 1);
		std::vector<std::string> inputs;
		int32_t current = 0;
		// The name is left out when there is no choice of input, and current is checked against
		// the list before it is used as an index.
		if (each->video->GetInputs(&inputs, &current) == 0 && inputs.size() > 1 && current >= 0
			&& current < int32_t(inputs.size()))
			outDescription->SetCString("input_name", inputs[size_t(current)].c_str());
		if (!each->savedSettings.empty())
			outDescription->SetCString("device_settings", each->savedSettings.c_str());
	}
	// Taken from the first stream's record, not from the url given to InitializeSession; a record
	// without the field gives an empty one.
	if (!list.empty())
		outDescription->SetCString("url", list.front()->device->AsCString("url", ""));
	return 0;
}

bool wiSession_v4l2::IsRunning()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fRunning;
}

int32_t wiSession_v4l2::StreamCount(int32_t) const
{
	std::lock_guard<std::mutex> lock(fLock);
	return int32_t(fStreams.size());
}

bool wiSession_v4l2::HasCustomWindowInterface() const
{
	return first_video() != nullptr && wiSettingsDialog::IsRegistered();
}

int32_t wiSession_v4l2::ShowCustomWindowInterface()
{
	Stream* each = first_video();
	if (each == nullptr)
		return 0;
	std::string text;
	// Any answer but 1 leaves the earlier saved settings in place.
	if (each->video->RunSettingsDialog(&text) != 1)
		return 0;
	// Kept for reopen, which applies it again, and for GetDescription, which hands it out.
	each->savedSettings = text;
	return 1;
}

bool wiSession_v4l2::HasFailedStream()
{
	// Asks sound streams only; trouble on a video stream does not show here.
	for (Stream* each : streams()) {
		if (each->audio != nullptr && each->audio->HasFailed())
			return true;
	}
	return false;
}

// Video streams add to droppedBuffers and sound streams to the other four: two sound streams with
// 3 and 2 overruns give 5.
wiCaptureStatistics wiSession_v4l2::Statistics()
{
	wiCaptureStatistics total;
	for (Stream* each : streams()) {
		if (each->video != nullptr) {
			total.droppedBuffers += each->video->DroppedBuffers();
			continue;
		}
		const wiAudioStatistics audio = each->audio->Statistics();
		total.overruns += audio.overruns;
		total.insertedFrames += audio.insertedFrames;
		total.droppedFrames += audio.droppedFrames;
		total.resyncs += audio.resyncs;
	}
	return total;
}
