/*
 * Compares the text that the trace writer produces, byte for byte, in memory streams, trace files
 * and the log. Cases with a few lines go through capture, which redirects the calling thread's
 * output to a memory stream, while the concurrency test reads the shared log back. The start-up
 * tests prepare files or environment variables, then call Initialize and Startup with a log name
 * of their own. The open log is shared by the whole process, so they return to the test
 * environment's log before they check what they collected.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zBase64.h"
#include "zBootTestEnvironment.h"
#include "zBuffer.h"
#include "zMemoryStream.h"
#include "zString.h"
#include "zTestSync.h"
#include "zThread.h"
#include "zTrace.h"

namespace {

// Takes the length from the buffer, as the bytes need not end in a null.
std::string stream_text(zStream& stream)
{
	zBuffer bytes;
	EXPECT_EQ(stream.ReadAll(&bytes), 0);
	return std::string(reinterpret_cast<const char*>(bytes.Data()), bytes.Length());
}

std::string current_log()
{
	// The marker keeps a missing log apart from an empty one.
	zBuffer log;
	if (zTrace::GetCurrentLog(log) != 0)
		return "<no log>";
	return std::string(reinterpret_cast<const char*>(log.Data()), log.Length());
}

// A file's bytes; reads through a link, and a fifo without blocking.
std::string file_text(const std::string& path)
{
	// With O_NONBLOCK a fifo that has no writer opens at once and read returns 0, so its text is
	// empty.
	const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (descriptor < 0)
		return "<cannot open>";
	std::string text;
	char block[512];
	for (ssize_t got; (got = read(descriptor, block, sizeof(block))) > 0;)
		text.append(block, static_cast<size_t>(got));
	close(descriptor);
	return text;
}

std::string in_folder(const char* name)
{
	return std::string(zTestTraceFolder()) + "/" + name;
}

// What the calling thread (the main thread, thread 1) writes while its
// lines go to a stream.
std::string capture(const std::function<void(zTrace*)>& write)
{
	// Declared outside the block because it must outlive the redirection. The text is read after
	// the redirection has ended.
	zMemoryStream stream(256);
	{
		zTraceToFile redirect(nullptr, &stream);
		write(zTrace::Default());
	}
	return stream_text(stream);
}

struct LineCase {
	const char* name;
	std::function<void(zTrace*)> write;
	std::string expected;
};

TEST(zTrace, LinesCarryThreadPrefixAndIndentation)
{
	// Longer than one line can hold. The cut line keeps 4088 characters after its prefix and gets
	// no newline.
	const std::string longText(5000, 'x');
	// In the expected texts the thread ID fills four columns, followed by a colon and a blank.
	// Each open method trace then adds two blanks.
	const LineCase kCases[] = {
		{"note", [](zTrace* t) { t->TraceNote("abc\n"); }, "   1: abc\n"},
		{"formatted", [](zTrace* t) { t->Trace('test', "%s=%d\n", "n", 42); }, "   1: n=42\n"},
		{"skipped note", [](zTrace* t) { t->TraceNoteIf(false, "abc\n"); t->TraceNoteIf(true, "d\n"); },
			"   1: d\n"},
		{"method trace",
			[](zTrace* t) {
				// Lasts to the end of the lambda, so "-Open" is written after the note, back at
				// the outer indentation.
				Z_TRACE_METHOD("Open");
				t->TraceNote("abc\n");
			},
			"   1: +Open\n   1:   abc\n   1: -Open\n"},
		{"nested method traces",
			[](zTrace* t) {
				// Destructors run in reverse order, so Inner closes before Outer. The file names
				// and line numbers passed here do not show in the output.
				zTraceStack outer("/src/a.cpp", 1, "Outer");
				zTraceStack inner("b.cpp", 2, "Inner");
				t->TraceNote("abc\n");
			},
			"   1: +Outer\n   1:   +Inner\n   1:     abc\n   1:   -Inner\n   1: -Outer\n"},
		{"global options without prefix",
			[](zTrace* t) {
				// Global options reach beyond this case, so the previous ones are put back before
				// the lambda returns.
				const uint32_t previous = zTrace::SetGlobalOptions(0);
				t->TraceNote("abc\n");
				zTrace::SetGlobalOptions(previous);
			},
			"abc\n"},
		{"thread options override global ones",
			[](zTrace* t) {
				const uint32_t previous = zTrace::SetGlobalOptions(0);
				// The thread's options differ from the global ones both times: first prefix
				// against none, then none against prefix. The thread's choice wins in both lines.
				t->SetThreadOptions(zTrace::kOptionThreadPrefix);
				t->TraceNote("abc\n");
				t->SetThreadOptions(0);
				zTrace::SetGlobalOptions(zTrace::kOptionThreadPrefix);
				t->TraceNote("def\n");
				// Not the same as 0, which is a choice of its own and turns the prefix off, as the
				// "def" line shows.
				t->SetThreadOptions(zTrace::kUseGlobalOptions);
				zTrace::SetGlobalOptions(previous);
			},
			"   1: abc\ndef\n"},
		{"long text is cut", [&](zTrace* t) { t->TraceNote("%s", longText.c_str()); },
			"   1: " + std::string(4088, 'x')},
		{"negative indentation writes no blanks",
			[](zTrace* t) {
				// The matching Indent(3) brings the level back for the cases that follow.
				t->Indent(-3);
				t->TraceNote("abc\n");
				t->Indent(3);
			},
			"   1: abc\n"},
	};
	// The expected texts contain the ID 1 literally, so the cases hold on the main thread only.
	ASSERT_EQ(zThread::CurrentThreadID(), 1);
	for (const LineCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(capture(c.write), c.expected);
	}
}

// A worker writes numbered lines; every one must arrive whole, in order.
class LineWriter : public zThreadMain {
public:
	LineWriter(int32_t worker, int32_t lines) : fWorker(worker), fLines(lines) {}
	int32_t Main(int32_t, const char**) override
	{
		fThreadID = zThread::CurrentThreadID();
		zTrace* writer = zTrace::Default();
		// Line lengths vary so that a torn line cannot look whole.
		for (int32_t i = 0; i < fLines; i++)
			writer->TraceNote("worker %d line %d %.*s|\n", fWorker, i, i % 50, kFill);
		return 0;
	}
	int32_t ThreadID() const { return fThreadID; }

	static constexpr const char* kFill = "..................................................";

private:
	int32_t fWorker;
	int32_t fLines;
	int32_t fThreadID = 0;
};

TEST(zTrace, ConcurrentLinesStayWhole)
{
	constexpr int32_t kWorkers = 8;
	constexpr int32_t kLines = 10000;
	// Earlier tests may have written to the log already; only what is added from here on is
	// examined.
	const size_t start = current_log().size();

	// Kept until the end of the test: with flags 0 the threads do not delete them, and the check
	// asks them for their thread IDs.
	std::vector<std::unique_ptr<LineWriter>> bodies;
	std::vector<zThread*> threads;
	for (int32_t w = 0; w < kWorkers; w++) {
		bodies.push_back(std::make_unique<LineWriter>(w, kLines));
		zThread* thread = zThread::Factory("trace writer", bodies.back().get(), 0, 4);
		ASSERT_NE(thread, nullptr);
		threads.push_back(thread);
	}
	// All 80000 lines are written once these waits are over, so the log can be read in one go.
	for (zThread* thread : threads) {
		EXPECT_EQ(thread->WaitForExit(), 0);
		delete thread;
	}

	const std::string log = current_log().substr(start);
	// The line number due next from each worker. Lines of different workers may mix freely, but
	// those of one worker must count 0, 1, 2 and so on.
	std::vector<int32_t> next(kWorkers, 0);
	size_t lineStart = 0;
	int32_t bad = 0;
	while (lineStart < log.size()) {
		const size_t end = log.find('\n', lineStart);
		ASSERT_NE(end, std::string::npos) << "unterminated tail";
		const std::string line = log.substr(lineStart, end - lineStart);
		lineStart = end + 1;

		int id = 0, worker = -1, number = -1, consumed = 0;
		char prefix[7] = {};
		// Compared on its own, because sscanf skips leading blanks and would accept a prefix with
		// the wrong padding.
		line.copy(prefix, 6);
		// The %n is not counted in the result, so 3 means that the whole pattern matched, and
		// consumed then marks where the dots begin. The range check on worker must pass before it
		// is used as an index.
		const bool parsed = std::sscanf(line.c_str(), "%4d: worker %d line %d %n", &id, &worker,
								&number, &consumed) == 3
			&& worker >= 0 && worker < kWorkers;
		char expectedPrefix[8];
		std::snprintf(expectedPrefix, sizeof(expectedPrefix), "%4d: ",
			parsed ? bodies[static_cast<size_t>(worker)]->ThreadID() : -1);
		const std::string fill = parsed ? line.substr(static_cast<size_t>(consumed)) : "";
		// The order of the conditions matters: a negative number already differs from next and so
		// never becomes the length of the dot string.
		if (!parsed || prefix != std::string(expectedPrefix) || number != next[static_cast<size_t>(worker)]
			|| fill != std::string(static_cast<size_t>(number % 50), '.') + "|") {
			// Prints the first four bad lines and only counts the rest.
			if (++bad < 5)
				ADD_FAILURE() << "malformed or out-of-order line: '" << line << "'";
			// next stays where it is, so after one lost line the later lines of that worker count
			// as bad too.
			continue;
		}
		next[static_cast<size_t>(worker)]++;
	}
	EXPECT_EQ(bad, 0);
	// Catches lines missing at a worker's end, which leave no gap for the loop to notice.
	for (int32_t w = 0; w < kWorkers; w++)
		EXPECT_EQ(next[static_cast<size_t>(w)], kLines) << "worker " << w;
}

TEST(zTrace, RedirectionsUndoneOutOfOrderReportIt)
{
	zTrace* writer = zTrace::Default();
	zMemoryStream outer(256), first(256), second(256);
	zStream* previous = writer->set_stream(&outer);
	// Each redirection remembers the stream it replaced: a keeps outer, and b keeps first.
	auto a = std::make_unique<zTraceToFile>(nullptr, &first);
	auto b = std::make_unique<zTraceToFile>(nullptr, &second);
	writer->TraceNote("into second\n");
	a.reset();  // takes away b's stream and gives back outer
	b.reset();  // takes away outer and gives back first
	writer->TraceNote("into first\n");
	// The writer must let go of the local streams before they are destroyed.
	writer->set_stream(previous);

	// Must match the destructor's text letter for letter, spelling included. Each note is written
	// after the remembered stream is back: the one from a lands in outer, the one from b in first.
	const std::string note = "   1: zTraceToFile::~zTraceToFile -- inernal error\n";
	EXPECT_EQ(stream_text(second), "   1: into second\n");
	EXPECT_EQ(stream_text(outer), note);
	EXPECT_EQ(stream_text(first), note + "   1: into first\n");
}

// What already exists under the trace file's name when the redirection tries to open it.
enum class Planted { kNothing, kLink, kHardLink, kFifo, kOtherOwner };

struct RedirectCase {
	const char* name;
	Planted planted;
	bool redirected;
};

// A trace file in /tmp is ours alone: whatever someone planted under its
// name is refused, and the lines stay where they went before.
TEST(zTraceToFile, OpensOnlyItsOwnRegularFile)
{
	const RedirectCase kCases[] = {
		{"absent file is created", Planted::kNothing, true},
		{"link to another file", Planted::kLink, false},
		{"second name of another file", Planted::kHardLink, false},
		{"fifo", Planted::kFifo, false},
		{"file of another user", Planted::kOtherOwner, false},
	};
	const std::string victim = in_folder("victim.txt");
	for (const RedirectCase& c : kCases) {
		SCOPED_TRACE(c.name);
		const std::string name = "redirect.txt";
		const std::string path = in_folder(name.c_str());
		// Removes what the previous case left. For a link this takes away the name and not the
		// file behind it.
		unlink(path.c_str());
		// Creates the file or empties it, so text found in it later can only come from this case.
		FILE* file = std::fopen(victim.c_str(), "w");
		ASSERT_NE(file, nullptr);
		std::fclose(file);
		switch (c.planted) {
		case Planted::kNothing: break;
		case Planted::kLink: ASSERT_EQ(symlink(victim.c_str(), path.c_str()), 0); break;
		case Planted::kHardLink: ASSERT_EQ(link(victim.c_str(), path.c_str()), 0); break;
		case Planted::kFifo: ASSERT_EQ(mkfifo(path.c_str(), 0666), 0); break;
		// The victim file itself is moved to the trace name. This row stands last because a skip
		// ends the whole test, not just the one case.
		case Planted::kOtherOwner:
			ASSERT_EQ(std::rename(victim.c_str(), path.c_str()), 0);
			if (chown(path.c_str(), 65534, 65534) != 0)
				GTEST_SKIP() << "cannot give a file away without privileges";
			break;
		}

		// Two redirections are nested: the stream in capture is the one set before, and it gets
		// the line when the file is refused.
		const std::string fallback = capture([&](zTrace* writer) {
			zTraceToFile redirect(name.c_str(), nullptr);
			writer->TraceNote("secret\n");
		});

		if (c.redirected) {
			EXPECT_EQ(fallback, "");
			struct stat info;
			// lstat looks at the name itself, so a link would not pass on the mode of its target.
			ASSERT_EQ(lstat(path.c_str(), &info), 0);
			EXPECT_EQ(info.st_mode & 0777, 0600u);
			EXPECT_EQ(file_text(path), "   1: secret\n");
		} else {
			EXPECT_EQ(fallback, "   1: secret\n");
			EXPECT_EQ(file_text(path), "");  // through a link: the other file
		}
	}
}

struct StartupCase {
	const char* name;
	int64_t size;  // of the log before start-up; -1 absent, -2 a link to a large file
	// What IsFirstTime answers after start-up: true when the log was absent, but false for one
	// that was emptied.
	bool firstTime;
	int64_t sizeAfter;  // -1: no log opened
};

// Start-up opens the log named before it, emptying one over 256 KiB.
TEST(zTrace, StartupCutsOnlyLogsOverTheLimit)
{
	// The limit is 256 * 1024 = 262144 bytes. A log of that size is kept whole; one byte more and
	// it is emptied, not trimmed.
	const StartupCase kCases[] = {
		{"absent log is created", -1, true, 0},
		{"log at the limit stays", 262144, false, 262144},
		{"log over the limit is emptied", 262145, false, 0},
		{"link is refused and its target left alone", -2, false, -1},
	};
	const std::string name = "startup_log.txt";
	const std::string path = in_folder(name.c_str());
	const std::string target = in_folder("startup_target.txt");
	for (const StartupCase& c : kCases) {
		SCOPED_TRACE(c.name);
		unlink(path.c_str());
		// Over the limit, so a start-up that followed the link would have emptied the target, and
		// its size would show it.
		const std::string filler(300000, 'x');
		if (c.size >= 0 || c.size == -2) {
			const std::string& file = c.size == -2 ? target : path;
			FILE* out = std::fopen(file.c_str(), "w");
			ASSERT_NE(out, nullptr);
			std::fwrite(filler.data(), 1, c.size >= 0 ? static_cast<size_t>(c.size) : filler.size(), out);
			std::fclose(out);
			if (c.size == -2) {
				ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
			}
		}

		zTrace::Initialize(name.c_str());
		zTrace::Startup();
		const bool firstTime = zTrace::IsFirstTime();
		zBuffer log;
		const int32_t result = zTrace::GetCurrentLog(log);
		zString base64;
		// Asked for before and after the note, since the log may still be empty here.
		const int32_t base64Result = zTrace::GetCurrentLogAsBase64(base64);
		if (c.sizeAfter >= 0)
			zTrace::Default()->TraceNote("after start-up\n");
		zString encoded;
		const int32_t encodedResult = zTrace::GetCurrentLogAsBase64(encoded);
		// Precedes the first check: an assertion that leaves the test early must not leave later
		// tests with this log.
		zTrace::Initialize(zTestTraceLogName());
		zTrace::Startup();

		EXPECT_EQ(firstTime, c.firstTime);
		if (c.sizeAfter < 0) {
			EXPECT_EQ(result, -1);
			EXPECT_EQ(encodedResult, -1);
			struct stat info;
			ASSERT_EQ(stat(target.c_str(), &info), 0);
			EXPECT_EQ(info.st_size, static_cast<off_t>(filler.size()));
			continue;
		}
		EXPECT_EQ(result, 0);
		EXPECT_EQ(static_cast<int64_t>(log.Length()), c.sizeAfter);
		// An empty log counts as a failure here, while GetCurrentLog answers 0 with no bytes.
		EXPECT_EQ(base64Result, c.sizeAfter == 0 ? -1 : 0);
		ASSERT_EQ(encodedResult, 0);
		// The first length only makes room; the decoder returns the true one, and the string is
		// cut to it.
		std::string decoded(Base64decode_len(encoded), '\0');
		decoded.resize(Base64decode(decoded.data(), encoded));
		const std::string tail = "   1: after start-up\n";
		// The limit applies at start-up, not while writing: the log of 262144 bytes grows by the
		// 21 of the note to 262165.
		EXPECT_EQ(decoded.size(), static_cast<size_t>(c.sizeAfter) + tail.size());
		// The minimum keeps the start position from wrapping below zero when the text is shorter
		// than the note.
		EXPECT_EQ(decoded.substr(decoded.size() - std::min(decoded.size(), tail.size())), tail);
	}
}

// Sets an environment variable for its lifetime (null: unset), then puts
// back what was there.
class ScopedVariable {
public:
	ScopedVariable(const char* name, const char* value) : fName(name)
	{
		// The old value is copied before setenv or unsetenv runs, as either may invalidate the
		// pointer from getenv.
		const char* before = std::getenv(name);
		fHad = before != nullptr;
		if (fHad)
			fBefore = before;
		if (value != nullptr)
			setenv(name, value, 1);
		else
			unsetenv(name);
	}
	~ScopedVariable()
	{
		if (fHad)
			setenv(fName, fBefore.c_str(), 1);
		else
			unsetenv(fName);
	}

private:
	// Borrowed: the name must live as long as this object.
	const char* fName;
	// Tells a variable that was unset from one that was set but empty.
	bool fHad = false;
	std::string fBefore;
};

// The log is in the user's own state folder, never in a shared one:
// $XDG_STATE_HOME when it is absolute, else ~/.local/state, each made
// when missing; with neither there is no log file, and lines go to
// standard output.
TEST(zTrace, TheLogLivesInTheUsersStateFolder)
{
	const std::string base = in_folder("state");
	const struct {
		const char* name;
		std::string state;  // "-": unset
		std::string home;
		std::string log;  // "": none
	} cases[] = {
		{"state folder", base + "/xdg/deeper", base + "/home1", base + "/xdg/deeper/where_log.txt"},
		{"home without a state folder", "-", base + "/home2", base + "/home2/.local/state/where_log.txt"},
		{"relative state folder", "relative", base + "/home3", base + "/home3/.local/state/where_log.txt"},
		{"neither", "-", "-", ""},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		bool opened = false;
		{
			ScopedVariable state("XDG_STATE_HOME", c.state == "-" ? nullptr : c.state.c_str());
			ScopedVariable home("HOME", c.home == "-" ? nullptr : c.home.c_str());
			zTrace::Initialize("where_log.txt");
			zTrace::Startup();
			zTrace::Default()->TraceNote("here\n");
			zBuffer log;
			opened = zTrace::GetCurrentLog(log) == 0;
		}
		// The block has ended and both variables are back, so this start-up sees the same
		// environment as the first one did.
		zTrace::Initialize(zTestTraceLogName());
		zTrace::Startup();
		EXPECT_EQ(opened, !c.log.empty());
		if (!c.log.empty()) {
			EXPECT_EQ(file_text(c.log), "   1: here\n");
			struct stat info;
			// Cuts the path at its last slash to get the folder that holds the log, which must be
			// open to its owner only.
			ASSERT_EQ(stat(c.log.substr(0, c.log.rfind('/')).c_str(), &info), 0);
			EXPECT_EQ(info.st_mode & 0777, 0700u);
		}
	}
	// Checked once for all rows: none of them, not even the one without a folder, may put the log
	// in the shared /tmp.
	EXPECT_EQ(file_text("/tmp/where_log.txt"), "<cannot open>");
}

}  // namespace
