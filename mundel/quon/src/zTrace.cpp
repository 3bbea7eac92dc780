#include "zTrace.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <sys/stat.h>

#include "zBase64.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zString.h"
#include "zTraceFile.h"

namespace {

constexpr char kDefaultBaseName[] = "tolv_trace_log.txt";
constexpr mode_t kFolderMode = 0700;

// Set by the main thread while it boots, before other threads exist.
const char* gBaseName = kDefaultBaseName;
int32_t gWriterSlot = -1;          // the class slot of the writers, kept across restarts
bool gFirstTime = false;
std::atomic<uint32_t> gGlobalOptions{zTrace::kOptionThreadPrefix};
std::atomic<bool> gReportOnShutdown{true};

// Guarded by the trace lock.
zTraceFile* gLog = nullptr;

// Made on first use and never freed, so that a thread still tracing while
// the main thread shuts down, or a program that never boots, finds a lock.
zCritical* trace_lock()
{
	static zCritical* const lock = zCritical::Factory(1);
	return lock;
}

// Writers of threads for which no class slot is available (before the
// foundation starts, or with every slot taken); freed when the thread ends.
thread_local std::unique_ptr<zTrace> tSpareWriter;

// The path of a trace file in the user's own state folder:
// $XDG_STATE_HOME when it is an absolute path, else ~/.local/state, made
// when missing. False (no file) when neither can be had. A shared folder
// such as /tmp would let another user plant the name first.
bool state_path(const char* name, zString* out)
{
	const char* state = std::getenv("XDG_STATE_HOME");
	const char* home = std::getenv("HOME");
	std::string folder;
	if (state != nullptr && state[0] == '/')
		folder = state;
	else if (home != nullptr && home[0] == '/')
		folder = std::string(home) + "/.local/state";
	else
		return false;
	// Each missing level, as mkdir -p would; an existing one is kept.
	for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
		const std::string level = folder.substr(0, slash);
		if (mkdir(level.c_str(), kFolderMode) != 0 && errno != EEXIST)
			return false;
		if (slash == std::string::npos)
			break;
	}
	out->sprintf("%s/%s", folder.c_str(), name);
	return true;
}

}  // namespace

void zTrace::Initialize(const char* baseName)
{
	gBaseName = baseName != nullptr ? baseName : kDefaultBaseName;
}

zTrace::zTrace()
{
	// "%4d" of a longer ID would not fit the prefix: its first four digits do.
	char id[5];
	std::snprintf(id, sizeof(id), "%4d", zThread::CurrentThreadID());
	std::memcpy(fLine, id, 4);
	fLine[4] = ':';
	fLine[5] = ' ';
	fLine[kPrefixBytes] = 0;
}

zTrace* zTrace::Default()
{
	if (zThreadTLS* stored = zThread::TLS_GetClass(gWriterSlot))
		return static_cast<zTrace*>(stored);
	if (gWriterSlot >= 0) {
		auto* writer = new zTrace;
		if (zThread::TLS_SetClass(gWriterSlot, writer) == 0)
			return writer;
	}
	if (tSpareWriter == nullptr)
		tSpareWriter.reset(new zTrace);
	return tSpareWriter.get();
}

void zTrace::Trace(uint32_t, const char* format, ...)
{
	va_list args;
	va_start(args, format);
	write_line(format, args);
	va_end(args);
}

void zTrace::TraceNote(const char* format, ...)
{
	va_list args;
	va_start(args, format);
	write_line(format, args);
	va_end(args);
}

void zTrace::TraceNoteIf(bool condition, const char* format, ...)
{
	if (!condition)
		return;
	va_list args;
	va_start(args, format);
	write_line(format, args);
	va_end(args);
}

void zTrace::write_line(const char* format, va_list args)
{
	if (format == nullptr)
		return;
	// Formatting happens in this thread's own buffer, outside the lock.
	const int32_t blanks = 2 * std::clamp(fIndent, 0, kMaxIndent);
	char* text = fLine + kPrefixBytes;
	std::memset(text, ' ', static_cast<size_t>(blanks));
	text += blanks;
	const size_t room = static_cast<size_t>(kTextBytes - blanks);
	if (std::vsnprintf(text, room, format, args) < 0)
		text[0] = 0;

	zCriticalLocker hold(trace_lock());
	uint32_t options = fThreadOptions;
	if (options == kUseGlobalOptions)
		options = gGlobalOptions.load(std::memory_order_relaxed);
	const char* line = (options & kOptionThreadPrefix) ? fLine : fLine + kPrefixBytes;
	emit_locked(line, static_cast<int32_t>(std::strlen(line)));
}

