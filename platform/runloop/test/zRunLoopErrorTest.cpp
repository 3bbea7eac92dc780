/*
 * Makes run loop calls that must be refused and checks the error code of each and what became of
 * the caller's ID. A table of lambdas holds the calls, and one loop runs them in order on the
 * fixture's loop. The rows share one pipe, one registered source, one timer and one file, so a
 * call accepted by mistake could disturb later rows. At the end the shared source and the pipe's
 * free end are used once more.
 */
#include "RunLoopFixture.h"

class zRunLoopErrors : public RunLoopTest {};

TEST_F(zRunLoopErrors, RefusesBadCallsAndLeavesNothingBehind)
{
	Pipe& pipe = MakePipe();
	const zRunLoopID source = AddSource(pipe.readFd, zRunLoop::kReadable, [](zRunLoopID, uint32_t) {});
	// Due in 60 s, so it stays armed while the rows run. The rows also count on timer + 100 being
	// an ID nobody holds.
	const zRunLoopID timer = AddTimer(60'000'000, 0, [](zRunLoopID) {});
	char fileName[] = "/tmp/runloop-test-XXXXXX";
	const int file = mkostemp(fileName, O_CLOEXEC);
	ASSERT_GE(file, 0);
	// The name goes at once, so an early exit leaves nothing in /tmp; the open descriptor keeps
	// the file usable until close.
	unlink(fileName);

	auto noSource = [](zRunLoopID, uint32_t) {};
	auto noTimer = [](zRunLoopID) {};
	struct Case {
		const char* name;
		std::function<int32_t(zRunLoop* loop, zRunLoopID* outID)> call;
		int32_t result;
		bool clearsID = false;  // an add refused with an ID to write
	};
	const Case kCases[] = {
		{ "source on no descriptor", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddSource(-1, zRunLoop::kReadable, noSource, id); }, zerr_bad_argument, true },
		{ "source on a closed descriptor", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddSource(1000, zRunLoop::kReadable, noSource, id); }, zerr_bad_argument, true },
		{ "source on a regular file", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddSource(file, zRunLoop::kReadable, noSource, id); }, zerr_bad_argument, true },
		{ "same descriptor twice", [&](zRunLoop* l, zRunLoopID* id) {
			// Asks for other events than the source above did: the descriptor alone makes it a
			// duplicate.
			return l->AddSource(pipe.readFd, zRunLoop::kWritable, noSource, id); }, zerr_bad_argument, true },
		{ "unknown readiness", [&](zRunLoop* l, zRunLoopID* id) {
			// kError is something a callback is told, not something a source may ask for.
			return l->AddSource(pipe.writeFd, zRunLoop::kError, noSource, id); }, zerr_bad_argument, true },
		{ "source without callback", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddSource(pipe.writeFd, zRunLoop::kWritable, nullptr, id); }, zerr_bad_argument, true },
		{ "source without ID", [&](zRunLoop* l, zRunLoopID*) {
			return l->AddSource(pipe.writeFd, zRunLoop::kWritable, noSource, nullptr); }, zerr_bad_argument },
		{ "negative delay", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddTimer(-1, 0, noTimer, id); }, zerr_bad_argument, true },
		{ "negative interval", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddTimer(0, -1, noTimer, id); }, zerr_bad_argument, true },
		{ "timer without callback", [&](zRunLoop* l, zRunLoopID* id) {
			return l->AddTimer(0, 0, nullptr, id); }, zerr_bad_argument, true },
		{ "timer without ID", [&](zRunLoop* l, zRunLoopID*) {
			return l->AddTimer(0, 0, noTimer, nullptr); }, zerr_bad_argument },
		{ "remove ID 0", [&](zRunLoop* l, zRunLoopID*) { return l->Remove(0); }, zerr_not_found },
		{ "remove unknown ID", [&](zRunLoop* l, zRunLoopID*) { return l->Remove(timer + 100); }, zerr_not_found },
		{ "rearm unknown ID", [&](zRunLoop* l, zRunLoopID*) {
			return l->RearmTimer(timer + 100, 0); }, zerr_not_found },
		{ "rearm a source", [&](zRunLoop* l, zRunLoopID*) { return l->RearmTimer(source, 0); }, zerr_bad_argument },
		{ "rearm with negative delay", [&](zRunLoop* l, zRunLoopID*) {
			return l->RearmTimer(timer, -5); }, zerr_bad_argument },
		{ "disarm a source", [&](zRunLoop* l, zRunLoopID*) { return l->DisarmTimer(source); }, zerr_bad_argument },
		{ "disarm unknown ID", [&](zRunLoop* l, zRunLoopID*) {
			return l->DisarmTimer(timer + 100); }, zerr_not_found },
		{ "events of a timer", [&](zRunLoop* l, zRunLoopID*) {
			return l->SetSourceEvents(timer, zRunLoop::kReadable); }, zerr_bad_argument },
		{ "unknown events", [&](zRunLoop* l, zRunLoopID*) {
			return l->SetSourceEvents(source, 8); }, zerr_bad_argument },
		{ "events of unknown ID", [&](zRunLoop* l, zRunLoopID*) {
			// 0 is a legal set of events, so only the ID can be the cause of the refusal.
			return l->SetSourceEvents(timer + 100, 0); }, zerr_not_found },
	};
	for (const Case& c : kCases) {
		SCOPED_TRACE(c.name);
		// A marker no refusal produces: a refused add must overwrite it with 0, while the other
		// calls, and the adds given a null ID pointer, must leave it.
		zRunLoopID id = 12345;
		EXPECT_EQ(c.call(fLoop, &id), c.result);
		EXPECT_EQ(id, c.clearsID ? 0u : 12345u);
	}

	// The entries made before are unharmed: the source still reports.
	bool reported = false;
	EXPECT_EQ(fLoop->SetSourceEvents(source, zRunLoop::kReadable), 0);
	// Rows above were refused this same descriptor. Adding it now works only if none of them left
	// a registration behind, and the empty pipe is writable at once.
	zRunLoopID probe = AddSource(pipe.writeFd, zRunLoop::kWritable, [&](zRunLoopID, uint32_t) { reported = true; });
	EXPECT_NE(probe, 0u);
	EXPECT_TRUE(PumpUntil([&] { return reported; }));
	close(file);
}
