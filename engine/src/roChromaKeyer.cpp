#include <algorithm>

#include "roChromaKeyParams.h"
#include "roChromaKeyer.h"
#include "roVectorClones.h"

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
// unclamped (every result lies in 16..240, so the sums stay positive).
RO_VECTOR_CLONES void argb_to_ycc(const uint32_t* source, long count,
	uint8_t* y, uint8_t* cb, uint8_t* cr)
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

// The planes of one chunk: its pixels at 1..count, the pixel before it at
// 0 and the next of its last pixel at count + 1.
struct ArgbChunk {
	static constexpr long kSlots = kChunk + 2;
	uint8_t y[kSlots];
	uint8_t cb[kSlots];
	uint8_t cr[kSlots];
	uint8_t alpha[kSlots];  // the table's, for the chroma as read
	// Without a dark pull these point at the planes above.
	uint8_t* pulledCb;
	uint8_t* pulledCr;
	uint8_t* pulledAlpha;  // the table's, for the chroma pulled
	uint8_t pulledPlanes[3][kSlots];
	uint8_t outCb[kSlots];
	uint8_t outCr[kSlots];
	uint8_t outAlpha[kSlots];
};

// The table's alphas of slots 1..count + 1, and the pulled chroma.
void look_up_alphas(const RowKeying& k, ArgbChunk* c, long count)
{
	const uint32_t* table = k.table;
	for (long j = 1; j <= count + 1; j++)
		c->alpha[j] = uint8_t(alpha_of(table[c->cb[j] * 256 + c->cr[j]]));
	if (k.pull == 0.0)
		return;
	for (long j = 1; j <= count + 1; j++) {
		Chroma pulled{c->cb[j], c->cr[j]};
		pull_dark(k, c->y[j], &pulled);
		c->pulledCb[j] = uint8_t(pulled.cb);
		c->pulledCr[j] = uint8_t(pulled.cr);
		c->pulledAlpha[j] = uint8_t(alpha_of(entry_at(k, pulled)));
	}
}

// Each pixel's alpha and the chroma it is coloured with: the edge test of
// edge_step and colour_chroma, lane by lane.
RO_VECTOR_CLONES void choose_colours(ArgbChunk* c, long count,
	int32_t whiteClip, bool edgeBlend)
{
	const uint8_t* __restrict y = c->y;
	const uint8_t* __restrict cb = c->cb;
	const uint8_t* __restrict cr = c->cr;
	const uint8_t* __restrict alpha = c->alpha;
	const uint8_t* __restrict pulledCb = c->pulledCb;
	const uint8_t* __restrict pulledCr = c->pulledCr;
	const uint8_t* __restrict pulledAlpha = c->pulledAlpha;
	uint8_t* __restrict outCb = c->outCb;
	uint8_t* __restrict outCr = c->outCr;
	uint8_t* __restrict outAlpha = c->outAlpha;
	// Luma over the clip is opaque: with the clip as a byte threshold the
	// comparisons stay in bytes, which the compiler vectorises.
	const auto threshold = uint8_t(std::clamp(whiteClip, 0, 255));
	const bool clips = whiteClip < 255;
	const bool clipsAll = whiteClip < 0;
	for (long j = 1; j <= count; j++) {
		const uint8_t pulled = pulledAlpha[j];
		const bool over = (clips & (y[j] > threshold)) | clipsAll;
		const uint8_t own = over ? uint8_t(255) : pulled;
		outAlpha[j] = own;
	}
	if (!edgeBlend) {
		std::copy_n(pulledCb + 1, count, outCb + 1);
		std::copy_n(pulledCr + 1, count, outCr + 1);
		return;
	}
	for (long j = 1; j <= count; j++) {
		const uint8_t before = pulledAlpha[j - 1];
		const uint8_t own = outAlpha[j];
		const uint8_t next = alpha[j + 1];
		// In masks, without branches, so that the loop vectorises.
		const auto fromBefore = uint8_t(-uint8_t((before > own) | ((before == own) & (own > next))));
		const auto fromNext = uint8_t(-uint8_t(before < own) & ~fromBefore);
		const auto fromOwn = uint8_t(~(fromBefore | fromNext));
		outCb[j] = uint8_t((pulledCb[j - 1] & fromBefore) | (cb[j + 1] & fromNext) | (pulledCb[j] & fromOwn));
		outCr[j] = uint8_t((pulledCr[j - 1] & fromBefore) | (cr[j + 1] & fromNext) | (pulledCr[j] & fromOwn));
	}
}

// The output pixels of a chunk, in a loop the compiler vectorises.
RO_VECTOR_CLONES void write_pixels(const ArgbChunk& c, long count,
	uint32_t* destination)
{
	for (long j = 1; j <= count; j++)
		destination[j - 1] = output_pixel(c.y[j], Chroma{c.outCb[j], c.outCr[j]}, c.outAlpha[j]);
}

// A row in chunks: conversion and table look-ups, then the edge choice
// and the output pixels. The last pixel takes itself as its next; the
// first takes itself, as read, as the one before.
void key_argb_row(const RowKeying& k, const uint32_t* source, uint32_t* destination, long width)
{
	ArgbChunk c;
	const bool pulls = k.pull != 0.0;
	c.pulledCb = pulls ? c.pulledPlanes[0] : c.cb;
	c.pulledCr = pulls ? c.pulledPlanes[1] : c.cr;
	c.pulledAlpha = pulls ? c.pulledPlanes[2] : c.alpha;
	for (long start = 0; start < width; start += kChunk) {
		const long count = std::min(kChunk, width - start);
		const long ahead = start + count < width ? count + 1 : count;
		argb_to_ycc(source + start, ahead, c.y + 1, c.cb + 1, c.cr + 1);
		if (ahead == count) {
			c.y[count + 1] = c.y[count];
			c.cb[count + 1] = c.cb[count];
			c.cr[count + 1] = c.cr[count];
		}
		look_up_alphas(k, &c, count);
		if (start == 0) {
			c.pulledCb[0] = c.cb[1];
			c.pulledCr[0] = c.cr[1];
			c.pulledAlpha[0] = c.alpha[1];
		}
		choose_colours(&c, count, k.whiteClip, k.edgeBlend);
		write_pixels(c, count, destination + start);
		c.pulledCb[0] = c.pulledCb[count];
		c.pulledCr[0] = c.pulledCr[count];
		c.pulledAlpha[0] = c.pulledAlpha[count];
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
