/*
 * Tests a session's stream numbering, its frames-flowing flag and the hand-over of media to sinks
 * set with SetAction. Media reaches a sink through the stream's wiSinkHolder, either as one Tick
 * or, inside a Delivery, as a prepare call that yields a buffer and a received call that reports
 * it filled. The sinks here record their calls or count them, and the tests compare the order,
 * values, thread names and totals. Sinks are locals of a test, so they are taken off the session
 * before they are destroyed.
 */
#include <gtest/gtest.h>

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moMediaKeys.h"
#include "wiTestSession.h"
#include "xRef.h"
#include "zString.h"

namespace {

using namespace std::chrono_literals;

std::string current_thread_name()
{
	// Linux thread names take at most 15 characters and the ending zero, so the names used in this
	// test must stay within that to compare equal.
	char name[16] = {};
	pthread_getname_np(pthread_self(), name, sizeof(name));
	return name;
}

// Joins before returning, so the body may capture the caller's locals by reference, and successive
// calls run strictly one after another.
void run_on_named_thread(const char* name, const std::function<void()>& body)
{
	std::thread thread([&] {
		pthread_setname_np(pthread_self(), name);
		body();
	});
	thread.join();
}

// What one sink call carried.
struct Call {
	char op;  // 'F' flow, 'P' prepare, 'R' received, 'T' tick
	// For an 'F' call this holds the flow value instead, which is what CountFlow compares.
	int32_t action;
	int64_t time;
	int32_t size;
	int32_t count;
	int32_t timescale;
	// Tick passes a double while the picture calls pass an int32_t, which is widened to fit here.
	double position;
	int32_t flags;
	std::string thread;

	// Compares every field, the thread name included, and position exactly, so table positions
	// should be values a double holds without rounding.
	bool operator==(const Call&) const = default;
};

// Records every call under its own lock; hands out a buffer of its own.
class RecordingSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow flow) override
	{
		record({'F', flow, 0, 0, 0, 0, 0, 0, current_thread_name()});
		return 0;
	}
	int32_t PrepareToRecieveTick(wi_action action, int64_t time, int32_t size, int32_t count,
		int32_t timescale, int32_t position, int32_t flags, const moMediaRecord&,
		void** outBuffer) override
	{
		// Must come before the lock below: record takes fLock itself, and a std::mutex can't be
		// locked twice by one thread.
		record({'P', action, time, size, count, timescale, double(position), flags,
			current_thread_name()});
		std::lock_guard<std::mutex> lock(fLock);
		// The pointer handed out stays good until the next prepare call, which may reallocate the
		// buffer.
		fBuffer.assign(size_t(size), 0);
		*outBuffer = fBuffer.data();
		return 0;
	}
	int32_t TickReceivedToBuffer(wi_action action, int64_t time, int32_t size, int32_t count,
		int32_t timescale, int32_t position) override
	{
		record({'R', action, time, size, count, timescale, double(position), 0,
			current_thread_name()});
		return 0;
	}
	int32_t Tick(wi_action action, int64_t time, const void*, int32_t size, int32_t count,
		int32_t timescale, double position, int32_t flags, const moMediaRecord&) override
	{
		record({'T', action, time, size, count, timescale, position, flags, current_thread_name()});
		return 0;
	}

	std::vector<Call> Calls()
	{
		// Returns a copy made under the lock, so callers can walk the list while other threads
		// still record.
		std::lock_guard<std::mutex> lock(fLock);
		return fCalls;
	}
	int32_t CountFlow(int32_t flow)
	{
		int32_t n = 0;
		for (const Call& c : Calls())
			n += c.op == 'F' && c.action == flow;
		return n;
	}

private:
	void record(const Call& call)
	{
		std::lock_guard<std::mutex> lock(fLock);
		fCalls.push_back(call);
	}

	std::mutex fLock;
	std::vector<Call> fCalls;
	std::vector<uint8_t> fBuffer;
};

TEST(wiSession, BaseAnswersForWhatASessionDoesNotImplement)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t count = 0;
	int32_t current = 0;
	zString name;
	// Starts non-null, so the null check at the end can't pass merely because of the initial
	// value.
	void* out = &count;
	EXPECT_EQ(session->GetProperty('mpv ', &count, &out), -28);
	EXPECT_EQ(session->GetDeviceInputCount(0, &count, &current), -1);
	EXPECT_EQ(session->GetDeviceInputName(0, 0, &name), -1);
	EXPECT_EQ(session->SetDeviceInput(0, 0), -1);
	EXPECT_EQ(session->RequestCompressedData(), -1);
	EXPECT_EQ(session->PrepareToStart(), 0);
	EXPECT_FALSE(session->HasCustomWindowInterface());
	EXPECT_EQ(session->ShowCustomWindowInterface(), 0);
	EXPECT_EQ(session->QueryInterface("wiSession", &out), -1);
	EXPECT_EQ(out, nullptr);
}

