/*
 * Tests the XML-RPC client against an HTTP server in the same process and against a Python peer
 * that sends awkward replies; the first two tests need no connection. A call is built in a zRecord
 * through zXMLRPC, then goes through Request_Begin, Request_BlockForResponse and
 * Request_ResponseAsXML, with Request_End last. The presenter tests share a fixture whose executor
 * answers on the server side, so they cover writing and reading a message together. The peer tests
 * check which error code a bad reply becomes.
 */
#include <gtest/gtest.h>

#include <strings.h>

#include <atomic>
#include <memory>
#include <string>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cMultipartRecord.h"
#include "cTestSupport.h"
#include "xRef.h"
#include "cUtils.h"
#include "cXMLRPC.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXML.h"
#include "zXMLRPC.h"

namespace {

struct EscapeCase {
	const char* text;
	const char* escaped;
};

TEST(cXMLRPC, EscapesOneReferencePerCodePoint)
{
	// The hex digits are the code point, not the bytes: C3 A9 carries the bits 00011 and 101001,
	// which make E9, padded to four digits. A code point above FFFF takes five digits. ASCII
	// passes unchanged, markup included, so this step does no XML escaping.
	const EscapeCase kCases[] = {
		{"plain <a>&amp;</a>", "plain <a>&amp;</a>"},
		{"caf\xC3\xA9", "caf&#x00E9;"},                 // two bytes, one reference
		{"\xE2\x82\xAC", "&#x20AC;"},                   // three bytes
		{"\xF0\x9F\x98\x80!", "&#x1F600;!"},            // beyond the basic plane: no surrogates
		{"", ""},
	};
	for (const EscapeCase& c : kCases) {
		SCOPED_TRACE(c.text);
		zBuffer out;
		ASSERT_EQ(cXMLRPC::EscapeNonASCII(reinterpret_cast<const uint8_t*>(c.text), uint32_t(strlen(c.text)), &out), 0);
		EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Data()), out.Length()), c.escaped);
	}
}

TEST(cXMLRPC, TransportFaultShape)
{
	zRecord reply;
	// The code passed in comes back as the result, so a caller can build the fault and return its
	// error in one statement.
	EXPECT_EQ(cXMLRPC::MakeErrorResponse(reply, zerr_socket_timed_out), zerr_socket_timed_out);
	zXMLRPC rpc(static_cast<const zRecord*>(&reply));
	zString text;
	int32_t code = 0;
	ASSERT_TRUE(rpc.FaultInfo(&text, &code));
	EXPECT_STREQ(text.String(), "transport fault");
	EXPECT_EQ(code, zerr_socket_timed_out);
}

// Keeps its own copy of the bytes, so the pointer from Data holds as long as the object does,
// whatever becomes of the executor's list.
class Picture : public cBuffer {
public:
	explicit Picture(std::string bytes) : fBytes(std::move(bytes)) {}
	const void* Data() const override { return fBytes.data(); }
	int32_t Size() const override { return int32_t(fBytes.size()); }

private:
	std::string fBytes;
};

// The presenter's side of the protocol, as far as the presenter source
// reads it: "SnapshotByDiffs" answers a "response" record with a picture
// part per changed rectangle; "echo" gives back its string.
class PresenterExecutor : public cRPCExecutor {
public:
	explicit PresenterExecutor(std::vector<std::string> jpegs) : fJPEGs(std::move(jpegs)) {}

	bool RPC_ImplementsMethod(const char* method) override
	{
		return strcasecmp(method, "SnapshotByDiffs") == 0 || strcasecmp(method, "echo") == 0;
	}
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override
	{
		zXMLRPC call(&request);
		if (strcasecmp(method, "echo") == 0) {
			zString text;
			if (call.GetStringParam(0, &text) < 0)
				return zerr_bad_argument;
			zXMLRPC answer(&reply);
			answer.MakeResponse();
			answer.AppendStringParam(text);
			return 0;
		}
		zRecord settings;
		// A call without a struct as its first parameter ends here, before anything is written to
		// the reply.
		if (call.GetStructParam(0, &settings) < 0)
			return zerr_bad_argument;
		reply.SetCString('xTag', "response");
		reply.SetInt32("error", 0);
		reply.SetCString("rect", "0 0 63 31");
		reply.SetCString("picture", "cid:id_snapshot_image");
		// The client's sequence number goes up by one, 41 becoming 42; a request without one
		// counts as -1 and so gets 0.
		reply.SetInt32("next_sequence_id", settings.AsInt32("sequence_id", -1) + 1);
		cMultipartRecord parts(&attachments);
		for (size_t i = 0; i < fJPEGs.size(); i++) {
			std::string name = "section_rect_" + std::to_string(i + 1);
			reply.SetCString(name.c_str(), i == 0 ? "0 0 15 7" : "16 8 31 15");
			// The section carries only the size and type, while the bytes travel in buffers. Both
			// lists must grow in the same order, or a part would be sent with another picture's
			// length. All parts share one Content-ID, so only their position tells them apart.
			int32_t index = parts.AddSection(int32_t(fJPEGs[i].size()), "image/jpg");
			zString contentID;
			parts.AddSectionHeader(index, "Content-ID",
				cUtils::XOP_MakeContentIDHeaderString(contentID, "id_snapshot_image"));
			buffers.Append(new Picture(fJPEGs[i]));
		}
		return 0;
	}

private:
	std::vector<std::string> fJPEGs;
};

class cXMLRPCPresenterTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		for (const char* size : {"16x8", "16x8"}) {
			std::string jpeg;
			ASSERT_TRUE(cTestRun(std::string("convert -size ") + size + " xc:red jpg:-", &jpeg));
			ASSERT_GE(jpeg.size(), 4u);
			fJPEGs.push_back(jpeg);
		}
		fJPEGs[1] += "different";  // so that a swap of parts shows
		cHttpServerSettings settings;
		// Port 0 lets the system choose a free port, so test runs side by side do not collide; the
		// URL below takes the real one from Port.
		settings.port = 0;
		fServer = std::make_unique<cHttpServer>(settings);
		ASSERT_EQ(fServer->InitCheck(), 0);
		fHandler.Reset(new cHttpHandlerRPC("presenter"));
		fExecutor.Reset(new PresenterExecutor(fJPEGs));
		fHandler->InstallExecutor(*fExecutor);
		fServer->InstallHandler(*fHandler);
		fURL = "http://127.0.0.1:" + std::to_string(fServer->Port()) + "/RPC2";
	}
	// Stops the server while the fixture still holds the handler and executor it calls. Left to
	// the destructors, those two references would go first, as members are destroyed in reverse
	// order.
	void TearDown() override { fServer.reset(); }

	std::vector<std::string> fJPEGs;
	std::unique_ptr<cHttpServer> fServer;
	xRef<cHttpHandlerRPC> fHandler;
	xRef<PresenterExecutor> fExecutor;
	std::string fURL;
};

// Reads the reply the way the presenter source does: the boundary from
// the Content-Type, the XML record as part 0, pictures matched to
// "section_rect_" n by index.
TEST_F(cXMLRPCPresenterTest, SnapshotRepliesReadAsThePresenterSourceReadsThem)
{
	cXMLRPC client(fURL.c_str(), 5);
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod("SnapshotByDiffs");
	zRecord settings;
	settings.SetCString("quality", "normal");
	settings.SetInt32("sequence_id", 41);
	rpc.AppendStructParam(settings);

	zBuffer response;
	ASSERT_EQ(client.Request_Begin(&response, call, false), 0);
	ASSERT_TRUE(client.Request_BlockForResponse());
	zRecord ignored;
	// A multipart reply is reported by this code instead of being parsed. The body stays in
	// response, and the steps below read it from there, so Request_End has to wait until they are
	// done.
	ASSERT_EQ(client.Request_ResponseAsXML(ignored), zerr_xmlrpc_multipart_reply);

	zString type;
	ASSERT_EQ(client.Response_ContentType(type), 0);
	const char* boundary = nullptr;
	int32_t boundaryLength = 0;
	ASSERT_EQ(cUtils::HeaderEntry_FindByName(type, "boundary", &boundary, &boundaryLength), 0);
	const char* body = reinterpret_cast<const char*>(response.Data());
	const int32_t length = client.Request_ContentBytesRead();
	zRecord message;
	cMultipartReader reader(&message);
	ASSERT_EQ(reader.Parse_BodyOnly(body, length, boundary, boundaryLength, 0), 0);
	// One part for the XML record and one for each picture, three in all here.
	ASSERT_EQ(reader.SectionCount(), 1 + int32_t(fJPEGs.size()));

	cMultipartRecord::Section section;
	const char* bytes = nullptr;
	int32_t size = 0;
	ASSERT_EQ(reader.GetSection(section, 0), 0);
	ASSERT_EQ(reader.GetSectionData(section, body, length, &bytes, &size), 0);
	zRecord reply;
	ASSERT_EQ(zXML::ParseBuffer(255, &reply, bytes, size), 0);
	EXPECT_STREQ(reply.AsCString('xTag', ""), "response");
	EXPECT_EQ(reply.AsInt32("error", -1), 0);
	EXPECT_EQ(reply.AsInt32("next_sequence_id", 0), 42);
	EXPECT_STREQ(reply.AsCString("picture", ""), "cid:id_snapshot_image");
	for (int32_t i = 1; i <= int32_t(fJPEGs.size()); i++) {
		SCOPED_TRACE(i);
		EXPECT_TRUE(reply.ExistsName(("section_rect_" + std::to_string(i)).c_str()));
		ASSERT_EQ(reader.GetSection(section, i), 0);
		ASSERT_EQ(reader.GetSectionData(section, body, length, &bytes, &size), 0);
		// Part 0 is the record, so part i holds picture i - 1. The bytes added to the second
		// picture in SetUp make this comparison fail if the two are swapped.
		EXPECT_EQ(std::string(bytes, size_t(size)), fJPEGs[size_t(i - 1)]);
		EXPECT_EQ(std::string(bytes, 2), "\xFF\xD8");
		EXPECT_STREQ(section.HeaderByName("Content-ID", ""), "<id_snapshot_image>");
	}
	client.Request_End();
}

