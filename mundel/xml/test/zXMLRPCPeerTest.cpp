// Documents exchanged with python3's xmlrpc.client, an independent
// XML-RPC implementation, in both directions.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "zBuffer.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"
#include "zXMLTestSupport.h"

namespace {

constexpr uint32_t kPeerRead = 255;  // how the HTTP layer reads bodies

// The first argument picks the branch: call, response and fault print XML made by xmlrpc.client,
// and any other word parses the file named by the second argument. That last branch prints JSON,
// so the C++ side can compare a whole document as one string. A fault comes out of loads as an
// exception, so it is caught and printed as a list that starts with 'fault'.
const char kPeerScript[] =
	"import json, sys, xmlrpc.client as x\n"
	"kind = sys.argv[1]\n"
	"if kind == 'call':\n"
	"    out = x.dumps((7, 'a <b> & c', True, False, {'width': 640, 'title': 'Screen'},\n"
	"                   [{'index': 0}, {'index': 1}], ''), 'SetSourceFromMenuItem')\n"
	"elif kind == 'response':\n"
	"    out = x.dumps(('done',), methodresponse=True)\n"
	"elif kind == 'fault':\n"
	"    out = x.dumps(x.Fault(3, 'Bad <thing>'))\n"
	"else:\n"
	"    try:\n"
	"        params, method = x.loads(open(sys.argv[2], 'rb').read())\n"
	"        out = json.dumps([method, list(params)])\n"
	"    except x.Fault as fault:\n"
	"        out = json.dumps(['fault', fault.faultCode, fault.faultString])\n"
	"sys.stdout.write(out)\n";

// Runs the peer script; its standard output, empty on failure.
std::string peer(const std::string& arguments)
{
	// The initializer of a local static runs once, so the script is written on the first call and
	// later calls reuse its path.
	static const std::string script = [] {
		std::string path = zXMLTest::TempPath("xmlrpc_peer.py");
		FILE* file = fopen(path.c_str(), "w");
		if (file != nullptr) {
			fputs(kPeerScript, file);
			fclose(file);
		}
		return path;
	}();
	std::string output;
	FILE* pipe = popen(("python3 " + script + " " + arguments).c_str(), "r");
	if (pipe == nullptr)
		return output;
	char block[4096];
	size_t count;
	// A pipe may deliver its data in pieces, so blocks are appended until fread returns 0.
	while ((count = fread(block, 1, sizeof block, pipe)) > 0)
		output.append(block, count);
	// An uncaught python exception gives a nonzero exit status. Partial output is dropped then,
	// and the callers' parse or comparison fails on the empty string.
	if (pclose(pipe) != 0)
		output.clear();
	return output;
}

// The caller must hold the returned record for as long as a zXMLRPC made from its pointer is in
// use. The check inside is an EXPECT because gtest's ASSERT macros work only in functions that
// return void.
std::unique_ptr<zRecord> from_peer(const char* kind)
{
	std::string body = peer(kind);
	auto document = std::make_unique<zRecord>();
	EXPECT_EQ(zXML::ParseBuffer(kPeerRead, document.get(), body.c_str(), -1), 0) << body;
	return document;
}

// What python gets from a document of ours, as JSON.
std::string to_peer(const zRecord& document)
{
	zBuffer body;
	EXPECT_EQ(zXML::RecordToBuffer(&body, &document, zXML::kOptAttributes | zXML::kOptText, false, true), 0);
	const std::string path = zXMLTest::TempPath("to_peer.xml");
	FILE* file = fopen(path.c_str(), "wb");
	if (file == nullptr)
		return "";
	fwrite(body.Data(), 1, body.Length(), file);
	fclose(file);
	// The word "load" matches none of the script's named kinds, which sends it to the branch that
	// parses the file.
	return peer("load " + path);
}

TEST(zXMLRPCPeer, WeReadThePeersCall)
{
	std::unique_ptr<zRecord> document = from_peer("call");
	zXMLRPC rpc(document.get());
	EXPECT_STREQ(rpc.GetMethod(), "SetSourceFromMenuItem");
	int32_t number = 0;
	ASSERT_EQ(rpc.GetInt32Param(0, &number), 0);
	EXPECT_EQ(number, 7);
	zString text;
	ASSERT_EQ(rpc.GetStringParam(1, &text), 0);
	EXPECT_STREQ(text.String(), "a <b> & c");
	bool flag = false;
	ASSERT_EQ(rpc.GetBoolParam(2, &flag), 0);
	EXPECT_TRUE(flag);
	// The flag is true from the parameter before, so a getter that wrote nothing would be caught
	// here.
	ASSERT_EQ(rpc.GetBoolParam(3, &flag), 0);
	EXPECT_FALSE(flag);
	zRecord members;
	ASSERT_EQ(rpc.GetStructParam(4, &members), 0);
	EXPECT_EQ(members.AsInt32("width", 0), 640);
	EXPECT_STREQ(members.AsCString("title", ""), "Screen");
	zRecord entries;
	ASSERT_EQ(rpc.GetStructArrayParam(5, &entries), 0);
	ASSERT_EQ(entries.ChildCount(), 2);
	EXPECT_EQ(entries.Child(1)->AsInt32("index", -1), 1);
	// The string still holds "a <b> & c" from parameter 1, so this shows that an empty value is
	// really written and not just skipped.
	ASSERT_EQ(rpc.GetStringParam(6, &text), 0);
	EXPECT_STREQ(text.String(), "");
}

TEST(zXMLRPCPeer, WeReadThePeersResponseAndFault)
{
	std::unique_ptr<zRecord> response = from_peer("response");
	zXMLRPC rpc(response.get());
	EXPECT_FALSE(rpc.IsFault());
	zString text;
	ASSERT_EQ(rpc.GetStringParam(0, &text), 0);
	EXPECT_STREQ(text.String(), "done");

	std::unique_ptr<zRecord> fault = from_peer("fault");
	zXMLRPC faultRPC(fault.get());
	EXPECT_TRUE(faultRPC.IsFault());
	int32_t code = 0;
	EXPECT_TRUE(faultRPC.FaultInfo(&text, &code));
	EXPECT_EQ(code, 3);
	EXPECT_STREQ(text.String(), "Bad <thing>");
}

TEST(zXMLRPCPeer, ThePeerReadsOurs)
{
	zRecord shape;
	shape.SetInt32("width", 640);
	shape.SetCString("title", "Screen <1> & \"2\"");
	// The nested record is a child, not a variable. Its tag becomes the member name, and it is
	// expected after the variables, as python's dict keeps the order of the document.
	zRecord* crop = new zRecord("crop");
	crop->SetInt32("left", 3);
	shape.AddChild(crop);
	zRecord list;
	for (int32_t i = 0; i < 2; i++) {
		zRecord* entry = new zRecord();
		entry->SetInt32("index", i);
		list.AddChild(entry);
	}
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod("Snapshot");
	rpc.AppendStringParam("caf\xc3\xa9 \t<tab>");
	rpc.AppendInt32Param(-5);
	rpc.AppendStructParam(shape);
	rpc.AppendStructArrayParam(list);
	EXPECT_EQ(to_peer(call),
		"[\"Snapshot\", [\"caf\\u00e9 \\t<tab>\", -5, "
		"{\"width\": 640, \"title\": \"Screen <1> & \\\"2\\\"\", \"crop\": {\"left\": 3}}, "
		"[{\"index\": 0}, {\"index\": 1}]]]");

	// A response carries no method name, so loads returns None for it and the JSON starts with
	// null.
	zRecord response;
	zXMLRPC reply(&response);
	reply.MakeResponse();
	reply.AppendStringParam("done");
	EXPECT_EQ(to_peer(response), "[null, [\"done\"]]");

	zRecord fault;
	zXMLRPC faultRPC(&fault);
	faultRPC.MakeResponse();
	faultRPC.SetFault("Error executing method", -21001);
	EXPECT_EQ(to_peer(fault), "[\"fault\", -21001, \"Error executing method\"]");
}

}  // namespace