TEST(wiSession, StreamIndexIsTheCountBeforeTheDevice)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t index = -1;
	ASSERT_EQ(session->InitializeSession(nullptr, "dev", nullptr, &index), 0);
	EXPECT_EQ(index, 0);
	ASSERT_EQ(session->InitializeSession(nullptr, "dev2", nullptr, &index), 0);
	// The first device brought two streams, 0 and 1, so the second starts at 2 and the total
	// becomes 4.
	EXPECT_EQ(index, 2);
	EXPECT_EQ(session->StreamCount(0), 4);
	EXPECT_EQ(session->StreamCount(99), 4);
	moMediaRecord format;
	ASSERT_EQ(session->GetConnectionFormat(index, &format, 3), 0);
	EXPECT_EQ(format.AsUInt32(kMoType, 0), kMoTypeAudio);
	EXPECT_EQ(session->SetEnable(index, 3, false), 0);
	EXPECT_FALSE(session->IsEnabled(index, 3));
	EXPECT_TRUE(session->IsEnabled(index, 2));
}

TEST(wiSession, FramesFlowingFlagTurnsOnceEachWay)
{
	xRef<wiTestSession> session(new wiTestSession);
	// A notify call answers true just when it changes the state, so a stop before any frame gives
	// false.
	EXPECT_FALSE(session->NotifyFramesStopped());
	EXPECT_TRUE(session->NotifyFrameReceived());
	EXPECT_FALSE(session->NotifyFrameReceived());
	EXPECT_TRUE(session->NotifyFramesStopped());
	EXPECT_FALSE(session->NotifyFramesStopped());
}

// One row of the delivery table: what each delivery path hands its sink,
// on its thread. Picture paths ask for a buffer and then report it full.
struct DeliveryRow {
	const char* path;
	bool picture;
	Call call;
};

// Size, count and position must suit each other only as the sink sees them: in the sound rows size
// is four bytes per count, as in 1602 * 4 = 6408. Picture rows need flags 0 and a whole-number
// position, because the received call carries no flags and both picture calls cast position to
// int32_t.
const DeliveryRow kDeliveryTable[] = {
	{"grabbed video, negotiated format", false, {'T', 1, 3003, 614400, 1, 600, 7, 2, "main"}},
	{"grabbed video, other format", true, {'P', 1, 3003, 614400, 1, 600, 8, 0, "main"}},
	{"grabbed sound", false, {'T', 2, 5123456, 4096, 1024, 44100, 5000, 0, "main"}},
	{"audio input", false, {'T', 2, 9876543, 4096, 1024, 100, 96000, 0, "audio capture"}},
	{"DV video", true, {'P', 1, 7000000, 691200, 1, 2997, 12, 0, "dv worker"}},
	{"DV audio", false, {'T', 2, 7000000, 6408, 1602, 1000000, 32040, 0, "dv worker"}},
	{"DV compressed", false, {'T', 3, 7000000, 120000, 1, 2997, 12, 0, "dv worker"}},
	{"HDV video", true, {'P', 1, 1, 3110400, 1, 1, 30, 0, "hdv worker"}},
	{"HDV audio", false, {'T', 2, 8000000, 4608, 1152, 48000, 55296, 0, "hdv worker"}},
};

