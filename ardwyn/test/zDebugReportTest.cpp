/*
 * Builds reports through zDebugReport's calls and checks the bytes that come out, once through a
 * file and once through a TCP connection. Two tests share the fixed report of build_reference and
 * compare it byte for byte with a stored reference. The third feeds in markup characters and
 * overlong names, then searches the written text. In each report BeginReport comes first, the
 * metadata and one thread block with its frames follow, and EndReport precedes any output.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "zDebugReport.h"
#include "zFileStream.h"
#include "zString.h"
#include "zTestPaths.h"

namespace {

// Binary mode keeps the bytes unchanged for exact comparison. A file that cannot be opened gives
// an empty string, not an error.
std::string read_file(const std::string& path)
{
	std::ifstream in(path, std::ios::binary);
	return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The output is compared with debug_report_reference.xml, so a change here that reaches the report
// needs the same change in that file.
void build_reference(zDebugReport& report)
{
	report.BeginReport(z_fault_seg_fault, "test");
	z_debug_meta meta;
	meta.build = "1.0";
	meta.uptimeSecs = 12;
	report.SetMetaData(&meta);
	report.NewThreadBlock(1, true, "ignored");
	report.Frame(0x1234, "main");
	report.CloseThreadBlock();
	report.EndReport();
}

// A file beside the test's temporary files, removed with the object.
struct TempPath {
	TempPath()
	{
		// A fatal ASSERT cannot stand in a constructor because it returns from the function, so a
		// failure is only recorded here.
		EXPECT_EQ(zFileStream::CreateTemporaryFile(&path), 0);
	}
	~TempPath() { unlink(path); }
	zString path;
};

TEST(zDebugReport, WritesTheReferenceReportEachTimeFromItsStart)
{
	zDebugReport report("127.0.0.1");
	build_reference(report);
	TempPath file;
	const std::string expected = read_file(zTestPath("Z_TEST_DATA_DIR", "debug_report_reference.xml"));
	// Without this check an unreadable reference would equal an empty output.
	ASSERT_FALSE(expected.empty());
	// The second pass writes the same report to the same path, so a read position left at the end
	// or an appended file would show up as a difference.
	for (int pass = 0; pass < 2; ++pass) {
		ASSERT_EQ(report.WriteToDisk(file.path), 0);
		EXPECT_EQ(read_file(file.path.String()), expected);
	}
	EXPECT_LT(report.WriteToDisk(nullptr), 0);
}

// One line or attribute per row: what the caller passes, what the report holds.
TEST(zDebugReport, EscapesEveryCallerTextAndCutsLongFrames)
{
	struct EscapeCase { const char* name; const char* expectedPiece; };
	const std::string longName(3000, 'x');
	// These 600 characters would fit a line as they are, but escaped to five bytes each they need
	// 3000, so the limit must count escaped bytes.
	const std::string longAmps(600, '&');
	zDebugReport report("127.0.0.1");
	report.BeginReport(z_fault_type(3), "a \"quoted\" <desc> & 'more'");
	z_debug_meta meta;
	meta.platform = "Linux <x86-64>";
	// Left unescaped, the quote would end the build attribute and start a second one named bad.
	meta.build = "2\" bad=\"1";
	report.SetMetaData(&meta);
	report.NewThreadBlock(7, false, nullptr);
	report.Frame(0x1234567890abcdefLL, nullptr);
	report.Frame(0, "operator<<(a&b)");
	report.Frame(0, longName.c_str());
	report.Frame(0, longAmps.c_str());
	report.CloseThreadBlock();
	report.EndReport();
	TempPath file;
	ASSERT_EQ(report.WriteToDisk(file.path), 0);
	const std::string text = read_file(file.path.String());

	const EscapeCase kCases[] = {
		{ "unknown fault", "error=\"unknown fault\" description=\"a &quot;quoted&quot; &lt;desc&gt; &amp; &apos;more&apos;\">\n" },
		{ "meta texts", "<meta platform=\"Linux &lt;x86-64&gt;\" build=\"2&quot; bad=&quot;1\" uptime_secs=\"0\" />\n" },
		{ "thread not current", "\t<thread id=\"7\" current=\"false\">\n" },
		{ "null name, low 32 bits", "\t\t<frame pc=\"0x90abcdef\">no name found</frame>\n" },
		{ "escaped name", "\t\t<frame pc=\"0x00000000\">operator&lt;&lt;(a&amp;b)</frame>\n" },
	};
	for (const EscapeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		EXPECT_NE(text.find(c.expectedPiece), std::string::npos) << text.substr(0, 400);
	}
	// Long names are cut so that each frame line stays within 1024 bytes,
	// and no entity is cut in two.
	size_t start = 0;
	int frames = 0;
	while ((start = text.find("\t\t<frame", start)) != std::string::npos) {
		size_t end = text.find('\n', start);
		ASSERT_NE(end, std::string::npos);
		const std::string line = text.substr(start, end - start + 1);
		EXPECT_LE(line.size(), 1024u);
		// The nine bytes are the closing tag and the newline. The search text has eight bytes and
		// the newline adds one, so the subtraction cannot go below zero.
		EXPECT_EQ(line.substr(line.size() - 9), "</frame>\n");
		++frames;
		start = end;
	}
	// Makes sure the loop above met all four frames, since with no match it would check nothing.
	EXPECT_EQ(frames, 4);
	// Only the name made of ampersands can end this way, so this shows that its last entity
	// survived the cut whole.
	EXPECT_NE(text.find("&amp;</frame>"), std::string::npos);
}

// A collector on a loopback address of the test's own: other programs may
// hold port 8200 on 127.0.0.1.
int listen_on_collector_port(std::string* outAddress)
{
	// The port is fixed, so each attempt varies the address instead. On success the caller owns
	// the listening socket; -1 means that no socket could be made or 20 attempts failed.
	std::mt19937 random(std::random_device{}());
	for (int attempt = 0; attempt < 20; ++attempt) {
		int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd < 0)
			return -1;
		sockaddr_in address{};
		address.sin_family = AF_INET;
		address.sin_port = htons(zDebugReport::kCollectorPort);
		uint32_t host = (127u << 24) | (random() & 0xFFFFFEu) | 1u;
		address.sin_addr.s_addr = htonl(host);
		if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 && listen(fd, 1) == 0) {
			char text[INET_ADDRSTRLEN];
			*outAddress = inet_ntop(AF_INET, &address.sin_addr, text, sizeof(text));
			return fd;
		}
		close(fd);
	}
	return -1;
}

// Takes one connection and reads until the sender closes it, an error occurs or about five seconds
// pass, then returns whatever has arrived. It is empty when nobody connects in time.
std::string receive_all(int listener)
{
	std::string received;
	pollfd wait{listener, POLLIN, 0};
	if (poll(&wait, 1, 5000) != 1)
		return received;
	int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
	if (fd < 0)
		return received;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	char chunk[4096];
	while (std::chrono::steady_clock::now() < deadline) {
		pollfd readable{fd, POLLIN, 0};
		// The short wait brings the loop back to its deadline check even when the sender stays
		// silent.
		if (poll(&readable, 1, 500) <= 0)
			continue;
		ssize_t count = read(fd, chunk, sizeof(chunk));
		if (count <= 0)
			break;
		received.append(chunk, size_t(count));
	}
	close(fd);
	return received;
}

TEST(zDebugReport, SendsTheLengthLineAndTheReportToTheCollector)
{
	std::string address;
	int listener = listen_on_collector_port(&address);
	ASSERT_GE(listener, 0);
	zDebugReport report(address.c_str());
	build_reference(report);
	// The report is small enough for the kernel to take it before the
	// collector accepts.
	ASSERT_EQ(report.TransmitToServer(), 0);
	const std::string expected = read_file(zTestPath("Z_TEST_DATA_DIR", "debug_report_reference.xml"));
	EXPECT_EQ(receive_all(listener), "Content-Length: " + std::to_string(expected.size()) + "\n" + expected);
	close(listener);

	// Nobody listens any more: the failure comes back and the report stays.
	EXPECT_LT(report.TransmitToServer(), 0);
	TempPath file;
	ASSERT_EQ(report.WriteToDisk(file.path), 0);
	EXPECT_EQ(read_file(file.path.String()), expected);
}

}  // namespace
