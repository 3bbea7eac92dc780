/*
 * Checks that streams over chunked memory, a caller's fixed block and a growable buffer agree on
 * seeking, reading and sizing, and tests where they differ. stream_kinds builds one of each sort
 * over the same text, so the shared tests drive them through zStream alone. The per-class tests
 * cover growth, fixed capacity and views of foreign memory. The Streams tests then copy and
 * compare whole streams, where the current positions often decide what is transferred.
 */
#include "zMemoryStream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "zBuffer.h"
#include "zBufferStream.h"
#include "zErrors.h"
#include "zMemPtrStream.h"

namespace {

// Drains the stream from its current position in blocks of seven, which do not line up with chunks
// of four. Ten bytes come as 7, 3 and then a failing read with count 0, so Read must set the count
// on failure too.
std::string read_rest(zStream& stream)
{
	std::string text;
	char block[7];
	int32_t count = 0;
	int32_t result = 0;
	do {
		result = stream.Read(block, sizeof block, &count);
		text.append(block, static_cast<size_t>(count));
	} while (result == 0 && count > 0);
	return text;
}

std::string as_text(const zBuffer& buffer)
{
	return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length());
}

// A stream of each memory kind holding the given text, position 0.
struct StreamKind {
	const char* name;
	std::function<std::unique_ptr<zStream>(const std::string& text)> make;
};

// Backing storage for the kinds that do not own their bytes. It must outlive the streams and their
// makers, and memory limits a text to 64 bytes.
struct Holder {
	zBuffer buffer;
	char memory[64] = {};
};

// The makers capture the holder pointer and overwrite its earlier text, so use one stream of a
// kind at a time.
std::vector<StreamKind> stream_kinds(Holder* holder)
{
	return {
		{ "zMemoryStream",
			[](const std::string& text) {
				auto stream = std::make_unique<zMemoryStream>(4);
				stream->Write(text.data(), static_cast<int32_t>(text.size()), nullptr);
				// Writing moves the position to the end, so rewind to match the other kinds, which
				// start at 0.
				stream->Seek(0, zStream::kFromStart);
				return std::unique_ptr<zStream>(std::move(stream));
			} },
		{ "zMemPtrStream",
			[holder](const std::string& text) {
				memcpy(holder->memory, text.data(), text.size());
				return std::unique_ptr<zStream>(
					std::make_unique<zMemPtrStream>(holder->memory, text.size()));
			} },
		{ "zBufferStream",
			[holder](const std::string& text) {
				holder->buffer.SetAndCopyData(text.data(), static_cast<uint32_t>(text.size()), 0);
				return std::unique_ptr<zStream>(std::make_unique<zBufferStream>(&holder->buffer, 0));
			} },
	};
}

struct MemorySeekCase {
	int64_t offset;
	int32_t mode;
	int32_t result;
	int64_t position;  // from position 4 in ten bytes
};

struct FastReadLog {
	std::vector<std::string> blocks;
	std::vector<bool> lasts;
	size_t stopAfter = 0;  // nonzero: fail on that block
};

// A nonzero answer tells FastRead to stop. With stopAfter 0 the comparison never matches, because
// the size is at least 1 after the push.
int32_t log_block(void* context, const void* bytes, int32_t count, bool last)
{
	FastReadLog* log = static_cast<FastReadLog*>(context);
	log->blocks.emplace_back(static_cast<const char*>(bytes), static_cast<size_t>(count));
	log->lasts.push_back(last);
	return log->blocks.size() == log->stopAfter ? -77 : 0;
}

}  // namespace

