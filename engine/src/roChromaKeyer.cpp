#include <algorithm>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"

namespace {

struct Chroma {
	int32_t cb;
	int32_t cr;
};

// What one row needs besides its pixels.
struct RowKeying {
	const uint32_t* table;
	int32_t whiteClip;
	bool edgeBlend;
	double pull;  // dark chroma pull / 255 x 10
};

inline int32_t alpha_of(uint32_t entry)
{
	return int32_t(entry >> 24);
}

inline uint32_t entry_at(const RowKeying& k, Chroma c)
{
	return k.table[(c.cb & 0xFF) * 256 + (c.cr & 0xFF)];
}

inline int32_t clamp_byte(int32_t value)
{
	return std::clamp(value, 0, 255);
}

// x * alpha / 255, truncated, for x and alpha in 0..255.
inline uint32_t premultiply(uint32_t x, uint32_t alpha)
{
	const uint32_t v = x * alpha;
	return (v + 1 + (v >> 8)) >> 8;
}

// A sum scaled by 1024, as a byte.
inline uint32_t clamp_scaled(int32_t value)
{
	return uint32_t(std::clamp(value >> 10, 0, 255));
}

// Premultiplied output pixel from video-level Y, Cb, Cr in fixed point.
inline uint32_t output_pixel(int32_t y, Chroma c, int32_t alpha)
{
	const int32_t yy = 1192 * y;
	const uint32_t r = clamp_scaled(yy + 1634 * c.cr - 228224);
	const uint32_t g = clamp_scaled(yy - 401 * c.cb - 832 * c.cr + 138752);
	const uint32_t b = clamp_scaled(yy + 2065 * c.cb - 283392);
	const uint32_t a = uint32_t(alpha);
	return a << 24 | premultiply(r, a) << 16 | premultiply(g, a) << 8 | premultiply(b, a);
}

// Pulls the chroma of a dark pixel towards neutral.
inline void pull_dark(const RowKeying& k, int32_t y, Chroma* c)
{
	if (k.pull == 0.0 || 128 - y <= 30)
		return;
	const double f = double(128 - y) / 128.0;
	c->cb = clamp_byte(c->cb + int32_t((128 - c->cb) * k.pull * f));
	c->cr = clamp_byte(c->cr + int32_t((128 - c->cr) * k.pull * f));
}

// The edge test: positive when this pixel is less opaque than the one
// before, negative when the next one is less opaque.
inline int32_t edge_step(int32_t alphaBefore, int32_t alpha, int32_t alphaNext)
{
	int32_t d = alphaBefore - alpha;
	if (d == 0 && alpha > alphaNext)
		d = alpha - alphaNext;
	return d;
}

inline Chroma colour_chroma(const RowKeying& k, int32_t d, Chroma own, Chroma prev, Chroma edge)
{
	if (!k.edgeBlend || d == 0)
		return own;
	return d > 0 ? prev : edge;
}

// Pixels keyed at a time from an 'ARGB' row: their planes stay in the
// first-level cache between the passes.
constexpr long kChunk = 256;

// Rec.601 at video levels, with the weights in millionths: truncated and
// unclamped (every result lies in 16..240, so the sums stay positive). The
// planes take one pixel past the chunk, the next of its last pixel.
[[gnu::target_clones("avx2", "default")]] void argb_to_ycc(const uint32_t* source, long count, uint8_t* y, uint8_t* cb, uint8_t* cr)
{
	for (long i = 0; i < count; i++) {
		const uint32_t r = (source[i] >> 16) & 0xFF;
		const uint32_t g = (source[i] >> 8) & 0xFF;
		const uint32_t b = source[i] & 0xFF;
		y[i] = uint8_t((256788u * r + 504129u * g + 97906u * b + 16000000u) / 1000000u);
		cb[i] = uint8_t((439216u * b - 148223u * r - 290993u * g + 128000000u) / 1000000u);
		cr[i] = uint8_t((439216u * r - 367789u * g - 71427u * b + 128000000u) / 1000000u);
	}
}

// The planes of one chunk, each with a place for the next pixel.
struct ArgbChunk {
	uint8_t y[kChunk + 1];
	uint8_t cb[kChunk + 1];
	uint8_t cr[kChunk + 1];
	uint8_t alpha[kChunk + 1];  // the table's, for the chroma as read
	// Without a dark pull these point at the planes above.
	const uint8_t* pulledCb;
	const uint8_t* pulledCr;
	const uint8_t* pulledAlpha;  // the table's, for the chroma pulled
	uint8_t pulledPlanes[3][kChunk + 1];
	uint8_t outCb[kChunk];
	uint8_t outCr[kChunk];
	uint8_t outAlpha[kChunk];
};

// What carries from one chunk of a row to the next.
struct ArgbCarry {
	Chroma prev;
	int32_t alphaPrev;
};

void look_up_alphas(const RowKeying& k, ArgbChunk* c, long count)
{
	const uint32_t* table = k.table;
	for (long i = 0; i <= count; i++)
		c->alpha[i] = uint8_t(alpha_of(table[c->cb[i] * 256 + c->cr[i]]));
	if (k.pull == 0.0) {
		c->pulledCb = c->cb;
		c->pulledCr = c->cr;
		c->pulledAlpha = c->alpha;
		return;
	}
	for (long i = 0; i <= count; i++) {
		Chroma pulled{c->cb[i], c->cr[i]};
		pull_dark(k, c->y[i], &pulled);
		c->pulledPlanes[0][i] = uint8_t(pulled.cb);
		c->pulledPlanes[1][i] = uint8_t(pulled.cr);
		c->pulledPlanes[2][i] = uint8_t(alpha_of(entry_at(k, pulled)));
	}
	c->pulledCb = c->pulledPlanes[0];
	c->pulledCr = c->pulledPlanes[1];
	c->pulledAlpha = c->pulledPlanes[2];
}

// Each pixel's alpha and the chroma it is coloured with. The planes are
// read through locals: the byte stores would otherwise reload them.
void choose_colours(const RowKeying& k, ArgbChunk* c, long count, ArgbCarry* carry)
{
	const uint8_t* y = c->y;
	const uint8_t* cb = c->cb;
	const uint8_t* cr = c->cr;
	const uint8_t* alpha = c->alpha;
	const uint8_t* pulledCb = c->pulledCb;
	const uint8_t* pulledCr = c->pulledCr;
	const uint8_t* pulledAlpha = c->pulledAlpha;
	Chroma prev = carry->prev;
	int32_t alphaPrev = carry->alphaPrev;
	for (long i = 0; i < count; i++) {
		const int32_t a0 = pulledAlpha[i];
		const int32_t alpha0 = y[i] > k.whiteClip ? 255 : a0;
		const int32_t d = edge_step(alphaPrev, alpha0, alpha[i + 1]);
		const Chroma own{pulledCb[i], pulledCr[i]};
		const Chroma colour = colour_chroma(k, d, own, prev, Chroma{cb[i + 1], cr[i + 1]});
		c->outCb[i] = uint8_t(colour.cb);
		c->outCr[i] = uint8_t(colour.cr);
		c->outAlpha[i] = uint8_t(alpha0);
		prev = own;
		alphaPrev = a0;
	}
	*carry = ArgbCarry{prev, alphaPrev};
}

// The output pixels of a chunk, in a loop the compiler vectorises.
[[gnu::target_clones("avx2", "default")]] void write_pixels(const ArgbChunk& c, long count, uint32_t* destination)
{
	for (long i = 0; i < count; i++)
		destination[i] = output_pixel(c.y[i], Chroma{c.outCb[i], c.outCr[i]}, c.outAlpha[i]);
}

// A row in chunks: conversion, table look-ups, then the scalar edge pass
// between two passes the compiler vectorises. The last pixel takes itself
// as its next.
void key_argb_row(const RowKeying& k, const uint32_t* source, uint32_t* destination, long width)
{
	ArgbChunk c;
	ArgbCarry carry{};
	for (long start = 0; start < width; start += kChunk) {
		const long count = std::min(kChunk, width - start);
		const long ahead = start + count < width ? count + 1 : count;
		argb_to_ycc(source + start, ahead, c.y, c.cb, c.cr);
		if (ahead == count) {
			c.y[count] = c.y[count - 1];
			c.cb[count] = c.cb[count - 1];
			c.cr[count] = c.cr[count - 1];
		}
		look_up_alphas(k, &c, count);
		if (start == 0)
			carry = ArgbCarry{Chroma{c.cb[0], c.cr[0]}, c.alpha[0]};
		choose_colours(k, &c, count, &carry);
		write_pixels(c, count, destination + start);
	}
}

inline Chroma word_chroma(uint32_t word)
{
	return Chroma{int32_t(word & 0xFF), int32_t((word >> 16) & 0xFF)};
}

// Two pixels per '2vuy' word; the last word takes itself as its next.
void key_word_row(const RowKeying& k, uint32_t encoding, const uint32_t* source,
	uint32_t* destination, long words)
{
	Chroma cur = word_chroma(source[0]);
	Chroma prev = cur;
	uint32_t ePrev = entry_at(k, cur);
	for (long w = 0; w < words; w++) {
		const uint32_t word = source[w];
		const int32_t y0 = int32_t((word >> 8) & 0xFF);
		const int32_t y1 = int32_t(word >> 24);
		const Chroma next = word_chroma(source[std::min(w + 1, words - 1)]);
		Chroma edge = next;
		Chroma second = cur;
		const bool oddQuarter = encoding == '4:11' && (w & 1) != 0;
		if (encoding == '4:22') {
			second = Chroma{(cur.cb + next.cb) / 2, (cur.cr + next.cr) / 2};
		} else if (encoding == '4:11' && !oddQuarter) {
			edge = word_chroma(source[std::min(w + 2, words - 1)]);
			second = Chroma{(3 * cur.cb + edge.cb) / 4, (3 * cur.cr + edge.cr) / 4};
		} else if (oddQuarter) {
			second = Chroma{(3 * next.cb + cur.cb) / 4, (3 * next.cr + cur.cr) / 4};
			cur = Chroma{(cur.cb + next.cb) / 2, (cur.cr + next.cr) / 2};
		}
		pull_dark(k, y0, &cur);
		const uint32_t e0 = entry_at(k, cur);
		const int32_t alpha0 = y0 > k.whiteClip ? 255 : alpha_of(e0);
		const int32_t alphaEdge = alpha_of(entry_at(k, edge));
		const int32_t d0 = edge_step(alpha_of(ePrev), alpha0, alphaEdge);
		destination[2 * w] = output_pixel(y0, colour_chroma(k, d0, cur, prev, edge), alpha0);

		// The second pixel takes the first one's darkness test.
		pull_dark(k, y0, &second);
		const uint32_t e1 = entry_at(k, second);
		const int32_t alpha1 = y1 > k.whiteClip ? 255 : alpha_of(e1);
		int32_t d1 = alpha_of(e0) - alpha_of(e1);
		if (d1 == 0 && alpha1 > alphaEdge)
			d1 = alpha1 - alphaEdge;
		destination[2 * w + 1] = output_pixel(y1, colour_chroma(k, d1, second, prev, edge), alpha1);
		if (!oddQuarter)
			prev = cur;
		ePrev = e1;
		cur = next;
	}
}

}  // namespace

