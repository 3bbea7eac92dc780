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

// Premultiplied output pixel from video-level Y, Cb, Cr in fixed point.
inline uint32_t output_pixel(int32_t y, Chroma c, int32_t alpha)
{
	const int32_t yy = 1192 * y;
	const int32_t r = clamp_byte((yy + 1634 * c.cr - 228224) / 1024);
	const int32_t g = clamp_byte((yy - 401 * c.cb - 832 * c.cr + 138752) / 1024);
	const int32_t b = clamp_byte((yy + 2065 * c.cb - 283392) / 1024);
	return uint32_t(alpha) << 24 | uint32_t(r * alpha / 255) << 16 | uint32_t(g * alpha / 255) << 8
		| uint32_t(b * alpha / 255);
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

// Inline Rec.601, truncated and unclamped.
inline void argb_to_ycc(uint32_t pixel, int32_t* y, Chroma* c)
{
	const double r = double((pixel >> 16) & 0xFF);
	const double g = double((pixel >> 8) & 0xFF);
	const double b = double(pixel & 0xFF);
	*y = int32_t(0.256788 * r + 0.504129 * g + 0.097906 * b + 16.0);
	c->cb = int32_t(-0.148223 * r - 0.290993 * g + 0.439216 * b + 128.0);
	c->cr = int32_t(0.439216 * r - 0.367789 * g - 0.071427 * b + 128.0);
}

void key_argb_row(const RowKeying& k, const uint32_t* source, uint32_t* destination, long width)
{
	int32_t y0 = 0;
	Chroma cur;
	argb_to_ycc(source[0], &y0, &cur);
	Chroma prev = cur;
	uint32_t ePrev = entry_at(k, cur);
	for (long i = 0; i < width; i++) {
		int32_t yNext = 0;
		Chroma next;
		argb_to_ycc(source[std::min(i + 1, width - 1)], &yNext, &next);
		pull_dark(k, y0, &cur);
		const uint32_t e0 = entry_at(k, cur);
		const int32_t alpha0 = y0 > k.whiteClip ? 255 : alpha_of(e0);
		const int32_t d = edge_step(alpha_of(ePrev), alpha0, alpha_of(entry_at(k, next)));
		destination[i] = output_pixel(y0, colour_chroma(k, d, cur, prev, next), alpha0);
		prev = cur;
		ePrev = e0;
		cur = next;
		y0 = yNext;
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
