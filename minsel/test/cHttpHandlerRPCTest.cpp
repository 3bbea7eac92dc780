/*
 * Drives the XML-RPC handler through a real server, with Python scripts and a raw test client as
 * callers. A request passes from the server to the handler and on to TestExecutor, whose method
 * names each stand for one outcome: an answer, a fault, attachments, or attachments that don't fit
 * their parts. The executor's buffers are counted from creation to deletion, and each test of the
 * fixture ends by checking that none is left.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <string>

#include "cHttpHandlerRPC.h"
#include "cHttpServer.h"
#include "cMultipartRecord.h"
#include "cTestSupport.h"
#include "xRef.h"
#include "cUtils.h"
#include "zErrors.h"
#include "zThread.h"
#include "zTime.h"
#include "zXML.h"
#include "zXMLRPC.h"

namespace {

// TestBuffers now in existence. It is atomic because the server's side makes and frees them while
// the test's thread reads the count.
std::atomic<int32_t> gBuffersAlive{0};

class TestBuffer : public cBuffer {
public:
	explicit TestBuffer(std::string bytes) : fBytes(std::move(bytes)) { gBuffersAlive++; }
	~TestBuffer() override { gBuffersAlive--; }
	const void* Data() const override { return fBytes.data(); }
	int32_t Size() const override { return int32_t(fBytes.size()); }

private:
	std::string fBytes;
};

// Describes one part in attachments and appends the buffer with its bytes, so that the two lists
// stay in step. The part's size is taken from the same bytes, which is what "wrongsize" departs
// from on purpose. The buffer is handed over through the list and not deleted here.
void add_attachment(zRecord& attachments, zList<cBuffer*>& buffers, const char* type, const char* id,
	const std::string& bytes)
{
	cMultipartRecord parts(&attachments);
	int32_t index = parts.AddSection(int32_t(bytes.size()), type);
	zString contentID;
	// The index AddSection gave ties the Content-ID to the part just added.
	parts.AddSectionHeader(index, "Content-ID", cUtils::XOP_MakeContentIDHeaderString(contentID, id));
	buffers.Append(new TestBuffer(bytes));
}

// Plays the executor behind the handler. A negative return from RPC_ExecuteMethod becomes a fault
// that carries the number, as -5 does for "fail"; with 0 the reply record and the buffers are to
// be sent, and the handler can still turn them into a fault when they can't be written.
class TestExecutor : public cRPCExecutor {
public:
	bool RPC_ImplementsMethod(const char* method) override
	{
		// A branch added to RPC_ExecuteMethod needs its name here as well. A name that no executor
		// knows gets a 404, as "nobody" does in the Python test.
		for (const char* known : {"add", "echo", "fail", "deep", "snapshot", "unpaired", "wrongsize"})
			if (strcasecmp(method, known) == 0)
				return true;
		return false;
	}
	int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) override
	{
		std::string name(method);
		zXMLRPC call(&request);
		zXMLRPC answer(&reply);
		if (name == "add") {
			int32_t a = 0;
			int32_t b = 0;
			// Parameters are fetched by position, and a negative result for either one ends the
			// call before a response is begun.
			if (call.GetInt32Param(0, &a) < 0 || call.GetInt32Param(1, &b) < 0)
				return zerr_bad_argument;
			answer.MakeResponse();
			answer.AppendInt32Param(a + b);
		} else if (name == "echo") {
			zString text;
			if (call.GetStringParam(0, &text) < 0)
				return zerr_bad_argument;
			answer.MakeResponse();
			answer.AppendStringParam(text);
		} else if (name == "fail") {
			// The attachment is made before the call fails, so its buffer must be freed though it
			// is never sent. The count in TearDown would show it if it were kept.
			add_attachment(attachments, buffers, "image/jpg", "id_lost", "never sent");
			return -5;
		} else if (name == "deep") {
			zRecord* level = &reply;
			// Goes ten levels past the depth the XML code allows. The method itself returns 0, so
			// the fault the client sees comes from writing the reply.
			for (int i = 0; i < zXML::kMaxDepth + 10; i++) {
				auto* child = new zRecord("nest");
				level->AddChild(child);
				level = child;
			}
		} else if (name == "snapshot") {
			// Sets the tag and the value directly, without MakeResponse; the multipart test reads
			// the same tag back.
			reply.SetCString('xTag', "response");
			reply.SetInt32("error", 0);
			// Bytes of 0xD8 are no valid UTF-8 and the other attachment is all NULs, so both
			// arrive whole only if they are carried by length and not as text.
			add_attachment(attachments, buffers, "image/jpg", "id_snapshot_image", std::string(3000, '\xd8'));
			add_attachment(attachments, buffers, "application/cursor-binary", "id_mouse_shape",
				std::string(64, '\0'));
		} else if (name == "unpaired") {
			answer.MakeResponse();
			// A buffer with no section in attachments: one buffer against no parts.
			buffers.Append(new TestBuffer("no part of its own"));
		} else if (name == "wrongsize") {
			answer.MakeResponse();
			// The part announces 10 bytes while its buffer holds 5.
			cMultipartRecord(&attachments).AddSection(10, "image/jpg");
			buffers.Append(new TestBuffer("five!"));
		}
		return 0;
	}
	// Counts finished calls, told from the server's side, so the test's thread may see the count
	// rise a little after the reply.
	void RPC_DataSent() override { fDataSent++; }

	std::atomic<int32_t> fDataSent{0};
};

class cHttpHandlerRPCTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		cHttpServerSettings settings;
		settings.port = 0;
		fServer = std::make_unique<cHttpServer>(settings);
		ASSERT_EQ(fServer->InitCheck(), 0);
		fHandler.Reset(new cHttpHandlerRPC("test rpc"));
		fExecutor.Reset(new TestExecutor);
		fHandler->InstallExecutor(*fExecutor);
		fServer->InstallHandler(*fHandler);
	}
	void TearDown() override
	{
		// The server goes first, so that no request is running when the handler and then the
		// executor are let go. Only after that must the buffer count be 0.
		fServer.reset();
		fHandler.Reset();
		fExecutor.Reset();
		EXPECT_EQ(gBuffersAlive, 0);
	}
	// Builds a whole POST for the method, with the parameters 2 and 3 each time. Only "add" among
	// the methods called this way reads them.
	std::string call(const char* method) const
	{
		std::string body = std::string("<?xml version=\"1.0\"?><methodCall><methodName>") + method
			+ "</methodName><params><param><value><int>2</int></value></param>"
			  "<param><value><int>3</int></value></param></params></methodCall>";
		return "POST /RPC2 HTTP/1.1\r\nContent-Type: text/xml\r\nContent-Length: "
			+ std::to_string(body.size()) + "\r\n\r\n" + body;
	}

	std::unique_ptr<cHttpServer> fServer;
	xRef<cHttpHandlerRPC> fHandler;
	xRef<TestExecutor> fExecutor;
};

}  // namespace

TEST_F(cHttpHandlerRPCTest, PythonClientGetsAnswersFaultsAndNotFound)
{
	std::string printed;
	ASSERT_TRUE(cTestRun("python3 \"$DATA/rpc_client.py\" " + std::to_string(fServer->Port()), &printed))
		<< printed;
	// The lines follow the order of the script's calls. The fault number of "deep" is taken from
	// the error constant, so it follows a change there.
	EXPECT_EQ(printed,
		"add 42\n"
		"add -4\n"
		"echo 'hello <world> & \xc3\xa9t\xc3\xa9'\n"
		"fail fault -5 Error executing method\n"
		"deep fault " + std::to_string(zerr_xml_too_deep) + " Error executing method\n"
		"nobody protocol 404\n"
		"add 2\n");
	// Every call an executor took, answered or failed, is told as sent;
	// the last may be told just after its reply has reached the client.
	int64_t deadline = zTime::MicroNow() + 5000000;
	while (fExecutor->fDataSent < 6 && zTime::MicroNow() < deadline)
		zThread::MicroSleep(1000);
	// Three adds, echo, fail and deep make six; "nobody" reached no executor and isn't counted.
	EXPECT_EQ(fExecutor->fDataSent, 6);
}

TEST_F(cHttpHandlerRPCTest, AttachmentsGoAsMultipartThatPythonAndOurReaderParse)
{
	std::string printed;
	ASSERT_TRUE(cTestRun("python3 \"$DATA/rpc_multipart.py\" " + std::to_string(fServer->Port())
		+ " snapshot", &printed)) << printed;
	EXPECT_EQ(printed.substr(0, 9), "text/xml ");
	EXPECT_NE(printed.find("\nimage/jpg <id_snapshot_image> 3000\n"), std::string::npos) << printed;
	EXPECT_NE(printed.find("\napplication/cursor-binary <id_mouse_shape> 64\n"), std::string::npos);

	cTestClient client(fServer->Port());
	std::string head;
	std::string body;
	ASSERT_TRUE(client.Send(call("snapshot")));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestHeader(head, "Connection"), "Keep-Alive");
	// The boundary between the parts stands in the Content-Type header, so that header is put back
	// in front of the body for the reader.
	std::string message = "Content-Type: " + cTestHeader(head, "Content-Type") + "\r\n\r\n" + body;
	zRecord parts;
	cMultipartReader reader(&parts);
	ASSERT_EQ(reader.Parse_WithHeaders(message.data(), int32_t(message.size())), 0);
	// The XML reply comes first, then the two attachments.
	ASSERT_EQ(reader.SectionCount(), 3);
	cMultipartRecord::Section xml;
	reader.GetSection(xml, 0);
	const char* bytes = nullptr;
	int32_t size = 0;
	ASSERT_EQ(reader.GetSectionData(xml, message.data(), int32_t(message.size()), &bytes, &size), 0);
	zRecord reply;
	ASSERT_EQ(zXML::ParseBuffer(255, &reply, bytes, size), 0);
	EXPECT_STREQ(reply.AsCString('xTag', ""), "response");

	// The connection carries on after the multipart reply.
	ASSERT_TRUE(client.Send(call("add")));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	// 2 + 3 from call().
	EXPECT_NE(body.find("<int>5</int>"), std::string::npos) << body;
}

TEST_F(cHttpHandlerRPCTest, AttachmentsThatDoNotMatchTheirPartsGetAFault)
{
	for (const char* method : {"unpaired", "wrongsize"}) {
		SCOPED_TRACE(method);
		cTestClient client(fServer->Port());
		std::string head;
		std::string body;
		// The mismatch must be found before anything is sent, since the client gets a plain
		// text/xml fault and not the start of a multipart reply.
		ASSERT_TRUE(client.Send(call(method)));
		ASSERT_TRUE(client.ReadReply(&head, &body));
		EXPECT_EQ(cTestHeader(head, "Content-Type"), "text/xml");
		EXPECT_NE(body.find("<fault>"), std::string::npos) << body;
		EXPECT_NE(body.find("Error executing method"), std::string::npos) << body;
	}
}

TEST_F(cHttpHandlerRPCTest, OnlyPostedMethodCallsAreTaken)
{
	zString empty;
	const std::string callText = "<methodCall><methodName>add</methodName></methodCall>";
	EXPECT_TRUE(fHandler->CanHandle(kHttpMethodPost, empty, empty, empty, callText.data(), int32_t(callText.size())));
	EXPECT_FALSE(fHandler->CanHandle(kHttpMethodGet, empty, empty, empty, callText.data(), int32_t(callText.size())));
	// A body of the right length, 17 bytes, that is XML but no method call.
	EXPECT_FALSE(fHandler->CanHandle(kHttpMethodPost, empty, empty, empty, "<methodResponse/>", 17));

	cTestClient client(fServer->Port());
	std::string head;
	std::string body;
	// This body begins as a method call, yet its XML never closes. It counts as not taken, so the
	// answer is 404 and not a fault.
	ASSERT_TRUE(client.Send("POST /RPC2 HTTP/1.1\r\nContent-Length: 15\r\n\r\n<methodCall><x>"));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 404);
}

TEST_F(cHttpHandlerRPCTest, RemovedExecutorIsReleasedAndNoLongerAsked)
{
	// Held by a plain pointer so that the test can read the count that Release returns. The object
	// must not be used after that Release.
	auto* removable = new TestExecutor;
	xRef<cHttpHandlerRPC> handler(new cHttpHandlerRPC("removal"));
	handler->InstallExecutor(*removable);
	EXPECT_EQ(handler->RemoveExecutor(*removable), 0);
	EXPECT_EQ(handler->RemoveExecutor(*removable), zerr_not_found);
	EXPECT_EQ(removable->Release(), 0);  // the handler kept no reference

	// The fixture still holds the executor, so it lives on; the handler is merely left without
	// anyone to ask.
	EXPECT_EQ(fHandler->RemoveExecutor(*fExecutor), 0);
	cTestClient client(fServer->Port());
	std::string head;
	std::string body;
	ASSERT_TRUE(client.Send(call("add")));
	ASSERT_TRUE(client.ReadReply(&head, &body));
	EXPECT_EQ(cTestStatus(head), 404);
}