void zTrace::emit_locked(const char* text, int32_t length)
{
	zStream* out = fStream != nullptr ? fStream : gLog;
	if (out != nullptr) {
		out->Write(text, length, nullptr);
		out->Flush();
		return;
	}
	std::fwrite(text, 1, static_cast<size_t>(length), stdout);
	std::fflush(stdout);
}

int32_t zTrace::Indent(int32_t delta)
{
	fIndent += delta;
	return delta;
}

uint32_t zTrace::SetGlobalOptions(uint32_t options)
{
	return gGlobalOptions.exchange(options);
}

uint32_t zTrace::SetThreadOptions(uint32_t options)
{
	const uint32_t previous = fThreadOptions;
	fThreadOptions = options;
	return previous;
}

zStream* zTrace::set_stream(zStream* stream)
{
	// Under the lock: the stream may be shared with other threads' writers.
	zCriticalLocker hold(trace_lock());
	zStream* previous = fStream;
	fStream = stream;
	return previous;
}

void zTrace::SetReportOnShutdown(bool report)
{
	gReportOnShutdown = report;
}

bool zTrace::IsFirstTime()
{
	return gFirstTime;
}

int32_t zTrace::GetCurrentLog(zBuffer& outLog)
{
	outLog.MakeEmpty();
	zCriticalLocker hold(trace_lock());
	if (gLog == nullptr)
		return zerr_failed;
	return gLog->ReadAll(&outLog);
}

int32_t zTrace::GetCurrentLogAsBase64(zString& outText)
{
	outText = "";
	zBuffer log;
	if (int32_t err = GetCurrentLog(log); err != 0)
		return err;
	if (log.Length() == 0)
		return zerr_failed;
	const size_t encoded = Base64encode_len(log.Length());
	if (encoded > INT32_MAX)
		return zerr_no_memory;
	char* text = outText.Preallocate(static_cast<int32_t>(encoded - 1));
	Base64encode(text, log.Data(), log.Length());
	return 0;
}

void zTrace::Startup()
{
	trace_lock();
	if (gWriterSlot < 0)
		gWriterSlot = zThread::TLS_ReserveClassSlot();

	zString path;
	zTraceFile* log = nullptr;
	bool created = false;
	struct stat info;
	if (!state_path(gBaseName, &path)) {
		gFirstTime = false;
	} else if (zTraceFile::Create(path, &log, &created) == 0) {
		gFirstTime = created;
		int64_t size = 0;
		if (log->StreamSize(&size) == 0 && size > kLogCutBytes)
			log->Truncate();
	} else {
		gFirstTime = lstat(path, &info) != 0;
	}

	gGlobalOptions = kOptionThreadPrefix;
	gReportOnShutdown = true;
	zCriticalLocker hold(trace_lock());
	delete gLog;
	gLog = log;
}

void zTrace::Shutdown()
{
	if (gReportOnShutdown)
		Default()->TraceNote("------\n\n");
	zCriticalLocker hold(trace_lock());
	delete gLog;
	gLog = nullptr;
}

zTraceStack::zTraceStack(const char* sourceFile, int32_t line, const char* method)
	: fSourceFile(sourceFile), fLine(line), fMethod(method != nullptr ? method : "")
{
	if (fSourceFile != nullptr) {
		if (const char* slash = std::strrchr(fSourceFile, '/'))
			fSourceFile = slash + 1;
	}
	zTrace* writer = zTrace::Default();
	writer->Trace(zTrace::kKindMethod, "+%s\n", fMethod);
	writer->Indent(1);
}

zTraceStack::~zTraceStack()
{
	zTrace* writer = zTrace::Default();
	writer->Indent(-1);
	writer->Trace(zTrace::kKindMethod, "-%s\n", fMethod);
}

zTraceToFile::zTraceToFile(const char* fileName, zStream* stream)
{
	if (stream == nullptr) {
		zString path;
		zTraceFile* file = nullptr;
		bool created = false;
		if (fileName == nullptr || !state_path(fileName, &path) || zTraceFile::Create(path, &file, &created) != 0)
			return;
		stream = file;
		fOwned = true;
	}
	fStream = stream;
	fPrevious = zTrace::Default()->set_stream(stream);
}

zTraceToFile::~zTraceToFile()
{
	if (fStream == nullptr)
		return;
	zTrace* writer = zTrace::Default();
	zStream* taken = writer->set_stream(fPrevious);
	if (taken != fStream)
		writer->TraceNote("zTraceToFile::~zTraceToFile -- inernal error\n");
	if (fOwned)
		delete fStream;
}
