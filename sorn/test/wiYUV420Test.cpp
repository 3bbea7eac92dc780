#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <random>
#include <vector>

#include "wiYUV420.h"

namespace {

using PlainFn = int32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
	int32_t, const int32_t*, int32_t);
using BlendFn = int32_t (*)(const uint8_t*, const uint8_t*, const uint8_t*, uint8_t*, int32_t,
	int32_t, const int32_t*, int32_t, uint8_t*);

// One conversion as a pair of the vector function and its scalar
// reference; exactly one of the two kinds is set.
struct Variant {
	const char* name;
	PlainFn vec;
	PlainFn scalar;
	BlendFn blendVec;
	BlendFn blendScalar;
};

const Variant kVariants[] = {
	{"plain", yuv420p_to_422_packed_vec, yuv420p_to_422_packed_scalar, nullptr, nullptr},
	{"blend", nullptr, nullptr, yuv420p_to_422_packed_blend_vec, yuv420p_to_422_packed_blend_scalar},
	{"709", yuv420p_to_422_packed_709_to_601_vec, yuv420p_to_422_packed_709_to_601_scalar, nullptr,
		nullptr},
	{"709 blend", nullptr, nullptr, yuv420p_to_422_packed_709_to_601_blend_vec,
		yuv420p_to_422_packed_709_to_601_blend_scalar},
};

// Heap memory of exactly the given size, 16-byte aligned, so that the
// address sanitizer sees a byte read or written beyond it.
struct Exact {
	struct Free {
		void operator()(uint8_t* p) const { ::operator delete[](p, std::align_val_t(16)); }
	};
	explicit Exact(size_t bytes)
		: data(static_cast<uint8_t*>(::operator new[](bytes, std::align_val_t(16))))
		, size(bytes)
	{
	}
	std::unique_ptr<uint8_t, Free> data;
	size_t size;
};

int32_t round16(int32_t n)
{
	return (n + 15) & ~15;
}

// A picture's planes and destination, each allocated to end with its
// last row's last pixel.
struct Picture {
	Picture(int32_t w, int32_t h)
		: width(w)
		, height(h)
		, strides{round16(w) + 32, round16(w / 2) + 16, round16(w / 2) + 48}
		, dstStride(round16(2 * w) + 64)
		, y(size_t(strides[0]) * (h - 1) + w)
		, cb(size_t(strides[1]) * (h / 2 - 1) + w / 2)
		, cr(size_t(strides[2]) * (h / 2 - 1) + w / 2)
	{
	}
	void Randomise(uint32_t seed)
	{
		std::mt19937 random(seed);
		for (Exact* plane : {&y, &cb, &cr}) {
			for (size_t i = 0; i < plane->size; i++)
				plane->data.get()[i] = uint8_t(random());
		}
	}
	void Fill(uint8_t luma, uint8_t blue, uint8_t red)
	{
		std::memset(y.data.get(), luma, y.size);
		std::memset(cb.data.get(), blue, cb.size);
		std::memset(cr.data.get(), red, cr.size);
	}
	size_t DstBytes() const { return size_t(dstStride) * (height - 1) + 2 * width; }
	int32_t Run(const Variant& v, bool vector, uint8_t* dst, uint8_t* line) const
	{
		if (v.vec != nullptr) {
			return (vector ? v.vec : v.scalar)(y.data.get(), cb.data.get(), cr.data.get(), dst,
				width, height, strides, dstStride);
		}
		return (vector ? v.blendVec : v.blendScalar)(y.data.get(), cb.data.get(), cr.data.get(),
			dst, width, height, strides, dstStride, line);
	}
	// The variant's output in memory of exactly the picture's size.
	std::vector<uint8_t> Convert(const Variant& v, bool vector) const
	{
		Exact dst(DstBytes());
		Exact line{size_t(dstStride)};
		std::memset(dst.data.get(), 0xA5, dst.size);
		EXPECT_EQ(Run(v, vector, dst.data.get(), line.data.get()), 0);
		return std::vector<uint8_t>(dst.data.get(), dst.data.get() + dst.size);
	}

	int32_t width;
	int32_t height;
	int32_t strides[3];
	int32_t dstStride;
	Exact y;
	Exact cb;
	Exact cr;
};

struct YUV420Size {
	int32_t width;
	int32_t height;
};

const YUV420Size kYUV420Sizes[] = {{1920, 1080}, {1440, 1080}, {1280, 720}, {720, 540}, {360, 270}};

TEST(wiYUV420, VectorAndScalarAreByteIdenticalOnRandomPlanes)
{
	for (const YUV420Size& size : kYUV420Sizes) {
		Picture picture(size.width, size.height);
		picture.Randomise(uint32_t(size.width * 7 + size.height));
		for (const Variant& v : kVariants) {
			SCOPED_TRACE(testing::Message() << size.width << "x" << size.height << " " << v.name);
			EXPECT_TRUE(picture.Convert(v, true) == picture.Convert(v, false));
		}
	}
}

