/*
 * Builds an XML fault report in a memory stream, then saves it to disk or sends it to a collector
 * over a socket. The methods append text in call order and don't check nesting: BeginReport,
 * SetMetaData, a NewThreadBlock, Frame and CloseThreadBlock sequence per thread, then EndReport.
 * Text from outside passes through escaped() so that it can't break the markup.
 */
#include "zDebugReport.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>
#include <cerrno>
#include <memory>

#include "zBuffer.h"
#include "zErrors.h"
#include "zFileStream.h"
#include "zMemoryStream.h"
#include "zSocket.h"

namespace {

constexpr int32_t kChunkSize = 4096;
constexpr int32_t kMaxLine = 1024;

const char* fault_text(z_fault_type fault)
{
	switch (fault) {
	case z_fault_assertion: return "assertion";
	case z_fault_seg_fault: return "seg fault";
	case z_fault_okay: return "okay";
	}
	// Reached by a value outside the listed faults, so the attribute still gets a text.
	return "unknown fault";
}

const char* entity_for(char c)
{
	switch (c) {
	case '&': return "&amp;";
	case '<': return "&lt;";
	case '>': return "&gt;";
	case '"': return "&quot;";
	case '\'': return "&apos;";
	}
	return nullptr;
}

// Escapes text for XML into at most maxBytes bytes, never cutting an entity
// or a UTF-8 sequence in two.
zString escaped(const char* text, int32_t maxBytes = INT32_MAX)
{
	zString out;
	int32_t used = 0;
	for (const char* p = text; *p != 0;) {
		const char* entity = entity_for(*p);
		int32_t length = 1;
		if (entity != nullptr) {
			length = int32_t(strlen(entity));
		} else if ((uint8_t(*p) & 0xC0) == 0xC0) {
			// A lead byte takes its continuation bytes with it; the terminator isn't one, so a
			// sequence cut short can't run past the end.
			while ((uint8_t(p[length]) & 0xC0) == 0x80)
				++length;
		}
		// Subtracting avoids the overflow that used + length could cause near INT32_MAX. With
		// maxBytes 4, the text a&b gives just a, because the entity needs 5 bytes; output ends at
		// the first unit that doesn't fit.
		if (used > maxBytes - length)
			break;
		out.AddToEnd(entity != nullptr ? entity : p, length);
		used += length;
		// An entity stands for one source byte, however long it is in the output.
		p += entity != nullptr ? 1 : length;
	}
	return out;
}

}  // namespace

zDebugReport::zDebugReport(const char* collectorHost)
	: fCollectorHost(collectorHost), fReport(new zMemoryStream(kChunkSize))
{
}

zDebugReport::~zDebugReport()
{
	delete fReport;
}

void zDebugReport::append(const char* text, int32_t length)
{
	fReport->Write(text, length, nullptr);
}

void zDebugReport::BeginReport(z_fault_type fault, const char* description)
{
	append("<?xml version=\"1.0\" encoding=\"utf-8\" ?>\n");
	zString line;
	line.sprintf("<debugreport error=\"%s\" description=\"%s\">\n", fault_text(fault),
		escaped(description != nullptr ? description : "").String());
	append(line);
}

void zDebugReport::SetMetaData(const z_debug_meta* meta)
{
	if (meta == nullptr)
		return;
	zString line;
	line.sprintf("<meta platform=\"%s\" build=\"%s\" uptime_secs=\"%d\" />\n",
		escaped(meta->platform != nullptr ? meta->platform : "unknown").String(),
		escaped(meta->build != nullptr ? meta->build : "unknown").String(), meta->uptimeSecs);
	append(line);
}

void zDebugReport::NewThreadBlock(int32_t id, bool current, const char*)
{
	zString line;
	line.sprintf("\t<thread id=\"%d\" current=\"%s\">\n", id, current ? "true" : "false");
	append(line);
}

void zDebugReport::Frame(int64_t pc, const char* name)
{
	static constexpr const char kOpen[] = "\t\t<frame pc=\"0x00000000\">";
	static constexpr const char kClose[] = "</frame>\n";
	// Space left for the escaped name: 1024 - 25 - 9 = 990 bytes, with the terminators not
	// counted. Changing the frame format means changing kOpen to match.
	const int32_t room = kMaxLine - int32_t(sizeof(kOpen) - 1) - int32_t(sizeof(kClose) - 1);
	zString line;
	// A 32-bit value in %08x is exactly eight digits, so the prefix has the length of kOpen. A pc
	// of 0x100003f20 prints as 0x00003f20.
	line.sprintf("\t\t<frame pc=\"0x%08x\">%s%s", uint32_t(uint64_t(pc) & 0xFFFFFFFFu),
		escaped(name != nullptr ? name : "no name found", room).String(), kClose);
	append(line);
}

void zDebugReport::CloseThreadBlock()
{
	append("\t</thread>\n");
}

void zDebugReport::EndReport()
{
	append("</debugreport>");
}

int32_t zDebugReport::WriteToDisk(const char* path)
{
	if (path == nullptr || *path == 0)
		return zerr_bad_argument;
	// The report is read out completely first, so a failed read leaves the target file untouched.
	zBuffer report;
	if (int32_t err = fReport->ReadAll(&report); err < 0)
		return err;

	return zFileStream::SaveAtomically(path, report.Data(), report.Length());
}

// Connects, waits until the socket is writable, then sends a length line and the report. The
// unique_ptr disposes of the socket on every return path.
int32_t zDebugReport::TransmitToServer()
{
	std::unique_ptr<zSocket> socket(zSocket::Factory());
	if (int32_t err = socket->Create(0); err < 0)
		return err;
	// A non-blocking connect is still under way here; the wait below ends it.
	int32_t err = socket->Connect(fCollectorHost, kCollectorPort, kTimeoutMillis);
	if (err < 0 && err != zerr_socket_in_progress)
		return err;
	bool ready = false;
	if (err = socket->SelectWrite(kTimeoutMillis, &ready); err < 0)
		return err;
	// The wait can succeed without the socket being ready, which means the time ran out.
	if (!ready)
		return zerr_socket_timed_out;

	zBuffer report;
	if (err = fReport->ReadAll(&report); err < 0)
		return err;
	zString header;
	// One newline ends the header and the XML follows at once, so the length is what tells the
	// receiver where the report stops.
	header.sprintf("Content-Length: %u\n", report.Length());
	int32_t sent = 0;
	if (err = socket->Send(header.String(), header.Length(), &sent, kTimeoutMillis); err < 0)
		return err;
	if (report.Length() > 0) {
		if (err = socket->Send(report.Data(), int32_t(report.Length()), &sent, kTimeoutMillis); err < 0)
			return err;
	}
	// Waits until the socket can take more data before it is destroyed. No reply is read, so 0
	// doesn't mean the collector confirmed the report.
	if (err = socket->SelectWrite(kTimeoutMillis, &ready); err < 0)
		return err;
	return ready ? 0 : zerr_socket_timed_out;
}
