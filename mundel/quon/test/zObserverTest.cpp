#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "zErrors.h"
#include "zObserver.h"
#include "zObserverHandler.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zRunLoopObserverHandler.h"
#include "zTestSync.h"

namespace {

constexpr zVarID kVarSender = 'sndr';
constexpr zVarID kVarSeq = 'seq ';
constexpr zVarID kVarProgress = 'prog';

zRecord* make_note(uint32_t what, int32_t sender, int32_t seq)
{
	auto* note = new zRecord();
	note->SetUInt32(kVarWhat, what);
	note->SetInt32(kVarSender, sender);
	note->SetInt32(kVarSeq, seq);
	return note;
}

struct Delivery {
	int32_t observer;
	uint32_t what;
	int32_t sender;
	int32_t seq;
	std::thread::id thread;
};

// Keeps what it receives; safe to read while a handler delivers.
class RecordingObserver : public zObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord*, zRecord*) override
	{
		{
			std::lock_guard<std::mutex> hold(fMutex);
			fDeliveries.push_back({ObserverID(), what, message->AsInt32(kVarSender, -1),
				message->AsInt32(kVarSeq, -1), std::this_thread::get_id()});
		}
		fCount.Add();
	}

	std::vector<Delivery> Deliveries()
	{
		std::lock_guard<std::mutex> hold(fMutex);
		return fDeliveries;
	}

	zTestCounter fCount;

private:
	std::mutex fMutex;
	std::vector<Delivery> fDeliveries;
};

// Every record reaches its observer exactly once, and the records of one
// sender arrive in the order that sender posted them.
void expect_each_once_in_order(const std::vector<Delivery>& deliveries, int32_t senders,
	int32_t perSender)
{
	std::vector<int32_t> next(senders, 0);
	for (const Delivery& d : deliveries) {
		ASSERT_GE(d.sender, 0);
		ASSERT_LT(d.sender, senders);
		ASSERT_EQ(d.seq, next[d.sender]) << "sender " << d.sender;
		++next[d.sender];
	}
	for (int32_t sender = 0; sender < senders; ++sender)
		EXPECT_EQ(next[sender], perSender) << "sender " << sender;
}

// Eight threads post to two observers of one handler; its own thread
// delivers, or, with pumpLoop, this thread runs that loop until all came.
void post_from_eight_threads(zObserverHandler& handler, zRunLoop* pumpLoop)
{
	constexpr int32_t kSenders = 8;
	constexpr int32_t kPerSender = 2000;
	constexpr int32_t kPerObserver = kSenders / 2 * kPerSender;
	RecordingObserver observers[2];
	for (RecordingObserver& observer : observers)
		ASSERT_EQ(handler.AddObserver(&observer), 0);

	std::vector<std::thread> senders;
	for (int32_t sender = 0; sender < kSenders; ++sender) {
		senders.emplace_back([&, sender] {
			const int32_t target = observers[sender % 2].ObserverID();
			for (int32_t seq = 0; seq < kPerSender; ++seq) {
				EXPECT_EQ(zObserverHandler::PostNotification(target,
					make_note('tick', sender, seq)), 0);
			}
		});
	}
	if (pumpLoop != nullptr) {
		const auto deadline = std::chrono::steady_clock::now() + kTestDeadline;
		while (observers[0].fCount.Value() + observers[1].fCount.Value() < 2 * kPerObserver) {
			ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "records never all came";
			ASSERT_EQ(pumpLoop->RunOnce(100000), 0);
		}
	}
	for (RecordingObserver& observer : observers)
		observer.fCount.WaitFor(kPerObserver, "every record delivered");
	for (std::thread& sender : senders)
		sender.join();

	std::vector<Delivery> all = observers[0].Deliveries();
	std::vector<Delivery> second = observers[1].Deliveries();
	for (const Delivery& d : all)
		EXPECT_EQ(d.sender % 2, 0);
	for (const Delivery& d : second)
		EXPECT_EQ(d.sender % 2, 1);
	all.insert(all.end(), second.begin(), second.end());
	expect_each_once_in_order(all, kSenders, kPerSender);
	if (pumpLoop != nullptr) {
		for (const Delivery& d : all)
			ASSERT_EQ(d.thread, std::this_thread::get_id());
	}

	for (RecordingObserver& observer : observers)
		observer.RemoveFromOwner();
	for (RecordingObserver& observer : observers)
		EXPECT_EQ(observer.Owner(), nullptr);
}