TEST(zMemoryStream, GrowsInChunksAndReadsBack)
{
	zMemoryStream stream(4);
	int32_t written = 0;
	ASSERT_EQ(stream.Write("0123456789", 10, &written), 0);
	EXPECT_EQ(written, 10);
	int64_t size = 0;
	ASSERT_EQ(stream.StreamSize(&size), 0);
	EXPECT_EQ(size, 10);
	EXPECT_EQ(stream.OptimalBufferSize(), 4);

	ASSERT_EQ(stream.Seek(0, zStream::kFromStart), 0);
	char bytes[100];
	int32_t received = 0;
	EXPECT_EQ(stream.Read(bytes, 100, &received), 0);  // reaching the end exactly is no error
	EXPECT_EQ(std::string(bytes, static_cast<size_t>(received)), "0123456789");
	EXPECT_EQ(stream.Read(bytes, 100, &received), zerr_end_of_stream);
	EXPECT_EQ(received, 0);

	// Overwriting across chunk boundaries, then growing past the end.
	ASSERT_EQ(stream.Seek(3, zStream::kFromStart), 0);
	// Length -1 makes Write measure the string. The five bytes cover offsets 3 to 7, giving
	// 012abcde89; the next write replaces 89 and adds one byte, for a size of 11.
	ASSERT_EQ(stream.Write("abcde", -1, nullptr), 0);
	ASSERT_EQ(stream.Seek(8, zStream::kFromStart), 0);
	ASSERT_EQ(stream.Write("XYZ", 3, nullptr), 0);
	ASSERT_EQ(stream.Seek(0, zStream::kFromStart), 0);
	EXPECT_EQ(read_rest(stream), "012abcdeXYZ");

	// Truncate cuts at the position, so offset 5 leaves five bytes. ReadAll then returns the whole
	// stream without moving the position.
	ASSERT_EQ(stream.Seek(5, zStream::kFromStart), 0);
	EXPECT_EQ(stream.Truncate(), 0);
	uint8_t* array = nullptr;
	ASSERT_EQ(stream.ReadAll(&array, &size), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(array), static_cast<size_t>(size)), "012ab");
	EXPECT_EQ(stream.Position(), 5);
	stream.FreeReadAll(array);

	zBuffer buffer;
	ASSERT_EQ(stream.ReadAll(&buffer), 0);
	EXPECT_EQ(as_text(buffer), "012ab");

	EXPECT_EQ(stream.Close(), 0);
	ASSERT_EQ(stream.StreamSize(&size), 0);
	EXPECT_EQ(size, 0);
	// An empty stream gives a null array, so there is nothing to free, and the buffer that still
	// held 012ab is emptied below.
	ASSERT_EQ(stream.ReadAll(&array, &size), 0);
	EXPECT_EQ(array, nullptr);
	EXPECT_EQ(size, 0);
	ASSERT_EQ(stream.ReadAll(&buffer), 0);
	EXPECT_EQ(buffer.Length(), 0u);
}

TEST(zMemoryStream, ReadOnlyBufferServesCallerBytes)
{
	char bytes[] = "caller's bytes";
	zMemoryStream stream(4);
	stream.Write("old", 3, nullptr);
	// Replaces the written text and rewinds; 14 leaves out the literal's terminating null.
	stream.SetReadOnlyBuffer(bytes, 14);
	EXPECT_EQ(stream.Ability(), zStream::kReadOnly);
	EXPECT_EQ(stream.Position(), 0);
	EXPECT_EQ(read_rest(stream), "caller's bytes");

	ASSERT_EQ(stream.Seek(0, zStream::kFromStart), 0);
	// Starts at -1 so that the 0 below proves a refused Write still sets the count.
	int32_t written = -1;
	EXPECT_EQ(stream.Write("XX", 2, &written), -1);
	EXPECT_EQ(written, 0);
	EXPECT_STREQ(bytes, "caller's bytes");
	EXPECT_EQ(stream.Position(), 0);
}

TEST(MemoryStreams, SeekStaysInsideTheStream)
{
	// Offsets from the end count backwards, so 3 gives 10 - 3 = 7 and -1 would lie past the end.
	// INT64_MAX + 4 does not fit in 64 bits, so that seek must be refused without relying on the
	// sum.
	const MemorySeekCase kCases[] = {
		{ 0, zStream::kFromStart, 0, 0 },
		{ 10, zStream::kFromStart, 0, 10 },
		{ 7, zStream::kFromStart, 0, 7 },
		{ 11, zStream::kFromStart, -1, 4 },
		{ -1, zStream::kFromStart, -1, 4 },
		{ 0, zStream::kFromEnd, 0, 10 },
		{ 3, zStream::kFromEnd, 0, 7 },
		{ 10, zStream::kFromEnd, 0, 0 },
		{ 11, zStream::kFromEnd, -1, 4 },
		{ -1, zStream::kFromEnd, -1, 4 },
		{ -4, zStream::kFromCurrent, 0, 0 },   // exactly the start
		{ 6, zStream::kFromCurrent, 0, 10 },   // exactly the end
		{ 0, zStream::kFromCurrent, 0, 4 },
		{ -5, zStream::kFromCurrent, -1, 4 },
		{ 7, zStream::kFromCurrent, -1, 4 },
		{ INT64_MAX, zStream::kFromCurrent, -1, 4 },
		{ INT64_MIN, zStream::kFromCurrent, -1, 4 },
		{ 1, 3, -1, 4 },
	};
	Holder holder;
	for (const StreamKind& kind : stream_kinds(&holder)) {
		for (const MemorySeekCase& c : kCases) {
			SCOPED_TRACE(testing::Message() << kind.name << " offset " << c.offset << " mode "
											<< c.mode);
			std::unique_ptr<zStream> stream = kind.make("0123456789");
			ASSERT_EQ(stream->Seek(4, zStream::kFromStart), 0);
			EXPECT_EQ(stream->Seek(c.offset, c.mode), c.result);
			EXPECT_EQ(stream->Position(), c.position);
		}
	}
}

