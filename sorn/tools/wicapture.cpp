// wicapture: lists the capture devices, or records a few seconds of one
// into a WAV file.
//
//   wicapture                          lists every device, numbered, with its
//                                      unique id
//   wicapture DEVICE SECONDS FILE.wav  records the sound device DEVICE (its
//                                      number, unique id, guid or name in
//                                      the list) for 1 to 3600 seconds
//
// Only listed devices open: a name the list does not show is refused, so
// ALSA never reads text from the command line as a PCM definition.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "wiDevIterator.h"
#include "wiDevices.h"
#include "wiSession.h"
#include "wiSorn.h"
#include "wiTickAction.h"
#include "xRef.h"
#include "zBoot.h"
#include "zRecord.h"
#include "zTrace.h"

namespace {

// Lists capture devices or records one of them into a 16-bit PCM WAV file. main checks the
// arguments, starts tracing and the boot modules, then runs print_devices or record; both work
// from a list that list_devices builds anew. During a recording the session hands samples to a
// Recorder, which gathers them in memory under a lock. Once the time is up, record takes that
// buffer and write_wav puts it on disk, so the target file is untouched until then.
zBootIncludeModule gSorn(wiSorn::boot_Module);

std::vector<wiDevIterator::wi_dev> list_devices()
{
	xRef<wiDevIterator> iterator(wiDevices::CreateDeviceIterator());
	iterator->Init();
	std::vector<wiDevIterator::wi_dev> devices;
	wiDevIterator::wi_dev dev;
	// Any answer other than 1, whether the end or an error, ends the list with what was found so
	// far.
	while (iterator->Next(&dev) == 1) {
		devices.push_back(dev);
		// A blank entry keeps fields of the previous device from showing up in the next one.
		dev = wiDevIterator::wi_dev();
	}
	return devices;
}

int print_devices()
{
	const std::vector<wiDevIterator::wi_dev> devices = list_devices();
	if (devices.empty())
		std::printf("no capture devices\n");
	// Numbers count from 1 in list order, as find_device reads them. Each run lists again, so a
	// number holds only while the order stays the same.
	int number = 0;
	for (const wiDevIterator::wi_dev& dev : devices) {
		zString id;
		dev.get_unique_id(id);
		std::printf("%d. %s (%s)\n    guid: %s\n    unique id: %s\n", ++number, dev.name.String(),
			dev.type == wiDevIterator::kDeviceAudio ? "audio" : "video", dev.guid.String(),
			id.String());
	}
	return 0;
}

// Keeps every tick's samples; the format of the first.
class Recorder : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return 0; }
	// Lends no buffer; Tick copies from the data it is handed instead.
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t, int32_t,
		const moMediaRecord&, void** outBuffer) override
	{
		*outBuffer = nullptr;
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		return 0;
	}
	int32_t Tick(wi_action action, int64_t, const void* data, int32_t size, int32_t, int32_t,
		double, int32_t, const moMediaRecord&) override
	{
		if (action != kActionAudio || data == nullptr || size <= 0)
			return 0;
		std::lock_guard<std::mutex> lock(fLock);
		const auto* bytes = static_cast<const uint8_t*>(data);
		fSamples.insert(fSamples.end(), bytes, bytes + size);
		return 0;
	}
	// Moves the samples out instead of copying them: an hour of 48000 Hz stereo is about 691 MB.
	// Meant for one call, after capture has ended.
	std::vector<uint8_t> Take()
	{
		std::lock_guard<std::mutex> lock(fLock);
		return std::move(fSamples);
	}

private:
	std::mutex fLock;
	std::vector<uint8_t> fSamples;
};

// Least significant byte first, as RIFF wants: 48000 (0xBB80) becomes 80 BB 00 00.
void put32(std::vector<uint8_t>& out, uint32_t value)
{
	for (int i = 0; i < 4; i++)
		out.push_back(uint8_t(value >> (8 * i)));
}

void put16(std::vector<uint8_t>& out, uint16_t value)
{
	out.push_back(uint8_t(value));
	out.push_back(uint8_t(value >> 8));
}