TEST(wiSession, DeliveryTableReachesTheSinkUnchangedOnItsThread)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t index = 0;
	ASSERT_EQ(session->InitializeSession(nullptr, "dev", nullptr, &index), 0);
	RecordingSink sink;
	ASSERT_EQ(session->SetAction(&sink, index, 0), 0);
	wiSinkHolder* holder = session->Holder(0);
	const moMediaRecord format(kMoTypeVideo);
	// As large as the biggest size in the table, so the pointer covers whatever size a row
	// announces.
	std::vector<uint8_t> media(3110400, 7);

	std::vector<Call> expected;
	for (const DeliveryRow& row : kDeliveryTable) {
		const Call& c = row.call;
		const auto action = wiTickAction::wi_action(c.action);
		run_on_named_thread(c.thread.c_str(), [&] {
			if (!row.picture) {
				holder->Tick(action, c.time, media.data(), c.size, c.count, c.timescale,
					c.position, c.flags, format);
				return;
			}
			// One Delivery spans both picture calls, so the buffer is filled and reported while
			// the same delivery is still open.
			wiSinkHolder::Delivery delivery(*holder);
			void* buffer = nullptr;
			// A failed ASSERT leaves just this lambda, not the test; the comparison of the whole
			// call list still runs afterwards.
			ASSERT_EQ(delivery.Sink()->PrepareToRecieveTick(action, c.time, c.size, c.count,
						  c.timescale, int32_t(c.position), c.flags, format, &buffer),
				0);
			std::memset(buffer, 1, size_t(c.size));
			delivery.Sink()->TickReceivedToBuffer(action, c.time, c.size, c.count, c.timescale,
				int32_t(c.position));
		});
		expected.push_back(c);
		if (row.picture) {
			// A picture row yields two expected calls, 'P' and then 'R', with otherwise equal
			// fields.
			Call received = c;
			received.op = 'R';
			expected.push_back(received);
		}
	}
	// Comparing whole lists also catches extra calls, such as a flow change, which nothing in this
	// test should cause.
	EXPECT_EQ(sink.Calls(), expected);
	session->SetAction(nullptr, index, 0);
}

// Video and audio deliver from two threads; the first frame of each start
// tells each sink once that frames flow, the stop once that they stopped.
TEST(wiSession, DataFlowStartsOncePerStartFromTwoThreads)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t index = 0;
	ASSERT_EQ(session->InitializeSession(nullptr, "dev", nullptr, &index), 0);
	RecordingSink video;
	RecordingSink audio;
	session->SetAction(&video, index, 0);
	session->SetAction(&audio, index, 1);
	const moMediaRecord format(kMoTypeAudio);
	constexpr int32_t kStarts = 5;
	for (int32_t start = 0; start < kStarts; start++) {
		std::vector<std::thread> threads;
		for (int32_t stream = 0; stream < 2; stream++) {
			// stream is captured by value because the loop variable changes while the thread is
			// already running.
			threads.emplace_back([&, stream] {
				for (int32_t i = 0; i < 200; i++) {
					// Both threads call this before each Tick, so 400 calls compete in one start
					// and a single one may announce the flow.
					session->FrameArrived();
					session->Holder(stream)->Tick(wiTickAction::kActionAudio, i, nullptr, 0, 0,
						100, i, 0, format);
				}
			});
		}
		// Both threads must end before FramesStopped; a late FrameArrived would start the flow
		// again and push the count above kStarts.
		for (std::thread& t : threads)
			t.join();
		session->FramesStopped();
	}
	for (RecordingSink* sink : {&video, &audio}) {
		EXPECT_EQ(sink->CountFlow(wiTickAction::kFlowStarted), kStarts);
		EXPECT_EQ(sink->CountFlow(wiTickAction::kFlowStopped), kStarts);
	}
	session->SetAction(nullptr, index, 0);
	session->SetAction(nullptr, index, 1);
}

// A sink freed as soon as SetAction(null) returns, while another thread
// keeps delivering pictures and sound to its stream: a call after the
// removal reaches freed memory (the address sanitizer reports it) or
// finds the sink marked removed.
class GuardedSink : public wiTickAction {
public:
	int32_t DataFlowChanged(wi_flow) override { return check(); }
	int32_t PrepareToRecieveTick(wi_action, int64_t, int32_t size, int32_t, int32_t, int32_t,
		int32_t, const moMediaRecord&, void** outBuffer) override
	{
		fBuffer.assign(size_t(size), 0);
		*outBuffer = fBuffer.data();
		return check();
	}
	int32_t TickReceivedToBuffer(wi_action, int64_t, int32_t, int32_t, int32_t, int32_t) override
	{
		return check();
	}
	int32_t Tick(wi_action, int64_t, const void*, int32_t, int32_t, int32_t, double, int32_t,
		const moMediaRecord&) override
	{
		return check();
	}

	std::atomic<bool> fRemoved{false};
	std::atomic<int32_t> fCalls{0};
	// Static, so the count outlives the sinks, which are freed in every round.
	static std::atomic<int32_t> gLateCalls;

private:
	int32_t check()
	{
		if (fRemoved.load())
			gLateCalls++;
		fCalls++;
		return 0;
	}
	std::vector<uint8_t> fBuffer;  // the delivering thread's only
};
std::atomic<int32_t> GuardedSink::gLateCalls{0};