TEST_F(cXMLRPCPresenterTest, EscapedTextArrivesAsItsCharacters)
{
	const char* kText = "caf\xC3\xA9 \xF0\x9F\x98\x80 <&>";
	cXMLRPC client(fURL.c_str(), 5);
	// With escaping the accented letter and the emoji travel as numeric references, without it as
	// raw UTF-8, and both must read back as the same text. The markup characters show that the XML
	// writer's own escaping survives either way. One client serves both rounds, so each must
	// finish with Request_End.
	for (bool escape : {true, false}) {
		SCOPED_TRACE(escape);
		zRecord call;
		zXMLRPC rpc(&call);
		rpc.SetMethod("echo");
		rpc.AppendStringParam(kText);
		zBuffer response;
		ASSERT_EQ(client.Request_Begin(&response, call, escape), 0);
		client.Request_BlockForResponse();
		zRecord reply;
		ASSERT_EQ(client.Request_ResponseAsXML(reply), 0);
		zString text;
		ASSERT_EQ(zXMLRPC(static_cast<const zRecord*>(&reply)).GetStringParam(0, &text), 0);
		EXPECT_STREQ(text.String(), kText);
		client.Request_End();
	}
}

struct ReplyCase {
	const char* path;
	int32_t result;
};

TEST(cXMLRPCPeer, RepliesFromAPlainHTTPPeer)
{
	cTestPeer peer("python3 \"$DATA/http_peer.py\"");
	ASSERT_TRUE(peer.IsRunning());
	// An HTTP status outside 200 to 299 becomes -(29000 + status), so 404 gives -29404.
	const ReplyCase kCases[] = {
		{"/nolength", 0},                 // parsed over exactly the bytes received
		{"/404", -29404},                 // not parsed
		{"/truncated", zerr_http_truncated},
		{"/stall", zerr_socket_timed_out},
	};
	zRecord call;
	zXMLRPC(&call).SetMethod("CheckConnection");
	for (const ReplyCase& c : kCases) {
		SCOPED_TRACE(c.path);
		// The peer prints its port as its first line, which goes straight into the URL. Each case
		// has a client of its own, so a stalled or cut connection cannot affect the next one.
		cXMLRPC client(("http://127.0.0.1:" + peer.FirstLine() + c.path).c_str(), 1);
		zBuffer response;
		ASSERT_EQ(client.Request_Begin(&response, call, true), 0);
		client.Request_BlockForResponse();
		zRecord reply;
		EXPECT_EQ(client.Request_ResponseAsXML(reply), c.result);
		if (c.result == 0) {
			EXPECT_STREQ(reply.AsCString('xTag', ""), "a");
		}
		client.Request_End();
		EXPECT_EQ(client.Request_ResponseAsXML(reply), zerr_failed);  // nothing pending
	}
}

// A reply cut inside its XML is no answer: the record holds nothing of
// it, and the error response made of it is the transport fault alone, so
// that a reader of its first child sees the fault.
TEST(cXMLRPCPeer, ACutReplyIsTheTransportFaultAndNothingElse)
{
	cTestPeer peer("python3 \"$DATA/http_peer.py\"");
	ASSERT_TRUE(peer.IsRunning());
	zRecord call;
	zXMLRPC(&call).SetMethod("CheckConnection");
	cXMLRPC client(("http://127.0.0.1:" + peer.FirstLine() + "/cut").c_str(), 5);
	zBuffer response;
	ASSERT_EQ(client.Request_Begin(&response, call, true), 0);
	client.Request_BlockForResponse();
	zRecord reply;
	EXPECT_EQ(client.Request_ResponseAsXML(reply), zerr_failed);
	// The record must be empty before the fault goes in: a child left from the cut XML would come
	// first and hide the fault from a reader of Child(0).
	EXPECT_EQ(reply.ChildCount(), 0);
	EXPECT_EQ(cXMLRPC::MakeErrorResponse(reply, zerr_failed), zerr_failed);
	const zXMLRPC read(static_cast<const zRecord*>(&reply));
	EXPECT_TRUE(read.IsFault());
	zString text;
	int32_t code = 0;
	EXPECT_TRUE(read.FaultInfo(&text, &code));
	EXPECT_STREQ(text.String(), "transport fault");
	EXPECT_EQ(code, zerr_failed);
	ASSERT_EQ(reply.ChildCount(), 1);
	EXPECT_STREQ(reply.Child(0)->AsCString(kVarXMLTag, ""), "fault");
	client.Request_End();
}

}  // namespace
