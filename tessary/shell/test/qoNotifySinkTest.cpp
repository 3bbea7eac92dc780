#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "qoNotifySink.h"

namespace {

// An event thread that counts its wake-ups.
class CountingThread : public qoNotifyEventThread {
public:
	using qoNotifyEventThread::qoNotifyEventThread;
	~CountingThread() override { SignalThread_Stop(); }

	void SignalThread_Work() override
	{
		std::lock_guard<std::mutex> hold(fLock);
		fWakes++;
		fChanged.notify_all();
	}
	bool WaitWakes(int count)
	{
		std::unique_lock<std::mutex> hold(fLock);
		return fChanged.wait_for(hold, std::chrono::seconds(20), [&] { return fWakes >= count; });
	}

private:
	std::mutex fLock;
	std::condition_variable fChanged;
	int fWakes = 0;
};

}  // namespace

TEST(qoNotifySink, WithoutAnEventThreadNothingHappens)
{
	auto* sink = new qoNotifySink(7);
	sink->Notify(1, 2, 3.0f);
	qoXINotifySink* face = nullptr;
	ASSERT_EQ(sink->QueryInterface(qoNotifySink::kInterfaceName, reinterpret_cast<void**>(&face)), 0);
	face->Notify(4, 5, 6.0f);
	EXPECT_EQ(face->Release(), 1);
	void* other = nullptr;
	EXPECT_EQ(sink->QueryInterface("roXIDisplay", &other), -1);
	EXPECT_EQ(other, nullptr);
	EXPECT_EQ(sink->Release(), 0);
}

// A ring of three: the fourth event overwrites the oldest and three stay
// in use; events posted from several threads are all counted.
TEST(qoNotifySink, TheRingKeepsTheNewestEvents)
{
	auto* sink = new qoNotifySink(7);
	auto owned = std::make_unique<CountingThread>(3);
	CountingThread* thread = owned.get();
	thread->SignalThread_Start();
	sink->AttachEventThread(std::move(owned));
	for (int32_t i = 1; i <= 4; i++)
		sink->Notify(i, -i, float(i) / 2);
	const std::vector<qoNotifyEventThread::Entry> entries = thread->Entries();
	ASSERT_EQ(entries.size(), 3u);
	EXPECT_EQ(entries[0].first, 2) << "the first event was overwritten";
	EXPECT_EQ(entries[1].second, -3);
	EXPECT_EQ(entries[2].first, 4);
	EXPECT_FLOAT_EQ(entries[2].third, 2.0f);
	EXPECT_GT(entries[2].time, 1600000000);
	EXPECT_TRUE(thread->WaitWakes(1));

	std::vector<std::thread> posters;
	for (int t = 0; t < 4; t++)
		posters.emplace_back([sink] {
			for (int i = 0; i < 100; i++)
				sink->Notify(i, i, 0);
		});
	for (std::thread& poster : posters)
		poster.join();
	EXPECT_EQ(thread->PostedCount(), 404);
	EXPECT_EQ(thread->Entries().size(), 3u);
	EXPECT_EQ(sink->Release(), 0) << "the sink stops its thread as it goes";
}

// The output job thread and the main thread may ask first together: both
// get the one object. Without the thread checker this passes against an
// unguarded "make it if missing" too, whose window between the check and
// the store is too short for eight threads to hit; only a build with
// -DZ_SANITIZE=thread (scripts/test --threads) sees that race.
TEST(qoOutputHooks, OneObjectWhoeverAsksFirst)
{
	constexpr int32_t kThreads = 8;
	std::atomic<int32_t> waiting{ kThreads };
	std::vector<qoOutputHooks*> seen(kThreads, nullptr);
	std::vector<std::thread> askers;
	for (int32_t i = 0; i < kThreads; i++) {
		askers.emplace_back([&, i]() {
			waiting.fetch_sub(1);
			while (waiting.load() > 0)
				std::this_thread::yield();
			seen[size_t(i)] = &qoOutputHooks::Default();
		});
	}
	for (std::thread& asker : askers)
		asker.join();
	for (qoOutputHooks* hooks : seen)
		EXPECT_EQ(hooks, &qoOutputHooks::Default());
	qoOutputHooks::Default().OutputsStarted();
	qoOutputHooks::Default().OutputsStopped();
}