// A 16-bit PCM WAV file, written beside the target and renamed into place.
bool write_wav(const char* path, const std::vector<uint8_t>& samples, int32_t channels, int32_t rate)
{
	std::vector<uint8_t> header;
	const uint32_t dataBytes = uint32_t(samples.size());
	header.insert(header.end(), {'R', 'I', 'F', 'F'});
	// The RIFF size leaves out its own first 8 bytes: 44 header bytes less 8 is 36, so 192000
	// bytes of samples give 192036.
	put32(header, 36 + dataBytes);
	header.insert(header.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
	put32(header, 16);
	put16(header, 1);
	put16(header, uint16_t(channels));
	put32(header, uint32_t(rate));
	// Bytes per second, then bytes per frame: 48000 Hz stereo gives 192000 and 4.
	put32(header, uint32_t(rate * channels * 2));
	put16(header, uint16_t(channels * 2));
	put16(header, 16);
	header.insert(header.end(), {'d', 'a', 't', 'a'});
	put32(header, dataBytes);

	// The same folder means the same file system, which rename needs to replace the target in one
	// step. mkostemp writes the final name over the X's.
	std::string temporary = std::string(path) + ".XXXXXX";
	const int fd = mkostemp(temporary.data(), O_CLOEXEC);
	if (fd < 0)
		return false;
	bool written = write(fd, header.data(), header.size()) == ssize_t(header.size()) &&
		write(fd, samples.data(), samples.size()) == ssize_t(samples.size()) && fsync(fd) == 0;
	// close stands first so the descriptor is released even after a failed write; rename runs only
	// when everything before it succeeded.
	written = close(fd) == 0 && written && rename(temporary.c_str(), path) == 0;
	if (!written)
		unlink(temporary.c_str());
	return written;
}

// The listed device the user named by its number, unique id, guid or
// name; false when the list shows none.
bool find_device(const char* wanted, wiDevIterator::wi_dev* out)
{
	const std::vector<wiDevIterator::wi_dev> devices = list_devices();
	char* end = nullptr;
	const long number = std::strtol(wanted, &end, 10);
	// An argument that is wholly a number counts only as a position: "7" among three devices is
	// refused, while "2nd" goes on to the text comparison.
	if (end != wanted && *end == 0) {
		if (number < 1 || number > long(devices.size()))
			return false;
		*out = devices[size_t(number - 1)];
		return true;
	}
	for (const wiDevIterator::wi_dev& dev : devices) {
		zString id;
		dev.get_unique_id(id);
		// The first match wins, so the second of two devices with one name needs its number or id.
		// Skipping empty guids keeps an empty argument from matching them.
		if (id == wanted || (dev.guid.Length() > 0 && dev.guid == wanted) || dev.name == wanted) {
			*out = dev;
			return true;
		}
	}
	return false;
}

int record(const char* wanted, int seconds, const char* path)
{
	wiDevIterator::wi_dev dev;
	if (!find_device(wanted, &dev)) {
		std::fprintf(stderr, "wicapture: \"%s\" is no capture device in the list (see: wicapture)\n",
			wanted);
		return 1;
	}
	if (dev.type != wiDevIterator::kDeviceAudio) {
		std::fprintf(stderr, "wicapture: \"%s\" is a video device; wicapture records sound\n", wanted);
		return 1;
	}
	zRecord device;
	const std::string url = dev.name.String();
	device.SetCString("format", "audio");
	device.SetCString("name", url.c_str());
	device.SetCString("url", url.c_str());
	if (dev.guid.Length() > 0)
		device.SetCString("guid", dev.guid.String());
	wiSession* made = nullptr;
	wiDevices::CreateSession(&made, url.c_str());
	xRef<wiSession> session(made);
	int32_t index = 0;
	if (session->InitializeSession(&device, url.c_str(), nullptr, &index) < 0) {
		std::fprintf(stderr, "wicapture: \"%s\" is no capture device that opens (see the list: wicapture)\n",
			wanted);
		return 1;
	}
	moMediaRecord format;
	// The WAV header relies on this format; Recorder ignores the one passed with each tick.
	session->GetConnectionFormat(index, &format, 0);
	const int32_t channels = format.AsInt32(kMoChannels, 0);
	const int32_t rate = format.AsInt32(kMoSampleRate, 0);
	Recorder recorder;
	// Set before Start so the first ticks have a receiver. recorder is destroyed before session,
	// so each path from here must detach it before returning.
	session->SetAction(&recorder, index, 0);
	if (session->Start() < 0) {
		std::fprintf(stderr, "wicapture: \"%s\" did not start capturing\n", wanted);
		session->SetAction(nullptr, index, 0);
		return 1;
	}
	std::printf("recording %s: %d channels, %d Hz, %d s\n", url.c_str(), channels, rate, seconds);
	std::this_thread::sleep_for(std::chrono::seconds(seconds));
	session->SetAction(nullptr, index, 0);
	session->Stop();
	const std::vector<uint8_t> samples = recorder.Take();
	if (samples.empty()) {
		std::fprintf(stderr, "wicapture: \"%s\" delivered no sound\n", wanted);
		return 1;
	}
	if (!write_wav(path, samples, channels, rate)) {
		std::fprintf(stderr, "wicapture: cannot write %s: %s\n", path, std::strerror(errno));
		return 1;
	}
	// A frame is one 2-byte sample per channel: 192000 stereo bytes are 48000 frames.
	std::printf("wrote %zu frames to %s\n", samples.size() / size_t(channels * 2), path);
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	// Writing to a closed pipe then fails with an error instead of ending the process.
	std::signal(SIGPIPE, SIG_IGN);
	if (argc != 1 && argc != 4) {
		std::fprintf(stderr, "usage: wicapture                           (lists the devices)\n"
							 "       wicapture DEVICE SECONDS FILE.wav    (records 1 to 3600 s)\n");
		return 2;
	}
	// atoi gives 0 for text without leading digits, which the range check refuses; "10s" passes as
	// 10.
	const int seconds = argc == 4 ? std::atoi(argv[2]) : 0;
	if (argc == 4 && (seconds <= 0 || seconds > 3600)) {
		std::fprintf(stderr, "wicapture: the time is 1 to 3600 seconds, not \"%s\"\n", argv[2]);
		return 2;
	}
	zTrace::Initialize("wicapture_trace_log.txt");
	zBoot::Startup();
	const int result = argc == 1 ? print_devices() : record(argv[1], seconds, argv[3]);
	zBoot::Shutdown();
	return result;
}
