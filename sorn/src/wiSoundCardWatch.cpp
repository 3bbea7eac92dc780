/*
 * Announces sound cards that come or go by comparing card counts. Start takes a first count and
 * starts the udev monitor; read_monitor drains what has arrived and has Changed count again. Two
 * helpers keep one process-wide watch for callers with a plain function and context.
 */
#include "wiSoundCardWatch.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <mutex>

#include "wiUtils.h"

namespace {

int32_t count_alsa_cards()
{
	int32_t count = 0;
	// -1 asks for the first card and comes back after the last. Card numbers may have gaps: cards
	// 0 and 2 count as 2.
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
	return fMonitor.Start("sound", [this] { read_monitor(); });
}

void wiSoundCardWatch::Stop()
{
	fMonitor.Stop();
}

void wiSoundCardWatch::Changed()
{
	const int32_t count = fCounter();
	const int32_t before = fCount;
	// Stored before the callback, so the new count already holds if that leads back here. Going
	// from 1 to 3 calls back once.
	fCount = count;
	if (count > before)
		fCallback(kArrived);
	else if (count < before)
		fCallback(kRemoved);
}

// Everything the monitor holds now is one change.
void wiSoundCardWatch::read_monitor()
{
	if (fMonitor.ReceiveAll([](udev_device*) {}) > 0)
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
	// Declared outside the block, so the watch is destroyed after the lock is released.
	std::unique_ptr<wiSoundCardWatch> watch;
	{
		std::lock_guard<std::mutex> lock(gNotificationsLock);
		watch = std::move(gNotifications);
	}
	return watch != nullptr ? 0 : -1;
}