// Every pixel pair carries its own chroma and luminance samples, on every
// row and up to the last pixel; the bytes between rows stay untouched.
TEST(wiYUV420, PlainConversionPlacesEverySample)
{
	for (const YUV420Size& size : {YUV420Size{720, 540}, YUV420Size{360, 270}, YUV420Size{1440, 1080}}) {
		SCOPED_TRACE(size.width);
		Picture p(size.width, size.height);
		p.Randomise(17);
		const std::vector<uint8_t> out = p.Convert(kVariants[0], true);
		int32_t wrong = 0;
		for (int32_t row = 0; row < p.height; row++) {
			const uint8_t* yRow = p.y.data.get() + size_t(row) * p.strides[0];
			const uint8_t* cbRow = p.cb.data.get() + size_t(row / 2) * p.strides[1];
			const uint8_t* crRow = p.cr.data.get() + size_t(row / 2) * p.strides[2];
			const uint8_t* d = out.data() + size_t(row) * p.dstStride;
			for (int32_t k = 0; k < p.width / 2; k++) {
				const uint8_t want[4] = {cbRow[k], yRow[2 * k], crRow[k], yRow[2 * k + 1]};
				wrong += std::memcmp(d + 4 * k, want, 4) != 0;
			}
			if (row + 1 < p.height) {
				for (int32_t i = 2 * p.width; i < p.dstStride; i++)
					wrong += d[i] != 0xA5;
			}
		}
		EXPECT_EQ(wrong, 0);
	}
}

TEST(wiYUV420, BlendOfAlternatingRowsGives126AndEightOnTheFirstRow)
{
	Picture p(720, 540);
	p.Fill(0, 128, 128);
	for (int32_t row = 0; row < p.height; row++)
		std::memset(p.y.data.get() + size_t(row) * p.strides[0], row % 2 ? 235 : 16, 720);
	for (bool vector : {true, false}) {
		const std::vector<uint8_t> out = p.Convert(kVariants[1], vector);
		for (int32_t row = 0; row < p.height; row++) {
			const uint8_t want = row == 0 ? 8 : 126;
			int32_t wrong = 0;
			for (int32_t x = 0; x < p.width; x++)
				wrong += out[size_t(row) * p.dstStride + 2 * x + 1] != want;
			ASSERT_EQ(wrong, 0) << "row " << row << (vector ? " vector" : " scalar");
		}
	}
}

// Cb, Y, Cr, Y of the first pixel pair of a flat picture.
std::vector<uint8_t> first_pair(const Variant& v, bool vector, uint8_t y, uint8_t cb, uint8_t cr,
	int32_t row)
{
	Picture p(360, 270);
	p.Fill(y, cb, cr);
	const std::vector<uint8_t> out = p.Convert(v, vector);
	const uint8_t* d = out.data() + size_t(row) * p.dstStride;
	return {d[0], d[1], d[2], d[3]};
}

TEST(wiYUV420, ColourConversionKeepsWhiteAndSaturatesEveryByte)
{
	struct Case {
		uint8_t y, cb, cr;
		std::vector<uint8_t> want;  // Cb, Y0, Cr, Y1
	};
	const Case kCases[] = {
		{235, 128, 128, {128, 235, 128, 235}},
		// Cb 255 with Cr 0: the new Cb (267) and Cr (-8) saturate; kept to
		// their low 8 bits they were 11 and 248.
		{128, 255, 0, {255, 116, 0, 116}},
		// A bright pixel with strong chroma saturates (286) rather than
		// wrapping to black; a dark one stops at 0.
		{250, 255, 255, {239, 255, 243, 255}},
		{5, 0, 0, {15, 0, 11, 0}},
	};
	for (const Variant& v : {kVariants[2], kVariants[3]}) {
		for (const Case& c : kCases) {
			SCOPED_TRACE(testing::Message() << v.name << " " << int(c.y) << "/" << int(c.cb) << "/"
											<< int(c.cr));
			for (bool vector : {true, false})
				EXPECT_EQ(first_pair(v, vector, c.y, c.cb, c.cr, 5), c.want);
		}
		// The colour blend takes a flat picture's first row as its own
		// neighbour, so white stays white there too.
		EXPECT_EQ(first_pair(v, true, 235, 128, 128, 0), kCases[0].want);
	}
}