TEST(MemoryStreams, SizeAndReadsAgree)
{
	Holder holder;
	for (const StreamKind& kind : stream_kinds(&holder)) {
		SCOPED_TRACE(kind.name);
		std::unique_ptr<zStream> stream = kind.make("abcdefghij");
		ASSERT_EQ(stream->Seek(3, zStream::kFromStart), 0);
		int64_t size = 0;
		ASSERT_EQ(stream->StreamSize(&size), 0);
		EXPECT_EQ(size, 10);
		EXPECT_EQ(stream->Position(), 3);  // measuring keeps the position
		EXPECT_EQ(read_rest(*stream), "defghij");
		char byte = 0;
		int32_t received = -1;
		EXPECT_EQ(stream->Read(&byte, 1, &received), zerr_end_of_stream);
		EXPECT_EQ(received, 0);
	}
}

TEST(MemoryStreams, FastReadDeliversEveryBlockAndStops)
{
	zMemoryStream empty(16);
	FastReadLog log;
	// Even an empty stream calls back once, with an empty block marked last, so a consumer still
	// learns that the data has ended.
	EXPECT_EQ(empty.FastRead(&log, log_block), 0);
	ASSERT_EQ(log.blocks.size(), 1u);
	EXPECT_EQ(log.blocks[0], "");
	EXPECT_TRUE(log.lasts[0]);

	zMemoryStream stream(4);
	stream.Write("0123456789", 10, nullptr);
	stream.Seek(0, zStream::kFromStart);
	FastReadLog all;
	EXPECT_EQ(stream.FastRead(&all, log_block), 0);
	// Ten bytes come as 4 + 4 + 2, none marked last, and then an empty block carries the flag. A
	// consumer must not expect the flag on the final bytes.
	EXPECT_EQ(all.blocks, (std::vector<std::string>{ "0123", "4567", "89", "" }));
	EXPECT_EQ(all.lasts, (std::vector<bool>{ false, false, false, true }));

	stream.Seek(0, zStream::kFromStart);
	FastReadLog stopped;
	stopped.stopAfter = 2;
	EXPECT_EQ(stream.FastRead(&stopped, log_block), -77);
	EXPECT_EQ(stopped.blocks.size(), 2u);
	EXPECT_EQ(stream.FastRead(nullptr, nullptr), zerr_bad_argument);
}

TEST(zMemPtrStream, WritesStopAtTheEndOfTheMemory)
{
	char memory[8] = {};
	zMemPtrStream stream(memory, sizeof memory);
	EXPECT_EQ(stream.OptimalBufferSize(), 8);
	int32_t written = -1;
	// A write that does not fit stores what it can, so a failure code can come with a nonzero
	// count: 8 of 10 bytes here, then 0 once the memory is full.
	EXPECT_EQ(stream.Write("0123456789", 10, &written), zerr_disk_full);
	EXPECT_EQ(written, 8);
	EXPECT_EQ(std::string(memory, 8), "01234567");
	EXPECT_EQ(stream.Write("x", 1, &written), zerr_disk_full);
	EXPECT_EQ(written, 0);

	ASSERT_EQ(stream.Seek(2, zStream::kFromStart), 0);
	EXPECT_EQ(stream.Write("ab", -1, &written), 0);
	EXPECT_EQ(written, 2);
	EXPECT_EQ(std::string(memory, 8), "01ab4567");
	EXPECT_EQ(stream.Write("", 0, &written), 0);
	EXPECT_EQ(stream.Truncate(), -1);
}