TEST(zObserverHandlerTest, OwnThreadDeliversEveryRecordOnceInOrderPerSender)
{
	zObserverHandler handler("worker");
	ASSERT_EQ(handler.Run("observer test"), 0);
	EXPECT_EQ(handler.Run("twice"), zerr_bad_state);
	post_from_eight_threads(handler, nullptr);
	handler.Stop();
}

TEST(zObserverHandlerTest, MainRunLoopDeliversEveryRecordOnceOnTheMainThread)
{
	zRunLoop* loop = zRunLoop::Main();
	ASSERT_NE(loop, nullptr);
	ASSERT_EQ(loop, zRunLoop::Current()) << "tests run on the initial thread";
	zRunLoopObserverHandler* handler = nullptr;
	ASSERT_EQ(zRunLoopObserverHandler::Create("main", loop, &handler), 0);
	post_from_eight_threads(*handler, loop);
	delete handler;
}

// Coalescing replaces only the newest queued record, only for the same
// observer, and only when both records hold the variable with equal values.
TEST(zObserverHandlerTest, CoalescingReplacesOnlyTheSameObserversEqualTail)
{
	struct Post {
		int observer;                  // index into the two observers
		std::optional<int32_t> progress;  // the coalescing variable, absent when empty
	};
	struct Delivered {
		int observer;
		int32_t seq;  // index of the post
	};
	const struct {
		const char* name;
		zVarID coalesceID;
		std::vector<Post> posts;
		std::vector<Delivered> expected;
	} kCases[] = {
		{"three equal posts leave the last", kVarProgress, {{0, 5}, {0, 5}, {0, 5}}, {{0, 2}}},
		{"different values all stay", kVarProgress, {{0, 5}, {0, 6}}, {{0, 0}, {0, 1}}},
		{"no coalescing variable keeps all", 0, {{0, 5}, {0, 5}}, {{0, 0}, {0, 1}}},
		{"another observer's tail is kept", kVarProgress, {{1, 5}, {0, 5}}, {{1, 0}, {0, 1}}},
		{"only the tail is compared", kVarProgress, {{0, 5}, {1, 7}, {0, 5}},
			{{0, 0}, {1, 1}, {0, 2}}},
		{"both lacking the variable keeps both", kVarProgress, {{0, {}}, {0, {}}},
			{{0, 0}, {0, 1}}},
		{"one lacking the variable keeps both", kVarProgress, {{0, 5}, {0, {}}},
			{{0, 0}, {0, 1}}},
	};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zObserverHandler handler("idle");
		RecordingObserver observers[2];
		for (RecordingObserver& observer : observers)
			ASSERT_EQ(handler.AddObserver(&observer), 0);
		int32_t seq = 0;
		for (const Post& post : c.posts) {
			zRecord* note = make_note('Rdel', 0, seq++);
			if (post.progress)
				note->SetInt32(kVarProgress, *post.progress);
			ASSERT_EQ(zObserverHandler::PostNotification(observers[post.observer].ObserverID(), note,
				c.coalesceID), 0);
		}
		std::vector<Delivered> got;
		while (handler.ObserveOneMessage() == 0) {
		}
		// Merged by delivery order: each observer records its own.
		std::vector<Delivery> all = observers[0].Deliveries();
		for (const Delivery& d : observers[1].Deliveries())
			all.push_back(d);
		std::sort(all.begin(), all.end(), [](const Delivery& a, const Delivery& b) { return a.seq < b.seq; });
		for (const Delivery& d : all)
			got.push_back({d.observer == observers[0].ObserverID() ? 0 : 1, d.seq});
		ASSERT_EQ(got.size(), c.expected.size());
		for (size_t i = 0; i < got.size(); ++i) {
			EXPECT_EQ(got[i].observer, c.expected[i].observer) << i;
			EXPECT_EQ(got[i].seq, c.expected[i].seq) << i;
		}
		for (RecordingObserver& observer : observers)
			observer.RemoveFromOwner();
	}
}

