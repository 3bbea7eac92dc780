// Presenter addresses looked up off the main thread: every lookup posts
// its answer, and a finished lookup keeps nothing of its thread.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "qoHostResolver.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

class CountingObserver : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord* message, zRecord*, zRecord*) override
	{
		if (message != nullptr && message->AsCString(qoHostResolver::kAddressKey, nullptr) != nullptr)
			++fAnswers;
	}
	int32_t fAnswers = 0;
};

// The process's address space in kB, from the kernel's status file.
int64_t address_space_kb()
{
	std::ifstream status("/proc/self/status");
	std::string key;
	while (status >> key) {
		int64_t value = 0;
		if (key == "VmSize:" && status >> value)
			return value;
		status.ignore(1 << 10, '\n');
	}
	return -1;
}

// Delivers the handler's records until the observer has count answers or
// a generous deadline passes.
bool pump_until(zObserverHandler& handler, const CountingObserver& observer, int32_t count)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (observer.fAnswers < count && std::chrono::steady_clock::now() < deadline) {
		if (handler.ObserveOneMessage() != 0)
			std::this_thread::yield();
	}
	return observer.fAnswers >= count;
}

// Presenters arriving one after another: each lookup's thread goes once it
// answered, so the address space stays where it was (a kept thread holds
// its whole stack).
TEST(qoHostResolver, FinishedLookupsKeepNoThread)
{
	constexpr int32_t kArrivals = 64;
	zObserverHandler handler("resolver test");
	CountingObserver observer;
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	{
		qoHostResolver resolver;
		resolver.Resolve("localhost", new zRecord(), observer.ObserverID());
		ASSERT_TRUE(pump_until(handler, observer, 1)) << "localhost did not resolve";
		const int64_t before = address_space_kb();
		for (int32_t i = 0; i < kArrivals; ++i) {
			resolver.Resolve("localhost", new zRecord(), observer.ObserverID());
			ASSERT_TRUE(pump_until(handler, observer, i + 2));
		}
		resolver.Resolve(nullptr, new zRecord(), observer.ObserverID());
		resolver.Resolve("", nullptr, observer.ObserverID());
		const int64_t grown = address_space_kb() - before;
		EXPECT_LT(grown, 64 * 1024) << "kB kept after " << kArrivals << " lookups";
	}
	EXPECT_EQ(observer.fAnswers, kArrivals + 1);
	handler.RemoveObserver(observer.ObserverID());
}

}  // namespace