TEST(zMemPtrStream, ReadAllCopiesOrViews)
{
	char memory[] = "view";
	zMemPtrStream stream(memory, 4);
	stream.Seek(2, zStream::kFromStart);
	uint8_t* array = nullptr;
	int64_t size = 0;
	ASSERT_EQ(stream.ReadAll(&array, &size), 0);  // the whole block, whatever the position
	EXPECT_EQ(std::string(reinterpret_cast<char*>(array), static_cast<size_t>(size)), "view");
	stream.FreeReadAll(array);

	zBuffer buffer(32);
	// The buffer gives up its own 32 bytes and points at the stream's memory, so that memory must
	// outlive the buffer's use of it.
	ASSERT_EQ(stream.ReadAll(&buffer), 0);
	EXPECT_EQ(buffer.Data(), reinterpret_cast<uint8_t*>(memory));
	EXPECT_EQ(buffer.Length(), 4u);
	buffer.MakeEmpty();  // must not free the caller's memory
	EXPECT_STREQ(memory, "view");
}

TEST(zBufferStream, GrowsByTheStepAndFitsTheBuffer)
{
	zBuffer buffer;
	zBufferStream stream(&buffer, 4096);
	std::string text(5000, 'q');
	int32_t written = 0;
	ASSERT_EQ(stream.Write(text.data(), 5000, &written), 0);
	EXPECT_EQ(written, 5000);
	// After a write, the buffer's length can exceed the stream's size: 5000 bytes round up to two
	// steps of 4096. ResizeBufferToFit makes Length equal the amount of data.
	EXPECT_EQ(buffer.Length(), 8192u);
	const uint8_t* block = buffer.Data();
	ASSERT_EQ(stream.ResizeBufferToFit(), 0);
	EXPECT_EQ(buffer.Length(), 5000u);
	EXPECT_EQ(buffer.Data(), block);
	EXPECT_EQ(as_text(buffer), text);

	// Growth is rounded up to whole steps.
	zBuffer small(10);
	zBufferStream stepped(&small, 256);
	// The rounding applies to the missing part, not the total: 300 - 10 = 290 needs two steps of
	// 256, and 10 + 512 = 522. Asking for less than the buffer has changes nothing.
	ASSERT_EQ(stepped.EnsureBufferSize(300), 0);
	EXPECT_EQ(small.Length(), 10u + 512u);
	ASSERT_EQ(stepped.EnsureBufferSize(100), 0);
	EXPECT_EQ(small.Length(), 522u);
	EXPECT_EQ(stepped.OptimalBufferSize(), 256);
	EXPECT_EQ(zBufferStream(&small, 0).OptimalBufferSize(), 4096);
}

TEST(zBufferStream, OverwritesAFilledBufferFromTheStart)
{
	zBuffer buffer;
	buffer.SetAndCopyData("hello world", 11, 0);
	zBufferStream stream(&buffer);
	int64_t size = 0;
	// Bytes already in the buffer count as stream content with the position at 0, so the write
	// replaces two of them and keeps the rest.
	ASSERT_EQ(stream.StreamSize(&size), 0);
	EXPECT_EQ(size, 11);
	ASSERT_EQ(stream.Write("HE", 2, nullptr), 0);
	EXPECT_EQ(as_text(buffer), "HEllo world");
	EXPECT_EQ(read_rest(stream), "llo world");

	ASSERT_EQ(stream.Seek(5, zStream::kFromStart), 0);
	ASSERT_EQ(stream.Truncate(), 0);
	ASSERT_EQ(stream.StreamSize(&size), 0);
	EXPECT_EQ(size, 5);
	uint8_t* array = nullptr;
	ASSERT_EQ(stream.ReadAll(&array, &size), 0);
	EXPECT_EQ(std::string(reinterpret_cast<char*>(array), static_cast<size_t>(size)), "HEllo");
	EXPECT_EQ(stream.Position(), 5);
	stream.FreeReadAll(array);

	zBuffer copy;
	ASSERT_EQ(stream.ReadAll(&copy), 0);
	EXPECT_EQ(as_text(copy), "HEllo");
	ASSERT_EQ(stream.ReadAll(&buffer), 0);  // into its own buffer
	EXPECT_EQ(as_text(buffer), "HEllo");
}

