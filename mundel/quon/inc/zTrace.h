#pragma once
#include <cstdarg>
#include <cstdint>

#include "zThread.h"

class zBuffer;
class zStream;
class zString;

// The system's diagnostic log: every thread appends lines through its own
// writer (Default). A line is the thread's ID as "%4d: ", two blanks per
// indent level, then the formatted text; it is written whole and flushed
// under one process-wide lock, to the thread's own stream when one is set,
// else to the log file <state folder>/<name>, else to standard output. The
// state folder is the user's own: $XDG_STATE_HOME, else ~/.local/state.
//
// The log file is opened at start-up (by the foundation module) without
// following a link and refused unless it is a regular file of the user;
// a file over 262,144 bytes is emptied then, a smaller one appended to.
//
// A writer belongs to its thread: call its methods only there. The static
// calls are safe from any thread, except Initialize, SetGlobalOptions and
// Startup/Shutdown, which belong to the main thread while it boots.
class zTrace : public zThreadTLS {
public:
	static constexpr uint32_t kOptionThreadPrefix = 1;  // lines start with the thread ID
	static constexpr uint32_t kUseGlobalOptions = 0xFFFF;
	static constexpr uint32_t kKindMethod = 'meth';
	static constexpr uint32_t kLogCutBytes = 0x40000;  // a larger log is emptied at start-up

	// Names the log file inside the state folder ("tolv_trace_log.txt"
	// unless told); a file there with a second (hard) link is refused;
	// before the foundation module starts. The text is kept, not copied.
	static void Initialize(const char* baseName);

	static zTrace* Default();  // the calling thread's writer

	// Writes one line; the kind says what it is about and is not written.
	// Formats carry their own line ends. Text beyond the line buffer is cut.
	void Trace(uint32_t kind, const char* format, ...) __attribute__((format(printf, 3, 4)));
	void TraceNote(const char* format, ...) __attribute__((format(printf, 2, 3)));
	void TraceNoteIf(bool condition, const char* format, ...)
		__attribute__((format(printf, 3, 4)));

	int32_t Indent(int32_t delta);  // returns delta

	// Options apply to the lines of every thread whose own options are
	// kUseGlobalOptions. Both return the options they replace.
	static uint32_t SetGlobalOptions(uint32_t options);
	uint32_t SetThreadOptions(uint32_t options);

	// This thread's lines go to the stream (not owned) instead of the log
	// until it is set back; null returns to the log. Returns the previous.
	zStream* set_stream(zStream* stream);

	static void SetReportOnShutdown(bool report);
	static bool IsFirstTime();  // no log file existed at start-up

	// The whole log file: 0, or -1 when there is no log file, or the
	// error of reading it.
	static int32_t GetCurrentLog(zBuffer& outLog);
	// The whole log in standard Base64: 0, or -1 when there is no log or
	// it is empty, or the error of reading it.
	static int32_t GetCurrentLogAsBase64(zString& outText);

	static void Startup();
	// Closes the log; later lines go to standard output.
	static void Shutdown();

	~zTrace() override = default;

private:
	static constexpr int32_t kLineBytes = 4100;
	static constexpr int32_t kPrefixBytes = 6;
	static constexpr int32_t kTextBytes = 4089;  // text at level 0, its NUL included
	static constexpr int32_t kMaxIndent = 2044;

	zTrace();
	void write_line(const char* format, va_list args) __attribute__((format(printf, 2, 0)));
	void emit_locked(const char* text, int32_t length);

	char fLine[kLineBytes];     // the prefix, the indentation, the text
	int32_t fIndent = 0;
	zStream* fStream = nullptr;
	uint32_t fThreadOptions = kUseGlobalOptions;
};

// Traces a method: "+name" on entry, "-name" on exit, both at the caller's
// level, with the lines in between one level deeper.
class zTraceStack {
public:
	zTraceStack(const char* sourceFile, int32_t line, const char* method);
	~zTraceStack();
	zTraceStack(const zTraceStack&) = delete;
	zTraceStack& operator=(const zTraceStack&) = delete;

private:
	const char* fSourceFile;  // after its last "/"
	int32_t fLine;
	const char* fMethod;
};

// At the head of a function body: Z_TRACE_METHOD("Open");
#define Z_TRACE_METHOD(method) zTraceStack zTraceStackHere_(__FILE__, __LINE__, (method))

// Sends the calling thread's lines elsewhere for the object's lifetime: to
// the stream given (not owned), or without one to the file <state folder>/<fileName>
// (opened as safely as the log). When the file cannot be opened nothing
// changes. Create and destroy on one thread, innermost first.
class zTraceToFile {
public:
	zTraceToFile(const char* fileName, zStream* stream);
	~zTraceToFile();
	zTraceToFile(const zTraceToFile&) = delete;
	zTraceToFile& operator=(const zTraceToFile&) = delete;

private:
	zStream* fStream = nullptr;    // null when the redirection failed
	zStream* fPrevious = nullptr;
	bool fOwned = false;
};