int32_t roChromaKeyer::KeyFrame(const roChromaKeyParams& params, const roChromaKeyTables& tables,
	long width, long height, const uint32_t* source, long sourceBytesPerRow, uint32_t* destination,
	long destinationBytesPerRow)
{
	const bool argb = params.sourceSampling == 'ARGB';
	const long units = argb ? width : width / 2;
	const long sourceBytes = units * long(sizeof(uint32_t));
	const long destinationBytes = (argb ? width : 2 * units) * long(sizeof(uint32_t));
	if (source == nullptr || destination == nullptr || width < 0 || height < 0
		|| sourceBytesPerRow < sourceBytes || destinationBytesPerRow < destinationBytes)
		return -50;
	if (units == 0)
		return 0;
	const RowKeying k{tables.keyTable, params.lumaClipHigh, params.edgeBlend != 0,
		double(params.darkChromaPull) / 255.0 * 10.0};
	const auto* sourceRow = reinterpret_cast<const uint8_t*>(source);
	auto* destinationRow = reinterpret_cast<uint8_t*>(destination);
	for (long row = 0; row < height; row++) {
		const auto* in = reinterpret_cast<const uint32_t*>(sourceRow);
		auto* out = reinterpret_cast<uint32_t*>(destinationRow);
		if (argb)
			key_argb_row(k, in, out, units);
		else
			key_word_row(k, params.sourceSampling, in, out, units);
		sourceRow += sourceBytesPerRow;
		destinationRow += destinationBytesPerRow;
	}
	return 0;
}

roKeyer* roChromaKeyer_Create()
{
	return new roChromaKeyer();
}
