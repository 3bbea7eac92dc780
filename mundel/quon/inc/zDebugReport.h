#pragma once
#include <cstdint>

#include "zString.h"

class zMemoryStream;

// What ended the program, as the report's "error" attribute names it.
enum z_fault_type : int32_t {
	z_fault_assertion = 1,  // "assertion"
	z_fault_seg_fault = 2,  // "seg fault"
	z_fault_okay = 4,       // "okay"; any other value is "unknown fault"
};

struct z_debug_meta {
	const char* platform = nullptr;  // null: "unknown"
	const char* build = nullptr;     // null: "unknown"
	int32_t uptimeSecs = 0;
};

// Builds a small XML crash report in memory (the fault, build and platform,
// then each thread with its stack frames) and writes it to a file or sends
// it to a crash report collector. Meant for a crash handler; one thread
// builds, writes and sends a report. Every call appends one piece of text;
// the caller keeps the order BeginReport, SetMetaData, for each thread
// NewThreadBlock, Frame..., CloseThreadBlock, then EndReport.
//
// Texts from the caller are escaped wherever they land (attributes and frame
// names), so the report stays well-formed whatever a symbol or description
// holds.
class zDebugReport {
public:
	static constexpr uint16_t kCollectorPort = 8200;
	static constexpr int32_t kTimeoutMillis = 5000;

	// collectorHost: the collector's address (dotted or a name), a setting
	// of the program.
	explicit zDebugReport(const char* collectorHost);
	~zDebugReport();
	zDebugReport(const zDebugReport&) = delete;
	zDebugReport& operator=(const zDebugReport&) = delete;

	void BeginReport(z_fault_type fault, const char* description);
	void SetMetaData(const z_debug_meta* meta);  // nothing for null
	void NewThreadBlock(int32_t id, bool current, const char* name);  // the name is not written
	// The low 32 bits of pc; a null name is written as "no name found". A
	// name too long for its 1024-byte line is cut at a character boundary.
	void Frame(int64_t pc, const char* name);
	void CloseThreadBlock();
	void EndReport();

	// Saves the whole report: written to a new file beside the path and
	// renamed over it, so a failure leaves any old file whole. 0, or a
	// negative code (zerr_bad_argument for a null path).
	int32_t WriteToDisk(const char* path);

	// Sends "Content-Length: <n>\n" and the report to the collector on port
	// 8200. 0, or the code of the step that failed; the report stays and
	// can be sent again.
	int32_t TransmitToServer();

private:
	void append(const char* text, int32_t length = -1);

	zString fCollectorHost;
	zMemoryStream* fReport;  // owned
};