// Records queued for an observer that is removed or stopped are deleted
// unread; the other observers' records stay and arrive in order.
TEST(zObserverHandlerTest, RemovedOrStoppedObserverGetsNoneOfItsQueuedRecords)
{
	const struct {
		const char* name;
		bool remove;  // else StopRunning
	} kCases[] = {{"removed", true}, {"stopped", false}};
	for (const auto& c : kCases) {
		SCOPED_TRACE(c.name);
		zObserverHandler handler("idle");
		auto gone = std::make_unique<RecordingObserver>();
		RecordingObserver kept;
		ASSERT_EQ(handler.AddObserver(gone.get()), 0);
		ASSERT_EQ(handler.AddObserver(&kept), 0);
		EXPECT_EQ(handler.AddObserver(&kept), zerr_bad_state);
		const int32_t goneID = gone->ObserverID();
		ASSERT_EQ(zObserverHandler::PostNotification(goneID, make_note('Rdel', 0, 0)), 0);
		ASSERT_EQ(zObserverHandler::PostNotification(kept.ObserverID(), make_note('Rmod', 0, 1)), 0);
		ASSERT_EQ(zObserverHandler::PostNotification(goneID, make_note('Rdel', 0, 2)), 0);
		ASSERT_EQ(zObserverHandler::PostNotification(kept.ObserverID(), make_note('Rmod', 0, 3)), 0);
		if (c.remove) {
			gone->RemoveFromOwner();
			EXPECT_EQ(gone->Owner(), nullptr);
			gone.reset();  // the handler must not touch it again
			EXPECT_EQ(zObserverHandler::PostNotification(goneID, make_note('Rdel', 0, 4)), zerr_failed);
		} else {
			gone->StopRunning();
			EXPECT_EQ(zObserverHandler::PostNotification(goneID, make_note('Rdel', 0, 4)), 0);
		}
		while (handler.ObserveOneMessage() == 0) {
		}
		EXPECT_EQ(handler.ObserveOneMessage(), zerr_failed);
		if (gone) {
			EXPECT_TRUE(gone->Deliveries().empty());
		}
		std::vector<Delivery> got = kept.Deliveries();
		ASSERT_EQ(got.size(), 2u);
		EXPECT_EQ(got[0].seq, 1);
		EXPECT_EQ(got[1].seq, 3);
		if (gone)
			gone->RemoveFromOwner();
		kept.RemoveFromOwner();
	}
	EXPECT_EQ(zObserverHandler::PostNotification(0, make_note('Rdel', 0, 0)), zerr_failed);
	EXPECT_EQ(zObserverHandler::PostNotification(-7, nullptr), zerr_failed);
}

// An observer that blocks in HandleMessage until the test lets it go.
class BlockingObserver : public zObserver {
public:
	void HandleMessage(uint32_t, zRecord*, zRecord*, zRecord*) override
	{
		fCalls.fetch_add(1);
		fEntered.Open();
		fRelease.Pass("blocked observer released");
		fFinished.store(true);
	}

	std::atomic<int> fCalls{0};
	std::atomic<bool> fFinished{false};
	zTestGate fEntered;
	zTestGate fRelease;
};

// Removal from another thread while the observer runs returns only after
// HandleMessage has returned, so the observer can be deleted at once and
// is never called again (the address sanitizer sees any later use).
TEST(zObserverHandlerTest, RemovalWaitsForTheDeliveryInProgress)
{
	zObserverHandler handler("worker");
	ASSERT_EQ(handler.Run("observer test"), 0);
	auto observer = std::make_unique<BlockingObserver>();
	RecordingObserver other;
	ASSERT_EQ(handler.AddObserver(observer.get()), 0);
	ASSERT_EQ(handler.AddObserver(&other), 0);
	for (int32_t seq = 0; seq < 3; ++seq)
		ASSERT_EQ(zObserverHandler::PostNotification(observer->ObserverID(), make_note('prog', 0, seq)), 0);
	ASSERT_EQ(zObserverHandler::PostNotification(other.ObserverID(), make_note('done', 0, 3)), 0);
	observer->fEntered.Pass("delivery started");

	std::atomic<bool> finishedWhenRemoved{false};
	std::thread remover([&] {
		observer->RemoveFromOwner();
		finishedWhenRemoved.store(observer->fFinished.load());
	});
	observer->fRelease.Open();
	remover.join();
	EXPECT_TRUE(finishedWhenRemoved.load());
	observer.reset();

	// Everything queued before this record has been dealt with once it came.
	ASSERT_EQ(zObserverHandler::PostNotification(other.ObserverID(), make_note('done', 0, 4)), 0);
	other.fCount.WaitFor(2, "the other observer's records");
	other.RemoveFromOwner();
	handler.Stop();
}

