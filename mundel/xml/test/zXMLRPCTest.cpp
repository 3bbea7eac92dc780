/*
 * Exercises zXMLRPC as a view over a zRecord tree: calls, responses and faults are built through
 * its setters or parsed from literal XML, then read through its getters. Round trips pass through
 * over_the_wire, which writes the tree to a buffer and parses it into a new record, so values have
 * to survive as text. Parameters are read by a zero-based index in the order they were appended. A
 * getter returns 0 when it has read the value and -1 when the parameter is absent or has another
 * shape.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "zBuffer.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"
#include "zXMLTestSupport.h"

namespace {

// Both options are needed, as parameter values are text inside elements and would be lost with
// attributes alone.
constexpr uint32_t kAttrText = zXML::kOptAttributes | zXML::kOptText;
constexpr uint32_t kRPCPeerRead = 255;  // how the HTTP layer reads bodies

// The document as the HTTP layer sends it, read back as the other side does.
std::unique_ptr<zRecord> over_the_wire(const zRecord& document)
{
	// The result shares nothing with the document passed in, so the checks see only what the
	// written bytes carried. Callers keep it in a local while a zXMLRPC reads through its pointer.
	zBuffer body;
	EXPECT_EQ(zXML::RecordToBuffer(&body, &document, kAttrText, false, true), 0);
	auto received = std::make_unique<zRecord>();
	EXPECT_EQ(zXML::BufferToRecord(received.get(), body, kRPCPeerRead), 0);
	return received;
}

TEST(zXMLRPC, CallShape)
{
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod("Snapshot");
	rpc.AppendStringParam("a & b");
	rpc.AppendInt32Param(-5);
	// Setting the method again after parameters exist must replace the name in place: the expected
	// text has one methodName, still ahead of params.
	rpc.SetMethod("SnapshotByDiffs");
	EXPECT_EQ(zXMLTest::Write(call, kAttrText),
		"<methodCall><methodName>SnapshotByDiffs</methodName><params>"
		"<param><value><string>a &amp; b</string></value></param>"
		"<param><value><int>-5</int></value></param></params></methodCall>");
	EXPECT_STREQ(rpc.GetMethod(), "SnapshotByDiffs");
	EXPECT_EQ(zXMLRPC(static_cast<const zRecord*>(&call)).GetMethod(), std::string("SnapshotByDiffs"));
	// Without a method the getter returns a null pointer, not an empty string, so callers have to
	// test for it.
	zRecord empty;
	EXPECT_EQ(zXMLRPC(&empty).GetMethod(), nullptr);
}

TEST(zXMLRPC, EveryParameterKindRoundTrips)
{
	// One record covers an integer, text with markup, a float, a bool and a nested record. It is
	// sent both as a struct and as a record below, because the two forms keep different things.
	zRecord shape("source");
	shape.SetInt32("width", 640);
	shape.SetCString("title", "Screen <1>");
	shape.SetFloat("ratio", 0.5f);
	shape.SetBool("flag", true);
	zRecord* nested = new zRecord("crop");
	nested->SetInt32("left", 3);
	shape.AddChild(nested);
	zRecord list;
	for (int32_t i = 0; i < 3; i++) {
		zRecord* entry = new zRecord();
		entry->SetInt32("index", i);
		list.AddChild(entry);
	}

	zRecord call;
	zXMLRPC out(&call);
	out.SetMethod("SetSourceFromMenuItem");
	out.AppendStringParam("text\twith <markup> & tab");
	// This is the smallest int32_t. It is written as a subtraction because 2147483648 does not fit
	// an int, so its negation would have a wider type.
	out.AppendInt32Param(-2147483647 - 1);
	out.AppendBoolParam(true);
	out.AppendStructParam(shape);
	out.AppendStructArrayParam(list);
	out.AppendZRecordParam(shape);
	out.AppendStringParam("");

	std::unique_ptr<zRecord> received = over_the_wire(call);
	zXMLRPC in(static_cast<const zRecord*>(received.get()));
	EXPECT_STREQ(in.GetMethod(), "SetSourceFromMenuItem");
	zString text;
	ASSERT_EQ(in.GetStringParam(0, &text), 0);
	EXPECT_STREQ(text.String(), "text\twith <markup> & tab");
	int32_t number = 0;
	ASSERT_EQ(in.GetInt32Param(1, &number), 0);
	EXPECT_EQ(number, -2147483647 - 1);
	bool flag = false;
	ASSERT_EQ(in.GetBoolParam(2, &flag), 0);
	EXPECT_TRUE(flag);

	zRecord members;
	ASSERT_EQ(in.GetStructParam(3, &members), 0);
	EXPECT_EQ(members.AsInt32("width", 0), 640);
	EXPECT_STREQ(members.AsCString("title", ""), "Screen <1>");
	// One half is exact in binary, which makes an exact comparison valid after the trip through
	// text.
	EXPECT_EQ(members.AsFloat("ratio", 0), 0.5f);
	EXPECT_EQ(members.AsInt32("flag", 0), 1);
	EXPECT_STREQ(members.AsCString("crop", "absent"), "");  // a nested struct gives no text

	zRecord entries;
	ASSERT_EQ(in.GetStructArrayParam(4, &entries), 0);
	ASSERT_EQ(entries.ChildCount(), 3);
	EXPECT_EQ(entries.Child(2)->AsInt32("index", -1), 2);
	// The records of an array come back without a tag, so the element that carried them leaves no
	// trace in the result.
	EXPECT_FALSE(entries.Child(0)->ExistsID(kVarXMLTag));

	zRecord copy;
	ASSERT_EQ(in.GetZRecordParam(5, &copy), 0);
	// The record form keeps the whole tree, nested record included, but its top element arrives as
	// "record". Putting the tag "source" back lets both trees be compared as written XML.
	EXPECT_STREQ(copy.AsCString(kVarXMLTag, ""), "record");
	copy.SetCString(kVarXMLTag, "source");
	EXPECT_EQ(zXMLTest::Write(copy, kAttrText), zXMLTest::Write(shape, kAttrText));

	ASSERT_EQ(in.GetStringParam(6, &text), 0);
	EXPECT_STREQ(text.String(), "");
}

TEST(zXMLRPC, GettersRefuseOtherShapes)
{
	zRecord document;
	ASSERT_EQ(zXML::ParseBuffer(kRPCPeerRead, &document,
		"<methodCall><methodName>m</methodName><params>"
		"<param><value>untyped</value></param>"
		"<param><value><int>7</int></value></param>"
		"<param><value><boolean>1</boolean></value></param>"
		"<param><value><boolean>yes</boolean></value></param>"
		"<param><value><struct><member><name>n</name><value><string>123</string></value></member>"
		"<member><name>nameless</name></member><member><name>e</name><value></value></member></struct></value></param>"
		"</params></methodCall>", -1), 0);
	zXMLRPC rpc(static_cast<const zRecord*>(&document));
	// The preset text shows that a refused read leaves the caller's value alone.
	zString text("kept");
	// Parameter 0 has no type element inside its value, parameter 1 is an integer, and 9 lies past
	// the last index, 4. All are refused as strings.
	EXPECT_EQ(rpc.GetStringParam(0, &text), -1);
	EXPECT_EQ(rpc.GetStringParam(1, &text), -1);
	EXPECT_EQ(rpc.GetStringParam(9, &text), -1);
	EXPECT_STREQ(text.String(), "kept");
	zRecord untouched("mine");
	EXPECT_EQ(rpc.GetZRecordParam(1, &untouched), -1);
	EXPECT_STREQ(untouched.AsCString(kVarXMLTag, ""), "mine");
	int32_t number = 0;
	// Parameter 1 is a good integer, so the refusal comes from the null output pointer alone.
	EXPECT_EQ(rpc.GetInt32Param(1, nullptr), -1);
	EXPECT_EQ(rpc.GetInt32Param(2, &number), -1);
	bool flag = false;
	// A boolean reads when its text is 1, while "yes" in parameter 3 is refused.
	EXPECT_EQ(rpc.GetBoolParam(2, &flag), 0);
	EXPECT_TRUE(flag);
	EXPECT_EQ(rpc.GetBoolParam(3, &flag), -1);
	zRecord members;
	EXPECT_EQ(rpc.GetStructParam(1, &members), -1);
	ASSERT_EQ(rpc.GetStructParam(4, &members), 0);
	// The member was sent as a string, yet it is stored as an integer: the text "123" decides the
	// type, not the element around it.
	EXPECT_EQ(members.VariableTypeByID(zStringID::ID("n")), zVariable::kTypeInt32);
	EXPECT_EQ(members.AsInt32("n", 0), 123);
	EXPECT_EQ(members.VariableCount(), 1);  // members without a name or a value are skipped
	zRecord entries;
	EXPECT_EQ(rpc.GetStructArrayParam(4, &entries), -1);
}

// Peers spell a 32-bit integer <int> or <i4>; both read, nothing else does.
TEST(zXMLRPC, IntegerParamsReadBothSpellings)
{
	zRecord document;
	ASSERT_EQ(zXML::ParseBuffer(kRPCPeerRead, &document,
		"<methodResponse><params>"
		"<param><value><int>-12</int></value></param>"
		"<param><value><i4>2147483647</i4></value></param>"
		"<param><value><i8>5</i8></value></param>"
		"</params></methodResponse>", -1), 0);
	zXMLRPC rpc(static_cast<const zRecord*>(&document));
	int32_t number = 0;
	ASSERT_EQ(rpc.GetInt32Param(0, &number), 0);
	EXPECT_EQ(number, -12);
	ASSERT_EQ(rpc.GetInt32Param(1, &number), 0);
	EXPECT_EQ(number, 2147483647);
	// The value 5 would fit, but the element name i8 is not accepted. The number keeps 2147483647
	// from the read before.
	EXPECT_EQ(rpc.GetInt32Param(2, &number), -1);
	EXPECT_EQ(number, 2147483647);
}

TEST(zXMLRPC, Faults)
{
	zRecord response;
	zXMLRPC rpc(&response);
	rpc.MakeResponse();
	rpc.SetFault("Bad", 3);
	EXPECT_TRUE(rpc.IsFault());
	std::unique_ptr<zRecord> received = over_the_wire(response);
	zString text;
	int32_t code = 0;
	EXPECT_TRUE(zXMLRPC(received.get()).FaultInfo(&text, &code));
	EXPECT_STREQ(text.String(), "Bad");
	EXPECT_EQ(code, 3);

	// A response that already has a parameter does not become a fault: SetFault after
	// AppendStringParam has no effect that IsFault can see.
	zRecord late;
	zXMLRPC lateRPC(&late);
	lateRPC.MakeResponse();
	lateRPC.AppendStringParam("first");
	lateRPC.SetFault("after params", 4);
	EXPECT_FALSE(lateRPC.IsFault());
	// Unlike the parameter getters, FaultInfo does write when there is no fault: the code goes
	// from 9 to 0.
	code = 9;
	EXPECT_FALSE(lateRPC.FaultInfo(&text, &code));
	EXPECT_EQ(code, 0);
}

TEST(zXMLRPC, ReadOnlyViewsWriteNothing)
{
	// The const record selects the read-only constructor, after which every setter called here
	// must leave the document as it was.
	const zRecord document("untouched");
	zXMLRPC rpc(&document);
	rpc.SetMethod("m");
	rpc.AppendStringParam("x");
	rpc.SetFault("f", 1);
	rpc.MakeResponse();
	EXPECT_EQ(zXMLTest::Write(document, kAttrText), "<untouched />");
}

TEST(zXMLRPC, PeerStructsRegisterNoNewNames)
{
	zRecord document;
	ASSERT_EQ(zXML::ParseBuffer(kRPCPeerRead, &document,
		"<methodResponse><params><param><value><struct>"
		"<member><name>what</name><value><int>1</int></value></member>"
		"<member><name>zxmlrpc_never_registered</name><value><int>2</int></value></member>"
		"</struct></value></param></params></methodResponse>", -1), 0);
	zXMLRPC rpc(&document);
	// With this switch on, a member whose name has no ID yet is left out instead of being given
	// one. The name "what" is known already, so one variable remains.
	rpc.ReadKnownNamesOnly(true);
	zRecord members;
	ASSERT_EQ(rpc.GetStructParam(0, &members), 0);
	EXPECT_EQ(members.AsInt32(kVarWhat, 0), 1);
	EXPECT_EQ(members.VariableCount(), 1);
	// The lookup gives 0 for a name without an ID. The registry is shared by the whole process, so
	// no other test may use this name.
	EXPECT_EQ(zStringID::Default()->IDForString("zxmlrpc_never_registered", true), 0u);
}

TEST(zXMLRPC, StructMembersKeepTheirIDsAndNeverTheElementsOwn)
{
	const zVarID kUnnamed = 'zQ9!';  // printable bytes, no registered name
	// The test means something only while this ID has no name, since the member must then travel
	// under a generated one and still return to the same ID.
	ASSERT_EQ(zStringID::Default()->StringForID(kUnnamed, nullptr), nullptr);
	zRecord members;
	members.SetInt32(kUnnamed, 7);
	members.SetInt32(kVarWhat, 1);
	zRecord call;
	zXMLRPC(&call).AppendStructParam(members);
	std::unique_ptr<zRecord> received = over_the_wire(call);
	zRecord back;
	ASSERT_EQ(zXMLRPC(received.get()).GetStructParam(0, &back), 0);
	EXPECT_EQ(back.AsInt32(kUnnamed, 0), 7);
	EXPECT_EQ(back.AsInt32(kVarWhat, 0), 1);

	// Members with the reserved names would retag the resulting record or turn it into text. They
	// are dropped, and the ordinary member beside them is still read.
	zRecord document;
	ASSERT_EQ(zXML::ParseBuffer(kRPCPeerRead, &document,
		"<methodResponse><params><param><value><struct>"
		"<member><name>_xml_tag</name><value><string>renamed</string></value></member>"
		"<member><name>_xml_text</name><value><string>text</string></value></member>"
		"<member><name>what</name><value><int>1</int></value></member>"
		"</struct></value></param></params></methodResponse>", -1), 0);
	zRecord peer;
	ASSERT_EQ(zXMLRPC(&document).GetStructParam(0, &peer), 0);
	EXPECT_FALSE(peer.ExistsID(kVarXMLTag));
	EXPECT_FALSE(peer.ExistsID(kVarXMLText));
	EXPECT_EQ(peer.AsInt32(kVarWhat, 0), 1);
}

}  // namespace