// Memory that ends at an inaccessible page: a byte read or written past
// its end faults. The start lies on a 16-byte boundary, so the end is as
// close to the page as the row alignment allows (exactly on it for rows
// whose bytes are a multiple of 16).
class GuardedBuffer {
public:
	explicit GuardedBuffer(size_t bytes)
	{
		const size_t page = size_t(sysconf(_SC_PAGESIZE));
		const size_t rounded = (bytes + 15) & ~size_t(15);
		fLength = (rounded + page - 1) / page * page + page;
		fBase = static_cast<uint8_t*>(mmap(nullptr, fLength, PROT_READ | PROT_WRITE,
			MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
		EXPECT_NE(fBase, MAP_FAILED);
		uint8_t* guard = fBase + fLength - page;
		EXPECT_EQ(mprotect(guard, page, PROT_NONE), 0);
		fData = guard - rounded;
	}
	~GuardedBuffer() { munmap(fBase, fLength); }
	uint8_t* Data() const { return fData; }

private:
	uint8_t* fBase = nullptr;
	uint8_t* fData = nullptr;
	size_t fLength = 0;
};

TEST(wiYUV420, RowsAgainstGuardPagesAreNeitherOverreadNorOverwritten)
{
	for (const YUV420Size& size : {YUV420Size{720, 540}, YUV420Size{360, 270}, YUV420Size{1440, 1080}}) {
		const int32_t w = size.width;
		const int32_t h = size.height;
		const int32_t strides[3] = {round16(w), round16(w / 2), round16(w / 2)};
		const int32_t dstStride = round16(2 * w);
		GuardedBuffer y(size_t(strides[0]) * (h - 1) + w);
		GuardedBuffer cb(size_t(strides[1]) * (h / 2 - 1) + w / 2);
		GuardedBuffer cr(size_t(strides[2]) * (h / 2 - 1) + w / 2);
		GuardedBuffer dst(size_t(dstStride) * (h - 1) + 2 * w);
		GuardedBuffer line{size_t(dstStride)};
		std::memset(y.Data(), 200, size_t(strides[0]) * (h - 1) + w);
		std::memset(cb.Data(), 90, size_t(strides[1]) * (h / 2 - 1) + w / 2);
		std::memset(cr.Data(), 160, size_t(strides[2]) * (h / 2 - 1) + w / 2);
		for (const Variant& v : kVariants) {
			SCOPED_TRACE(testing::Message() << w << " " << v.name);
			const int32_t err = v.vec != nullptr
				? v.vec(y.Data(), cb.Data(), cr.Data(), dst.Data(), w, h, strides, dstStride)
				: v.blendVec(y.Data(), cb.Data(), cr.Data(), dst.Data(), w, h, strides, dstStride,
					  line.Data());
			EXPECT_EQ(err, 0);
			// The last pixel pair of the last row is written.
			const uint8_t* last = dst.Data() + size_t(dstStride) * (h - 1) + 2 * w - 4;
			EXPECT_EQ(last[1], v.name[0] == 'p' ? 200 : last[3]);
		}
	}
}

TEST(wiYUV420, RefusesBadArgumentsAndWritesNothing)
{
	alignas(16) uint8_t plane[64 * 4] = {};
	alignas(16) uint8_t dst[128 * 4 + 16];
	alignas(16) uint8_t line[128];
	const int32_t good[3] = {64, 32, 32};
	const int32_t narrow[3] = {32, 32, 32};
	struct Case {
		const char* name;
		const uint8_t* y;
		uint8_t* out;
		int32_t width, height;
		const int32_t* strides;
		int32_t dstStride;
	};
	const Case kCases[] = {
		{"null plane", nullptr, dst, 64, 4, good, 128},
		{"null strides", plane, dst, 64, 4, nullptr, 128},
		{"odd height", plane, dst, 64, 3, good, 128},
		{"odd width", plane, dst, 63, 4, good, 128},
		{"zero width", plane, dst, 0, 4, good, 128},
		{"luma stride below width", plane, dst, 64, 4, narrow, 128},
		{"destination row too short", plane, dst, 64, 4, good, 112},
		{"destination row not 16-aligned", plane, dst, 60, 4, good, 124},
		{"misaligned destination", plane, dst + 8, 64, 4, good, 128},
		{"misaligned plane", plane + 4, dst, 32, 4, good, 128},
	};
	for (const Variant& v : kVariants) {
		for (const Case& c : kCases) {
			SCOPED_TRACE(testing::Message() << v.name << ": " << c.name);
			std::memset(dst, 0x5A, sizeof(dst));
			const int32_t err = v.vec != nullptr
				? v.vec(c.y, plane, plane, c.out, c.width, c.height, c.strides, c.dstStride)
				: v.blendVec(c.y, plane, plane, c.out, c.width, c.height, c.strides, c.dstStride,
					  line);
			EXPECT_EQ(err, -22);
			EXPECT_EQ(std::count(dst, dst + sizeof(dst), 0x5A), int(sizeof(dst)));
		}
	}
	EXPECT_EQ(yuv420p_to_422_packed_blend_vec(plane, plane, plane, dst, 64, 4, good, 128, nullptr),
		-22);
}

}  // namespace
