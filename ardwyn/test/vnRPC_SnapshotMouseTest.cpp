/*
 * Tests how cursor shapes are numbered and handed out. A fake source returns whatever cursor the
 * test has put in it; MouseInfo gives each distinct image a number, and the remote method later
 * returns the pixels for that number. A shape therefore has to pass through MouseInfo before it
 * can be requested.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "cMultipartRecord.h"
#include "vnRPC_SnapshotMouse.h"
#include "vnSnapshot.h"
#include "zCritical.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zXMLRPC.h"
#include "xRef.h"

namespace {

// A source whose cursor image the test sets; no cursor when hidden.
class CursorSource : public vnSnapshot {
public:
	// The bytes hold height * rowBytes, padding included.
	struct Cursor {
		int32_t width;
		int32_t height;
		int32_t rowBytes;
		std::vector<uint8_t> bytes;
	};

	// The screen side is stubbed out, with grabs that fail, because these tests use only the
	// cursor and the opening of the source.
	vnSnapshotBuffer* NewBuffer() override { return nullptr; }
	bool IsScreenSaverActive() override { return false; }
	int32_t Grab(vnSnapshotBuffer**, const zRect&, zRect*) override { return -1; }
	zRect MaximumRect() override { return zRect(); }
	int32_t MouseInfo(zRect& outRect, zBuffer& outPixels, int32_t& outRowBytes, uint32_t& outColorSpace) override
	{
		if (hidden)
			return -1;
		// Grown, never shrunk, like the X11 source's buffer: it may hold
		// more bytes than the image.
		if (outPixels.Length() < cursor.bytes.size())
			outPixels.ResizeTo(uint32_t(cursor.bytes.size()), 0);
		// After a larger cursor, old bytes stay behind the new image, so the reader must take the
		// size from height and row bytes, not from the buffer's length.
		memcpy(outPixels.Data(), cursor.bytes.data(), cursor.bytes.size());
		// The edges are inclusive: a cursor 2 wide at x = 10 spans 10..11.
		outRect = zRect(at.x, at.y, at.x + cursor.width - 1, at.y + cursor.height - 1);
		outRowBytes = cursor.rowBytes;
		outColorSpace = kColorSpaceCursor;
		return 0;
	}

	Cursor cursor;
	zPoint at;
	bool hidden = false;
	int32_t opens = 0;

protected:
	int32_t do_open() override
	{
		++opens;
		return 0;
	}
	void do_close() override {}
};

CursorSource::Cursor make_cursor(int32_t width, int32_t height, int32_t rowBytes, uint8_t seed)
{
	CursorSource::Cursor cursor{width, height, rowBytes, std::vector<uint8_t>(size_t(height * rowBytes))};
	// Equal seeds give equal leading bytes, so an image with fewer rows is an exact prefix of a
	// taller one. Seed 1 starts 1, 8, 15; another seed differs from the first byte on.
	for (size_t i = 0; i < cursor.bytes.size(); ++i)
		cursor.bytes[i] = uint8_t(seed + i * 7);
	return cursor;
}

// The source and the lock are declared before the executor that points to them, so they are built
// first and destroyed last.
struct MouseFixture {
	CursorSource source;
	std::unique_ptr<zCritical> lock{zCritical::Factory(1)};
	xRef<vnRPC_SnapshotMouse> mouse{new vnRPC_SnapshotMouse(lock.get(), &source, 4242)};
};

TEST(vnRPC_SnapshotMouse, NumbersShapesByTheirWholeImage)
{
	MouseFixture f;
	// Building the executor opens the source once, before any cursor is asked for.
	EXPECT_EQ(f.source.opens, 1);
	const CursorSource::Cursor arrow = make_cursor(2, 4, 8, 1);
	const CursorSource::Cursor hand = make_cursor(2, 4, 8, 2);
	// The arrow's bytes, but one pixel wide with padded rows.
	const CursorSource::Cursor narrowArrow = make_cursor(1, 4, 8, 1);
	// The arrow's first rows as a shorter image.
	const CursorSource::Cursor shortArrow = make_cursor(2, 2, 8, 1);
	struct ShapeCase {
		const char* name;
		const CursorSource::Cursor* cursor;
		zPoint at;
		int32_t result;
		uint32_t number;
	};
	// The order matters, since each row builds on the numbers given before it. Width and row count
	// belong to a shape's identity as well as its bytes: the short arrow is the first 16 of the
	// arrow's 32 bytes and still gets its own number. A hidden cursor neither uses up a number nor
	// makes the executor forget earlier shapes.
	const ShapeCase kCases[] = {
		{ "the first shape is 1", &arrow, zPoint(10, 20), 0, 1 },
		{ "another shape is 2", &hand, zPoint(11, 21), 0, 2 },
		{ "the first again is 1", &arrow, zPoint(-5, 3), 0, 1 },
		{ "same bytes, another width", &narrowArrow, zPoint(0, 0), 0, 3 },
		{ "fewer rows of the same bytes", &shortArrow, zPoint(0, 0), 0, 4 },
		{ "hidden cursor", nullptr, zPoint(0, 0), -1, 0 },
		{ "the narrow one again", &narrowArrow, zPoint(1, 1), 0, 3 },
	};
	for (const ShapeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		f.source.hidden = c.cursor == nullptr;
		if (c.cursor != nullptr)
			f.source.cursor = *c.cursor;
		f.source.at = c.at;
		zPoint location(-1, -1);
		uint32_t number = 0;
		ASSERT_EQ(f.mouse->MouseInfo(location, number), c.result);
		if (c.result < 0)
			continue;
		EXPECT_EQ(number, c.number);
		EXPECT_EQ(location.x, c.at.x);
		EXPECT_EQ(location.y, c.at.y);
	}
}

zRecord* mouse_request(const char* method, const char* idText)
{
	// The caller owns the returned record. A null idText leaves the parameter out altogether,
	// which is a failure case of its own.
	zRecord* request = new zRecord();
	zXMLRPC call(request);
	call.SetMethod(method);
	if (idText != nullptr) {
		zRecord parameters;
		parameters.SetAuto(zStringID::ID("mouse_id"), idText);
		call.AppendStructParam(parameters);
	}
	return request;
}

TEST(vnRPC_SnapshotMouse, GivesAShapeOnceAsAPartOfExactlyItsRows)
{
	MouseFixture f;
	f.source.cursor = make_cursor(3, 5, 16, 9);  // padded rows
	zPoint location;
	uint32_t number = 0;
	// This registers the shape as number 1, the only number the requests below can be answered
	// for.
	ASSERT_EQ(f.mouse->MouseInfo(location, number), 0);

	EXPECT_TRUE(f.mouse->RPC_ImplementsMethod("snapshotmouse"));
	EXPECT_FALSE(f.mouse->RPC_ImplementsMethod(""));
	EXPECT_FALSE(f.mouse->RPC_ImplementsMethod(nullptr));
	EXPECT_FALSE(f.mouse->RPC_ImplementsMethod("Snapshot"));

	std::unique_ptr<zRecord> request(mouse_request("SNAPSHOTMOUSE", "1"));
	zRecord reply;
	zRecord attachments;
	cMultipartRecord parts(&attachments);
	parts.AddSection(0, "text/xml; charset=UTF-8");
	zList<cBuffer*> buffers;
	ASSERT_EQ(f.mouse->RPC_ExecuteMethod("SNAPSHOTMOUSE", *request, reply, attachments, buffers), 0);
	EXPECT_STREQ(reply.AsCString(kVarXMLTag, ""), "response");
	EXPECT_EQ(reply.AsInt32("error", -9), 0);
	EXPECT_EQ(reply.AsUInt32("instance", 0), 4242u);
	EXPECT_EQ(reply.AsInt32("width", 0), 3);
	EXPECT_EQ(reply.AsInt32("height", 0), 5);
	EXPECT_EQ(reply.AsInt32("rowbytes", 0), 16);
	EXPECT_EQ(uint32_t(reply.AsInt32("colorspace", 0)), kColorSpaceCursor);
	EXPECT_EQ(reply.AsRect("section_rect_1", zRect()), zRect(0, 0, 2, 4));
	// The "cid:" reference here and the bracketed Content-ID below must name the same part, as
	// that is how a multipart/related reader finds the pixels.
	EXPECT_STREQ(reply.AsCString("mouse_shape", ""), "cid:id_mouse_shape");
	EXPECT_STREQ(attachments.AsCString(kMultipartContentTypeID, ""), "multipart/related");
	ASSERT_EQ(parts.SectionCount(), 2);
	cMultipartRecord::Section section;
	ASSERT_EQ(parts.GetSection(section, 1), 0);
	EXPECT_EQ(section.GetDataSize(), 5 * 16);
	EXPECT_STREQ(section.HeaderByName("Content-ID", ""), "<id_mouse_shape>");
	EXPECT_STREQ(section.HeaderByName("Content-Type", ""), "application/cursor-binary");
	ASSERT_EQ(buffers.Count(), 1u);
	cBuffer* part = buffers.ItemAt(0);
	// Five rows of 16 bytes make 80, padding included, though only 12 bytes of each row are
	// pixels.
	ASSERT_EQ(part->Size(), 5 * 16);
	EXPECT_EQ(memcmp(part->Data(), f.source.cursor.bytes.data(), 5 * 16), 0);
	buffers.RemoveAndReleaseAll();

	struct FailCase { const char* name; const char* id; };
	const FailCase kFails[] = { { "number 0", "0" }, { "a number never given", "2" }, { "no parameter", nullptr },
		{ "not a number", "arrow" } };
	for (const FailCase& c : kFails) {
		SCOPED_TRACE(c.name);
		std::unique_ptr<zRecord> bad(mouse_request("SnapshotMouse", c.id));
		zRecord badReply;
		zRecord badAttachments;
		// The list was emptied after the good call, so finding it empty shows that the failed call
		// added no part.
		EXPECT_EQ(f.mouse->RPC_ExecuteMethod("SnapshotMouse", *bad, badReply, badAttachments, buffers), -1);
		EXPECT_EQ(badReply.AsInt32("error", 0), -1);
		EXPECT_TRUE(buffers.IsEmpty());
	}
	EXPECT_EQ(f.mouse->RPC_ExecuteMethod("Snapshot", *request, reply, attachments, buffers), -1);
}

}  // namespace