// An observer may remove itself from inside HandleMessage without waiting
// for itself; what was queued for it after that is dropped.
class SelfRemovingObserver : public RecordingObserver {
public:
	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override
	{
		RecordingObserver::HandleMessage(what, message, newValues, oldValues);
		RemoveFromOwner();
	}
};

TEST(zObserverHandlerTest, ObserverRemovesItselfWhileHandlingAMessage)
{
	zObserverHandler handler("idle");
	SelfRemovingObserver observer;
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	for (int32_t seq = 0; seq < 3; ++seq)
		ASSERT_EQ(zObserverHandler::PostNotification(observer.ObserverID(), make_note('prog', 0, seq)), 0);
	EXPECT_EQ(handler.ObserveOneMessage(), 0);
	EXPECT_EQ(handler.ObserveOneMessage(), zerr_failed);
	EXPECT_EQ(observer.Deliveries().size(), 1u);
	EXPECT_EQ(observer.Owner(), nullptr);
}

}  // namespace

// Callers test these answers against -1: a sender to an observer nobody
// knows has nothing to clean up, and a pumping loop drains until -1. None
// of them may come back as any other failure code.
// The code a record was posted with reaches the observer however the
// sender stored it: a number, or a four-character code as text.
TEST(zObserverHandlerTest, TheWhatArrivesAsNumberOrFourCharacterCode)
{
	zObserverHandler handler("what");
	RecordingObserver observer;
	ASSERT_EQ(handler.AddObserver(&observer), 0);
	const struct {
		const char* name;
		void (*store)(zRecord&);
		uint32_t what;
	} kCases[] = {
		{"number", [](zRecord& r) { r.SetUInt32(kVarWhat, 'whVC'); }, 'whVC'},
		{"four-character code", [](zRecord& r) { r.Set4CCCC(kVarWhat, 'whVC'); }, 'whVC'},
		{"number as text", [](zRecord& r) { r.SetCString(kVarWhat, "1234"); }, 1234},
		{"none", [](zRecord&) {}, 0},
	};
	for (const auto& c : kCases) {
		auto* note = new zRecord();
		c.store(*note);
		ASSERT_EQ(zObserverHandler::PostNotification(observer.ObserverID(), note), 0);
		ASSERT_EQ(handler.ObserveOneMessage(), 0);
	}
	const std::vector<Delivery> got = observer.Deliveries();
	ASSERT_EQ(got.size(), std::size(kCases));
	for (size_t i = 0; i < got.size(); ++i)
		EXPECT_EQ(got[i].what, kCases[i].what) << kCases[i].name;
	observer.RemoveFromOwner();
}

TEST(zObserverHandlerTest, AnswersMinusOneWhenNoHandlerKnowsTheObserverOrTheQueueIsEmpty)
{
	zObserverHandler handler("idle");
	RecordingObserver known;
	auto removed = std::make_unique<RecordingObserver>();
	ASSERT_EQ(handler.AddObserver(&known), 0);
	ASSERT_EQ(handler.AddObserver(removed.get()), 0);
	const int32_t removedID = removed->ObserverID();
	removed->RemoveFromOwner();
	removed.reset();

	struct Case {
		const char* name;
		std::function<int32_t()> call;
		int32_t result;
	};
	const Case kCases[] = {
		{"post to ID 0", [] { return zObserverHandler::PostNotification(0, make_note('Rdel', 0, 0)); }, -1},
		{"post to a removed observer",
			[&] { return zObserverHandler::PostNotification(removedID, make_note('Rdel', 0, 0)); }, -1},
		{"post a null record", [&] { return zObserverHandler::PostNotification(known.ObserverID(), nullptr); }, -1},
		{"empty queue", [&] { return handler.ObserveOneMessage(); }, -1},
		{"post to a known observer",
			[&] { return zObserverHandler::PostNotification(known.ObserverID(), make_note('Rmod', 0, 1)); }, 0},
		{"one queued record", [&] { return handler.ObserveOneMessage(); }, 0},
		{"drained queue", [&] { return handler.ObserveOneMessage(); }, -1},
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.call(), c.result);
	}
	EXPECT_EQ(known.Deliveries().size(), 1u);
	known.RemoveFromOwner();
}
