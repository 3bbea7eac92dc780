#include "wiSoundCardWatch.h"

#include <alsa/asoundlib.h>
#include <libudev.h>

#include <memory>
#include <mutex>

#include "wiUtils.h"

namespace {

int32_t count_alsa_cards()
{
	int32_t count = 0;
	int card = -1;
	while (snd_card_next(&card) >= 0 && card >= 0)
		++count;
	return count;
}

// The one watch the platform helpers install, with its caller's context.
std::mutex gNotificationsLock;
std::unique_ptr<wiSoundCardWatch> gNotifications;  // guarded by gNotificationsLock

}  // namespace

wiSoundCardWatch::wiSoundCardWatch(Callback callback, Counter counter)
	: fCallback(std::move(callback)), fCounter(counter != nullptr ? std::move(counter) : count_alsa_cards)
{
}

wiSoundCardWatch::~wiSoundCardWatch()
{
	Stop();
}

int32_t wiSoundCardWatch::Start()
{
	Stop();
	fCount = fCounter();
	fUdev = udev_new();
	fLoop = zRunLoop::Current();
	if (fUdev != nullptr)
		fMonitor = udev_monitor_new_from_netlink(fUdev, "udev");
	if (fLoop == nullptr || fMonitor == nullptr
		|| udev_monitor_filter_add_match_subsystem_devtype(fMonitor, "sound", nullptr) < 0
		|| udev_monitor_enable_receiving(fMonitor) < 0
		|| fLoop->AddSource(udev_monitor_get_fd(fMonitor), zRunLoop::kReadable,
			   [this](zRunLoopID, uint32_t) { read_monitor(); }, &fSource)
			!= 0) {
		Stop();
		return -1;
	}
	return 0;
}

void wiSoundCardWatch::Stop()
{
	if (fSource != 0 && fLoop != nullptr)
		fLoop->Remove(fSource);
	fSource = 0;
	if (fMonitor != nullptr)
		udev_monitor_unref(fMonitor);
	fMonitor = nullptr;
	if (fUdev != nullptr)
		udev_unref(fUdev);
	fUdev = nullptr;
}

void wiSoundCardWatch::Changed()
{
	const int32_t count = fCounter();
	const int32_t before = fCount;
	fCount = count;
	if (count > before)
		fCallback(kArrived);
	else if (count < before)
		fCallback(kRemoved);
}

// Everything the monitor holds now is one change.
void wiSoundCardWatch::read_monitor()
{
	bool any = false;
	while (udev_device* device = udev_monitor_receive_device(fMonitor)) {
		any = true;
		udev_device_unref(device);
	}
	if (any)
		Changed();
}

int32_t wiUtils::AddSoundCardNotifications(void (*callback)(void* context, uint32_t what), void* context)
{
	if (callback == nullptr)
		return -1;
	auto watch = std::make_unique<wiSoundCardWatch>([callback, context](uint32_t what) { callback(context, what); });
	if (watch->Start() != 0)
		return -1;
	std::lock_guard<std::mutex> lock(gNotificationsLock);
	gNotifications = std::move(watch);
	return 0;
}

int32_t wiUtils::RemoveSoundCardNotifications()
{
	std::unique_ptr<wiSoundCardWatch> watch;
	{
		std::lock_guard<std::mutex> lock(gNotificationsLock);
		watch = std::move(gNotifications);
	}
	return watch != nullptr ? 0 : -1;
}