TEST(wiSession, RemovedSinkIsNeverCalledAfterSetActionReturns)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t index = 0;
	ASSERT_EQ(session->InitializeSession(nullptr, "dev", nullptr, &index), 0);
	wiSinkHolder* holder = session->Holder(0);
	const moMediaRecord format(kMoTypeVideo);
	std::atomic<bool> quit{false};
	std::atomic<int64_t> attempts{0};
	std::thread deliverer([&] {
		while (!quit.load()) {
			{
				// The inner block closes this Delivery before the Tick below, making picture and
				// sound two separate deliveries with a gap where a removal can fall. Sink() is
				// null between rounds.
				wiSinkHolder::Delivery delivery(*holder);
				if (wiTickAction* sink = delivery.Sink()) {
					void* buffer = nullptr;
					sink->PrepareToRecieveTick(wiTickAction::kActionVideo, 1, 64, 1, 1, 0, 0,
						format, &buffer);
					std::memset(buffer, 0x11, 64);
					sink->TickReceivedToBuffer(wiTickAction::kActionVideo, 1, 64, 1, 1, 0);
				}
			}
			holder->Tick(wiTickAction::kActionAudio, 1, nullptr, 0, 0, 100, 0, 0, format);
			// Counts passes whether or not a sink was set, so the test can tell that the thread
			// went on after a removal.
			attempts++;
		}
	});
	// Polls until the condition holds, and gives false after 20 seconds.
	auto wait_for = [](const auto& done) {
		const auto deadline = std::chrono::steady_clock::now() + 20s;
		while (!done()) {
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			std::this_thread::yield();
		}
		return true;
	};
	for (int32_t round = 0; round < 100; round++) {
		auto sink = std::make_unique<GuardedSink>();
		session->SetAction(sink.get(), index, 0);
		// A full pass makes three calls, so a fourth shows that the deliverer came back to this
		// sink and is busy with it when the removal starts.
		ASSERT_TRUE(wait_for([&] { return sink->fCalls.load() > 3; }));
		session->SetAction(nullptr, index, 0);
		// Set after SetAction returns, since calls made before that are still allowed.
		sink->fRemoved = true;
		sink.reset();
		const int64_t seen = attempts.load();
		// The pass under way may have begun before the removal. With seen at 10 this waits for 13,
		// so passes 12 and 13 began after the sink was freed.
		ASSERT_TRUE(wait_for([&] { return attempts.load() > seen + 2; }));
	}
	quit = true;
	deliverer.join();
	EXPECT_EQ(GuardedSink::gLateCalls.load(), 0);
}

// A sink may take itself off from inside its own delivery.
class SelfRemovingSink : public RecordingSink {
public:
	SelfRemovingSink(wiTestSession* session) : fSession(session) {}
	int32_t Tick(wi_action action, int64_t time, const void* data, int32_t size, int32_t count,
		int32_t timescale, double position, int32_t flags, const moMediaRecord& format) override
	{
		// Runs on the delivering thread, inside the holder's Tick. If SetAction waited here for
		// that delivery to end, the thread would wait for itself and the join would never return.
		fSession->SetAction(nullptr, 0, 0);
		return RecordingSink::Tick(action, time, data, size, count, timescale, position, flags,
			format);
	}

private:
	// Not owned; the test's xRef is declared before the sink and so outlives it.
	wiTestSession* fSession;
};

TEST(wiSession, SinkRemovingItselfDuringDeliveryDoesNotWaitForItself)
{
	xRef<wiTestSession> session(new wiTestSession);
	int32_t index = 0;
	ASSERT_EQ(session->InitializeSession(nullptr, "dev", nullptr, &index), 0);
	SelfRemovingSink sink(session.Get());
	session->SetAction(&sink, index, 0);
	const moMediaRecord format(kMoTypeAudio);
	run_on_named_thread("capture", [&] {
		session->Holder(0)->Tick(wiTickAction::kActionAudio, 1, nullptr, 0, 0, 100, 0, 0, format);
		// The first Tick already removed the sink, so this one finds none and the recorded count
		// stays at 1.
		session->Holder(0)->Tick(wiTickAction::kActionAudio, 2, nullptr, 0, 0, 100, 0, 0, format);
	});
	EXPECT_EQ(sink.Calls().size(), 1u);
	EXPECT_FALSE(session->Holder(0)->HasSink());
}

}  // namespace
