/*
 * Checks how a byte buffer sizes, aligns, owns, copies and sums its bytes. Resizing tests fill the
 * buffer with a known pattern, change its size and compare both the block address and the
 * surviving bytes. Ownership tests pass one block between buffers, or wrap bytes the buffer must
 * not free, and leave double frees and leaks to the sanitizer.
 */
#include "zBuffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

void fill_pattern(zBuffer& buffer)
{
	// The value is the low byte of i * 7, so byte 37 holds 259 - 256 = 3. As 7 is odd, a value
	// repeats only after 256 bytes, and contents moved by a smaller offset are noticed.
	for (uint32_t i = 0; i < buffer.Length(); ++i)
		buffer.Data()[i] = static_cast<uint8_t>(i * 7);
}

// The count is separate from the length because after growing only the old bytes are defined.
bool holds_pattern(const zBuffer& buffer, uint32_t count)
{
	for (uint32_t i = 0; i < count; ++i) {
		if (buffer.Data()[i] != static_cast<uint8_t>(i * 7))
			return false;
	}
	return true;
}

bool is_aligned(const void* data)
{
	return reinterpret_cast<uintptr_t>(data) % 32 == 0;
}

}  // namespace

TEST(zBuffer, ConstructionAndEmptiness)
{
	zBuffer none;
	EXPECT_EQ(none.Data(), nullptr);
	EXPECT_EQ(none.Length(), 0u);

	zBuffer aligned(100, zBuffer::kAlign32);
	EXPECT_EQ(aligned.Length(), 100u);
	EXPECT_TRUE(is_aligned(aligned.Data()));

	aligned.MakeEmpty();
	EXPECT_EQ(aligned.Data(), nullptr);
	EXPECT_EQ(aligned.Length(), 0u);
}

struct ResizeCase {
	const char* name;
	uint32_t to;
	uint32_t flags;
	bool sameBlock;
};

TEST(zBuffer, ResizeKeepsOrReplacesTheBlock)
{
	// The limit lies between 937 and 936: giving back 63 of 1000 bytes keeps the block, giving
	// back 64 moves to a smaller one unless kNeverShrink is set.
	const ResizeCase kCases[] = {
		{ "shrink by less than 64 keeps", 950, 0, true },
		{ "shrink by 63 keeps", 937, 0, true },
		{ "shrink by 64 reallocates", 936, 0, false },
		{ "shrink by 100 reallocates", 900, 0, false },
		{ "never-shrink keeps", 900, zBuffer::kNeverShrink, true },
		{ "never-shrink keeps even tiny", 1, zBuffer::kNeverShrink, true },
		{ "same size keeps", 1000, 0, true },
	};
	for (const ResizeCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zBuffer buffer(1000);
		fill_pattern(buffer);
		// Kept only to compare addresses. The block may be gone after the resize, so it must not
		// be read through this pointer.
		const uint8_t* before = buffer.Data();
		ASSERT_EQ(buffer.ResizeTo(c.to, c.flags | zBuffer::kKeepContents), 0);
		EXPECT_EQ(buffer.Length(), c.to);
		EXPECT_EQ(buffer.Data() == before, c.sameBlock);
		EXPECT_TRUE(holds_pattern(buffer, c.to));
	}
}

TEST(zBuffer, ResizeKeepsContentsOnlyWhenAsked)
{
	zBuffer buffer(300);
	fill_pattern(buffer);
	ASSERT_EQ(buffer.ResizeTo(5000, zBuffer::kKeepContents), 0);
	EXPECT_TRUE(holds_pattern(buffer, 300));
	ASSERT_EQ(buffer.ResizeTo(64, zBuffer::kKeepContents | zBuffer::kAlign32), 0);
	EXPECT_TRUE(is_aligned(buffer.Data()));
	EXPECT_TRUE(holds_pattern(buffer, 64));
	ASSERT_EQ(buffer.ResizeTo(0, zBuffer::kKeepContents), 0);
	EXPECT_EQ(buffer.Data(), nullptr);
	EXPECT_EQ(buffer.Length(), 0u);
}

TEST(zBuffer, WrappedBytesAreNeverFreedOrMoved)
{
	uint8_t outside[128];
	memset(outside, 0xAB, sizeof outside);
	// The false marks the bytes as not owned: the buffer may use them but must not free them.
	zBuffer view(outside, sizeof outside, false);
	EXPECT_EQ(view.Data(), outside);

	// A smaller size only changes the length.
	ASSERT_EQ(view.ResizeTo(100, 0), 0);
	EXPECT_EQ(view.Data(), outside);
	// Bytes it does not own never count as aligned.
	ASSERT_EQ(view.ResizeTo(100, zBuffer::kAlign32 | zBuffer::kKeepContents), 0);
	EXPECT_NE(view.Data(), outside);
	EXPECT_TRUE(is_aligned(view.Data()));
	// Byte 99 is the last of those carried over. The write that follows goes to the buffer's own
	// block and leaves the array unchanged.
	EXPECT_EQ(view.Data()[99], 0xAB);
	memset(view.Data(), 0, 100);
	EXPECT_EQ(outside[0], 0xAB);
}

TEST(zBuffer, OwnershipMovesOnce)
{
	// Each block below must be freed exactly once; the sanitizer checks it.
	zBuffer first(64);
	fill_pattern(first);
	zBuffer second;
	second.CopyAndOwn(first);
	EXPECT_EQ(second.Data(), first.Data());  // the first still names the bytes
	EXPECT_EQ(first.Length(), 64u);
	first.MakeEmpty();                       // frees nothing
	EXPECT_TRUE(holds_pattern(second, 64));

	zBuffer adopted(malloc(16), 16, true);
	adopted.SetData(malloc(8), 8, true);
	// Setting the block it already owns must not free it first; only the length changes, from 8 to
	// 4.
	adopted.SetData(adopted.Data(), 4, true);  // the same block again
	EXPECT_EQ(adopted.Length(), 4u);

	zBuffer moved(std::move(second));
	EXPECT_EQ(second.Data(), nullptr);
	EXPECT_TRUE(holds_pattern(moved, 64));
}

TEST(zBuffer, SetAndCopyData)
{
	const char kText[] = "0123456789";
	zBuffer buffer(4);
	ASSERT_EQ(buffer.SetAndCopyData(kText, 10, zBuffer::kAlign32), 0);
	EXPECT_EQ(buffer.Length(), 10u);
	EXPECT_TRUE(is_aligned(buffer.Data()));
	EXPECT_EQ(memcmp(buffer.Data(), kText, 10), 0);

	// From its own bytes.
	ASSERT_EQ(buffer.SetAndCopyData(buffer.Data() + 6, 4, 0), 0);
	EXPECT_EQ(buffer.Length(), 4u);
	EXPECT_EQ(memcmp(buffer.Data(), "6789", 4), 0);

	ASSERT_EQ(buffer.SetAndCopyData(nullptr, 0, 0), 0);
	EXPECT_EQ(buffer.Length(), 0u);
}

TEST(zBuffer, Checksum)
{
	const uint8_t kBytes[] = { 0x01, 0x02, 0x10, 0x20, 0xFF };
	zBuffer buffer(const_cast<uint8_t*>(kBytes), sizeof kBytes, false);
	// Bytes pair up low byte first: 01 02 is 0x0201 and 10 20 is 0x2010, which together give
	// 0x2211.
	EXPECT_EQ(buffer.Checksum(), 0x0201 ^ 0x2010);  // the odd last byte is left out
	EXPECT_EQ(zBuffer().Checksum(), 0);
}