TEST(Streams, BulkWriteAllCopiesFromThePosition)
{
	zMemoryStream source(4);
	source.Write("0123456789", 10, nullptr);
	source.Seek(2, zStream::kFromStart);
	zBuffer buffer;
	zBufferStream destination(&buffer);
	destination.Write(">", 1, nullptr);
	// Copying starts at source position 2 and destination position 1; neither side is rewound.
	EXPECT_EQ(zStream::BulkWriteAll(&destination, &source, 3), 0);
	destination.ResizeBufferToFit();
	EXPECT_EQ(as_text(buffer), ">23456789");

	// A destination that fills up passes its code up.
	char memory[4];
	zMemPtrStream tooSmall(memory, sizeof memory);
	source.Seek(0, zStream::kFromStart);
	// The first block of 3 fits and the second stores one byte more, so the memory holds 0123 when
	// the copy stops.
	EXPECT_EQ(zStream::BulkWriteAll(&tooSmall, &source, 3), zerr_disk_full);
	EXPECT_EQ(std::string(memory, 4), "0123");
	EXPECT_EQ(zStream::BulkWriteAll(&tooSmall, &source, 0), zerr_bad_argument);
}

TEST(Streams, ExactCopyMakesTheDestinationEqual)
{
	zMemoryStream source(4);
	source.Write("short", 5, nullptr);
	source.Seek(3, zStream::kFromStart);
	zMemoryStream destination(8);
	destination.Write("a much longer text", -1, nullptr);
	// Copies the whole source though its position is 3, puts that position back, and cuts the
	// 18-byte destination to 5 bytes.
	ASSERT_EQ(zStream::ExactCopy(&destination, &source, 2), 0);
	EXPECT_EQ(source.Position(), 3);
	int64_t size = 0;
	destination.StreamSize(&size);
	EXPECT_EQ(size, 5);
	destination.Seek(0, zStream::kFromStart);
	EXPECT_EQ(read_rest(destination), "short");

	// Only a destination that can be cut may receive an exact copy.
	char memory[16] = "untouched";
	zMemPtrStream fixed(memory, sizeof memory);
	EXPECT_EQ(zStream::ExactCopy(&fixed, &source, 2), -1);
	EXPECT_STREQ(memory, "untouched");
}

// Result 0 means equal; 1 means the content or the length differs.
struct DifferenceCase {
	const char* a;
	const char* b;
	int32_t result;
};

TEST(Streams, FindDifference)
{
	const DifferenceCase kCases[] = {
		{ "same", "same", 0 }, { "", "", 0 }, { "same", "sane", 1 },
		{ "longer", "long", 1 }, { "long", "longer", 1 }, { "", "x", 1 },
	};
	for (const DifferenceCase& c : kCases) {
		SCOPED_TRACE(std::string(c.a) + " / " + c.b);
		zMemoryStream a(3);
		a.Write(c.a, -1, nullptr);
		a.Seek(0, zStream::kFromStart);
		zMemoryStream b(5);
		b.Write(c.b, -1, nullptr);
		b.Seek(0, zStream::kFromStart);
		EXPECT_EQ(a.FindDifference(b), c.result);
	}
	// From the current positions on.
	zMemoryStream a(4);
	a.Write("xxtail", -1, nullptr);
	a.Seek(2, zStream::kFromStart);
	char memory[] = "tail";
	zMemPtrStream b(memory, 4);
	EXPECT_EQ(a.FindDifference(b), 0);
}

TEST(Streams, AssignmentCopiesTheWholeOtherStream)
{
	zMemoryStream source(4);
	source.Write("copied", -1, nullptr);
	zMemoryStream target(4);
	target.Write("previous contents", -1, nullptr);
	// The cast selects zStream's assignment instead of zMemoryStream's own. The source stands at
	// its end, yet all six bytes are copied, over the first six of the target.
	static_cast<zStream&>(target) = source;
	target.Seek(0, zStream::kFromStart);
	// Not truncated: the longer old tail stays.
	EXPECT_EQ(read_rest(target), "copiedus contents");
}
