/*
 * Tests how a movie being written keeps its outputs and streams, through a fake movie and a fake
 * stream that record what the base classes ask of them. The movie logs its prepare, start and stop
 * calls as text and returns results the test has set, so a test compares both the calls and the
 * outputs stored afterwards. The stream reads the movie's outputs twice inside one write and
 * counts a difference. The last test uses that to run writers against an updater thread, and
 * another holds a preparation open to show that writers go on meanwhile.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "moBaseWriteMovie.h"
#include "moErrors.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moStreamBuffer.h"
#include "zErrors.h"
#include "zQuonStrings.h"

namespace {

class TestWriteMovie;

// A write stream whose writes look at the movie's outputs twice, under the
// read lock as a format's writes do, and count what they saw.
class TestStream : public moStream {
public:
	TestStream(const moMediaRecord& format, TestWriteMovie& movie) : fFormat(format), fMovie(movie) {}

	// The using line below keeps the moStream overload that takes a buffer callable here; this
	// override would hide it otherwise.
	int32_t WriteSample(void* data, uint32_t size, int64_t time, uint32_t count, int64_t duration,
		zRecord& extra) override;
	using moStream::WriteSample;
	moMediaRecord* CurrentFormat() override { return &fFormat; }
	moMediaRecord* CreationFormat() override { return &fFormat; }

	std::atomic<int32_t> fWrites{0};
	std::atomic<int32_t> fChangedDuringWrite{0};

private:
	// Private, so a stream cannot be deleted directly or put on the stack; it goes away through
	// Release.
	~TestStream() override = default;

	moMediaRecord fFormat;
	// A plain reference that keeps nothing alive: the movie must outlive every write.
	TestWriteMovie& fMovie;
};

class TestWriteMovie : public moBaseWriteMovie {
public:
	int32_t CreateWriteStream(moMediaRecord& format, moStream** out) override
	{
		// A track record carrying this flag makes the creation fail, which lets a test choose the
		// track that CreateStreams stops at.
		if (format.AsBool("refuse", false))
			return zerr_unavailable;
		*out = new TestStream(format, *this);
		return 0;
	}
	int32_t TrackCount() override { return 0; }
	void GetTrackFormat(int32_t, moMediaRecord*) override {}
	uint32_t FormatID() override { return 'test'; }
	const char* FormatName() override { return "Test"; }
	void SetOption(int32_t) override {}

	int32_t StartOutput(const moOutputAccessor& output, const zRecord*, zRecord&) override
	{
		note("start", output);
		return fStartResult;
	}
	// With fHoldPrepare, a preparation waits like a connect to a silent
	// server until CancelPreparing ends it, and fails.
	int32_t PrepareOutput(const moOutputAccessor& output, const zRecord*, zRecord&) override
	{
		note("prepare", output);
		// The wait gives this lock up while it sleeps, so CancelPreparing and WaitUntilPreparing
		// can take it.
		std::unique_lock<std::mutex> lock(fPrepareLock);
		if (!fHoldPrepare)
			return 0;
		fPreparing = true;
		fPrepareChanged.notify_all();
		// The flag is tested before sleeping, so a cancel that came first is not lost. A cancel
		// ends in zerr_failed and ten seconds without one in zerr_socket_timed_out, so the caller
		// can tell which happened.
		const bool cancelled = fPrepareChanged.wait_for(lock, std::chrono::seconds(10), [this] { return fCancelled; });
		fPreparing = false;
		return cancelled ? zerr_failed : zerr_socket_timed_out;
	}
	void CancelPreparing(const moOutputAccessor& output) override
	{
		std::lock_guard<std::mutex> lock(fPrepareLock);
		// Only a cancel for the network stream ends the held preparation.
		fCancelled = output.OutputType() == kMoOutputNetworkStream;
		fPrepareChanged.notify_all();
	}
	bool WaitUntilPreparing()
	{
		std::unique_lock<std::mutex> lock(fPrepareLock);
		return fPrepareChanged.wait_for(lock, std::chrono::seconds(10), [this] { return fPreparing; });
	}
	int32_t StopOutput(const moOutputAccessor& requested, moOutputAccessor& stored, zRecord&) override
	{
		note("stop", requested);
		// The stored output handed over must be the one of the type asked for.
		EXPECT_EQ(requested.OutputType(), stored.OutputType());
		return fStopResult;
	}

	std::string Calls()
	{
		std::lock_guard<std::mutex> lock(fCallLock);
		std::string calls;
		// The swap empties the log, so a caller sees just the calls made since it last asked.
		calls.swap(fCalls);
		return calls;
	}
	int32_t OutputCount()
	{
		int32_t count = 0;
		zRecord copy;
		moOutputAccessor into(copy);
		// Asks for index 0, 1, 2 and so on until one is refused. The accessor must be bound to a
		// record, since an unbound one is refused at index 0 and would count as no outputs.
		while (get_output_at(count, into) == 0)
			count++;
		return count;
	}

	// Atomic because the test thread sets the results while an update may read them on another
	// thread.
	std::atomic<int32_t> fStartResult{0};
	std::atomic<int32_t> fStopResult{0};
	bool fHoldPrepare = false;  // set before any update

private:
	~TestWriteMovie() override = default;

	void note(const char* what, const moOutputAccessor& output)
	{
		std::lock_guard<std::mutex> lock(fCallLock);
		// Starting type 2 adds "start 2;", the form the expected strings in the tests use.
		fCalls += std::string(what) + " " + std::to_string(output.OutputType()) + ";";
	}

	std::mutex fCallLock;
	std::string fCalls;  // guarded by fCallLock
	std::mutex fPrepareLock;
	std::condition_variable fPrepareChanged;
	bool fPreparing = false;  // guarded by fPrepareLock
	bool fCancelled = false;  // guarded by fPrepareLock
};

int32_t TestStream::WriteSample(void*, uint32_t, int64_t, uint32_t, int64_t, zRecord&)
{
	// Both looks at the outputs fall between this call and EndStreamWrite, the span in which no
	// update may change them.
	fMovie.BeginStreamWrite();
	// The first look uses IsWritingType and the second IsOutputActive, so the two queries must
	// also agree with each other for the write to count as unchanged.
	const bool before = fMovie.IsWritingType(kMoOutputNetworkStream);
	const int32_t outputs = fMovie.OutputCount();
	if (before != fMovie.IsOutputActive(kMoOutputNetworkStream) || outputs != fMovie.OutputCount())
		fChangedDuringWrite++;
	fWrites++;
	fMovie.EndStreamWrite();
	return 0;
}

// Takes over the reference that came with new and releases it at the end of the scope, even when
// an ASSERT returns early. It must not be copied, as each copy would release the same reference,
// nor be given null.
template <typename T>
struct Hold {
	explicit Hold(T* object) : p(object) {}
	~Hold() { p->Release(); }
	T* operator->() const { return p; }
	T* p;
};

zRecord output_record(int32_t type, bool enabled, const char* url)
{
	zRecord record;
	// The accessor writes straight into the record, so the record can be returned once the setters
	// have run.
	moOutputAccessor output(record);
	output.SetOutputType(type);
	output.SetOutputEnabled(enabled);
	output.SetURL(url);
	return record;
}

// One UpdateOutput call with what it should lead to. startResult and stopResult are what the fake
// movie answers if asked; result is what UpdateOutput itself must return. The rows build on each
// other: a second add of type 2 still leaves one output, a failed start stores nothing, and a
// failed stop still removes the output.
struct UpdateCase {
	const char* name;
	int32_t type;
	bool enabled;
	mo_output_update kind;
	int32_t startResult;
	int32_t stopResult;
	int32_t result;
	// The calls of this row alone, in order; empty when the update must not reach the output at
	// all.
	const char* calls;
	int32_t outputs;  // stored afterwards
	bool active;      // IsOutputActive(type) afterwards
};

// Run in order on one movie.
const UpdateCase kUpdates[] = {
	{"add a stream", 2, true, kMoOutputAdd, 0, 0, 0, "prepare 2;start 2;", 1, true},
	{"add it again: replaced", 2, true, kMoOutputAdd, 0, 0, 0, "prepare 2;start 2;", 1, true},
	{"add a file that fails to start", 1, true, kMoOutputAdd, zerr_unavailable, 0, zerr_unavailable,
		"prepare 1;start 1;", 1, false},
	{"disable the stream", 2, false, kMoOutputEnable, 0, 0, 0, "", 1, false},
	{"enable a missing file", 1, true, kMoOutputEnable, 0, 0, moerr_no_output_of_type, "", 1, false},
	{"unknown kind", 2, true, mo_output_update(9), 0, 0, moerr_unknown_output_update, "", 1, false},
	{"remove the stream, stop fails", 2, true, kMoOutputRemove, 0, zerr_failed, zerr_failed, "stop 2;",
		0, false},
	{"remove it again", 2, true, kMoOutputRemove, 0, 0, moerr_no_output_of_type, "", 0, false},
	{"add a file", 1, true, kMoOutputAdd, 0, 0, 0, "prepare 1;start 1;", 1, true},
};

TEST(moBaseWriteMovie, OutputUpdatesKeepOneOutputPerType)
{
	Hold<TestWriteMovie> movie(new TestWriteMovie);
	int32_t round = 0;
	for (const UpdateCase& c : kUpdates) {
		SCOPED_TRACE(c.name);
		movie->fStartResult = c.startResult;
		movie->fStopResult = c.stopResult;
		// The URL carries the row number, so the check after the loop can tell that the stored
		// file came from the ninth row and not from an earlier one.
		const std::string url = "rtsp://host/" + std::to_string(++round);
		zRecord record = output_record(c.type, c.enabled, url.c_str());
		zRecord result;
		EXPECT_EQ(movie->UpdateOutput(moOutputAccessor(record), nullptr, result, c.kind), c.result);
		EXPECT_EQ(movie->Calls(), c.calls);
		EXPECT_EQ(movie->OutputCount(), c.outputs);
		EXPECT_EQ(movie->IsOutputActive(c.type), c.active);
	}
	// The file added last is stored whole, tagged as an output.
	zRecord copy;
	moOutputAccessor stored(copy);
	// A fatal check, because the lines after it read the record this call fills.
	ASSERT_EQ(movie->get_output_at(0, stored), 0);
	EXPECT_STREQ(stored.URL(), "rtsp://host/9");
	EXPECT_STREQ(copy.AsCString(kVarXMLTag, nullptr), "output");
	EXPECT_EQ(movie->get_output_at(1, stored), moerr_no_output_at_index);
	EXPECT_EQ(movie->get_output_at(-1, stored), moerr_no_output_at_index);
	// Bound to no record, so there is nowhere to copy the output to, even though index 0 exists.
	moOutputAccessor unbound;
	EXPECT_EQ(movie->get_output_at(0, unbound), zerr_bad_argument);
}

// A server that never answers: the writers go on while the output is being
// prepared, and removing the output ends the preparation.
TEST(moBaseWriteMovie, PreparingAnOutputHoldsNoLockAndRemoveCancelsIt)
{
	Hold<TestWriteMovie> movie(new TestWriteMovie);
	movie->fHoldPrepare = true;
	zRecord stream = output_record(2, true, "rtsp://host/live");
	// The add blocks inside PrepareOutput, so it needs a thread of its own; the test thread has to
	// stay free to write and to remove.
	auto adding = std::async(std::launch::async, [&] {
		zRecord result;
		return movie->UpdateOutput(moOutputAccessor(stream), nullptr, result, kMoOutputAdd);
	});
	// Without this wait the removal could run before the preparation had begun.
	ASSERT_TRUE(movie->WaitUntilPreparing());
	moMediaRecord format(kMoTypeVideo);
	Hold<TestStream> writer(new TestStream(format, *movie.p));
	auto writing = std::async(std::launch::async, [&] {
		zRecord extra;
		return writer->WriteSample(nullptr, 0, 0, 1, 1, extra);
	});
	// Five seconds is less than the ten the preparation may last, so a write blocked behind the
	// preparation fails here instead of passing late.
	EXPECT_EQ(writing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
	// The output is not visible as active until its preparation has succeeded.
	EXPECT_FALSE(movie->IsOutputActive(kMoOutputNetworkStream));

	zRecord result;
	// Nothing is stored yet, so the removal reports no such output, but it still has to cancel the
	// preparation.
	EXPECT_EQ(movie->UpdateOutput(moOutputAccessor(stream), nullptr, result, kMoOutputRemove), moerr_no_output_of_type);
	// zerr_failed proves the cancel ended the wait; running out of time would give
	// zerr_socket_timed_out.
	EXPECT_EQ(adding.get(), zerr_failed);
	// An output whose preparation failed is neither started nor stopped.
	EXPECT_EQ(movie->Calls(), "prepare 2;");
	EXPECT_EQ(movie->OutputCount(), 0);
}

TEST(moBaseWriteMovie, BeginWritingStartsEnabledOutputsAndKeepsTheDestination)
{
	for (bool failFirst : {false, true}) {
		SCOPED_TRACE(failFirst);
		Hold<TestWriteMovie> movie(new TestWriteMovie);
		zRecord destination;
		destination.AddChild(new zRecord(output_record(1, true, "a.mov")));
		destination.AddChild(new zRecord(output_record(2, false, "rtsp://b/")));
		destination.AddChild(new zRecord(output_record(4, true, "c")));
		destination.AddChild(new zRecord(output_record(5, true, "d")));
		// A failing start stops the walk at the first enabled output.
		movie->fStartResult = failFirst ? zerr_failed : 0;
		zRecord result;
		EXPECT_EQ(movie->BeginWritingFromDestination(destination, nullptr, result),
			failFirst ? zerr_failed : 0);
		// No "prepare" appears, since this path starts the outputs directly. Type 2 is disabled
		// and so is skipped.
		EXPECT_EQ(movie->Calls(), failFirst ? "start 1;" : "start 1;start 4;start 5;");
		EXPECT_EQ(movie->OutputCount(), 4);  // copied even after a failure
		// True in the failing round too: here the activity follows the stored enabled flag and not
		// the result of the start. A failed add through UpdateOutput, in contrast, stores nothing.
		EXPECT_TRUE(movie->IsOutputActive(1));
		EXPECT_FALSE(movie->IsOutputActive(2));
	}
}

TEST(moBaseWriteMovie, CreateStreamsMakesOneStreamPerEnabledTrack)
{
	// A negative value for enabled leaves the flag out of the record, which is a different case
	// from storing false.
	auto track = [](uint32_t type, int enabled, bool refuse) {
		auto* record = new zRecord;
		record->SetInt32(kMoType, int32_t(type));
		if (enabled >= 0)
			record->SetBool(kMoEnabled, enabled != 0);
		if (refuse)
			record->SetBool("refuse", true);
		return record;
	};
	Hold<TestWriteMovie> movie(new TestWriteMovie);
	zRecord tracks;
	tracks.AddChild(track(kMoTypeVideo, 1, false));
	tracks.AddChild(track(kMoTypeAudio, -1, false));  // no 'mena': skipped
	// It would also refuse, so CreateStreams can return 0 only if this track is not tried.
	tracks.AddChild(track('text', 0, true));           // disabled: never made
	tracks.AddChild(track(kMoTypeAudio, 1, false));
	ASSERT_EQ(movie->CreateStreams(tracks), 0);

	moStream* stream = nullptr;
	ASSERT_EQ(movie->GetWriteStreamForType(kMoTypeAudio, &stream), 0);
	EXPECT_EQ(stream->CreationFormat()->AsInt32(kMoType, 0), int32_t(kMoTypeAudio));
	// GetWriteStreamForType hands out a reference of its own, which the caller has to release.
	stream->Release();
	EXPECT_EQ(movie->GetWriteStreamForType('text', &stream), moerr_no_write_stream);
	// The failed lookup must also clear the pointer, which still held the stream released above.
	EXPECT_EQ(stream, nullptr);
	EXPECT_EQ(movie->GetWriteStreamForType(kMoTypeVideo, nullptr), zerr_bad_argument);

	Hold<TestWriteMovie> refused(new TestWriteMovie);
	zRecord more;
	more.AddChild(track(kMoTypeVideo, 1, false));
	// The second of three tracks refuses: the error comes back, the video stream made before it
	// stays, and the text track after it is not reached.
	more.AddChild(track(kMoTypeAudio, 1, true));
	more.AddChild(track('text', 1, false));
	EXPECT_EQ(refused->CreateStreams(more), zerr_unavailable);
	EXPECT_EQ(refused->GetWriteStreamForType(kMoTypeVideo, &stream), 0);  // kept
	stream->Release();
	EXPECT_EQ(refused->GetWriteStreamForType('text', &stream), moerr_no_write_stream);

	Hold<TestWriteMovie> base(new TestWriteMovie);
	// The qualified name calls the base version itself, past the override in moBaseWriteMovie.
	EXPECT_EQ(base->moMovie::CreateStreams(tracks), zerr_not_implemented);
	EXPECT_EQ(base->moMovie::FinishWriting(), zerr_not_implemented);
}

TEST(moStream, OutputIDsAndBaseAnswers)
{
	moMediaRecord format(kMoTypeVideo);
	Hold<TestWriteMovie> movie(new TestWriteMovie);
	Hold<TestStream> stream(new TestStream(format, *movie.p));
	stream->SetOutputUniqueID(kMoOutputDiskFile, 11);
	stream->SetOutputUniqueID(kMoOutputNetworkStream, 22);
	stream->SetOutputUniqueID(3, 33);
	EXPECT_EQ(stream->GetOutputUniqueID(kMoOutputDiskFile), 11);
	EXPECT_EQ(stream->GetOutputUniqueID(kMoOutputNetworkStream), 22);
	// Type 3 has no slot: setting 33 is ignored and reading gives 0.
	EXPECT_EQ(stream->GetOutputUniqueID(3), 0);
	int32_t count = 0;
	bool flag = false;
	EXPECT_EQ(stream->GetInFlightWriteBufferCount(&count, &flag), 0);
	EXPECT_EQ(count, 1);
	EXPECT_TRUE(flag);
	// Both out pointers are optional.
	EXPECT_EQ(stream->GetInFlightWriteBufferCount(nullptr, nullptr), 0);
	EXPECT_EQ(stream->SetFormat(format), zerr_not_implemented);

	// A buffered write goes through the raw write and releases the buffer.
	moStreamBufferGroup group;
	// A single buffer and no growing, so the last GetBuffer of this test can succeed only if the
	// write gave the buffer back.
	ASSERT_EQ(group.CreateBuffers(1, 64, false), 0);
	moStreamBuffer* buffer = nullptr;
	ASSERT_EQ(group.GetBuffer(&buffer, false), 0);
	// The write drops this reference. It has to be taken first, or the count would not come down
	// to exactly zero and the buffer would stay out of the pool.
	buffer->AddWritingRef();
	zRecord extra;
	EXPECT_EQ(stream->WriteSample(*buffer, 0, extra), 0);
	EXPECT_EQ(stream->fWrites, 1);
	EXPECT_EQ(group.GetBuffer(&buffer, false), 0);  // back in the pool
}

TEST(moBaseWriteMovie, StreamWritesNeverSeeOutputsChange)
{
	constexpr int32_t kWrites = 4000;
	Hold<TestWriteMovie> movie(new TestWriteMovie);
	zRecord tracks;
	for (uint32_t type : {kMoTypeVideo, kMoTypeAudio}) {
		auto* track = new zRecord;
		track->SetInt32(kMoType, int32_t(type));
		track->SetBool(kMoEnabled, true);
		tracks.AddChild(track);
	}
	ASSERT_EQ(movie->CreateStreams(tracks), 0);
	moStreamBufferGroup group;
	ASSERT_EQ(group.CreateBuffers(8, 64, false), 0);

	std::atomic<bool> writing{true};
	// The results are ignored, as only the changes matter: each round adds the stream, disables
	// it, removes it and then begins writing to a file, so the active state keeps flipping under
	// the writers.
	std::thread updater([&] {
		zRecord result;
		zRecord stream = output_record(2, true, "rtsp://host/live");
		zRecord off = output_record(2, false, "rtsp://host/live");
		zRecord destination;
		destination.AddChild(new zRecord(output_record(1, true, "file.mov")));
		while (writing) {
			movie->UpdateOutput(moOutputAccessor(stream), nullptr, result, kMoOutputAdd);
			movie->UpdateOutput(moOutputAccessor(off), nullptr, result, kMoOutputEnable);
			movie->UpdateOutput(moOutputAccessor(stream), nullptr, result, kMoOutputRemove);
			movie->BeginWritingFromDestination(destination, nullptr, result);
		}
	});
	std::vector<std::thread> writers;
	std::atomic<int32_t> failures{0};
	for (uint32_t type : {kMoTypeVideo, kMoTypeAudio}) {
		// The type is captured by value because the loop variable changes while the thread runs;
		// the rest is shared by reference and outlives the joins.
		writers.emplace_back([&, type] {
			moStream* stream = nullptr;
			if (movie->GetWriteStreamForType(type, &stream) < 0) {
				failures++;
				return;
			}
			zRecord extra;
			for (int32_t i = 0; i < kWrites; i++) {
				moStreamBuffer* buffer = nullptr;
				// Growing is allowed, so using up the eight buffers is not a failure.
				if (group.GetBuffer(&buffer, true) < 0) {
					failures++;
					continue;
				}
				buffer->AddWritingRef();
				stream->WriteSample(*buffer, i, extra);
			}
			stream->Release();
		});
	}
	for (std::thread& writer : writers)
		writer.join();
	// Cleared only after the writers are joined, so updates go on for as long as there are writes.
	writing = false;
	updater.join();
	EXPECT_EQ(failures, 0);

	for (uint32_t type : {kMoTypeVideo, kMoTypeAudio}) {
		moStream* stream = nullptr;
		ASSERT_EQ(movie->GetWriteStreamForType(type, &stream), 0);
		// The cast holds because CreateWriteStream makes no other kind of stream.
		auto* test = static_cast<TestStream*>(stream);
		// One writer per stream, so each must count exactly 4000 writes.
		EXPECT_EQ(test->fWrites, kWrites);
		EXPECT_EQ(test->fChangedDuringWrite, 0);
		stream->Release();
	}
}

}  // namespace
