// Format adaptation of a built render list: outputs move to the program's
// colour space where their renderer can give it, and large sources are
// drawn smaller, so that no frame of a pass is bigger than the program
// needs.
#include "roRenderOp.h"

#include "moColourSpace.h"
#include "moMediaKeys.h"

namespace {

constexpr uint32_t kColourSpaceRGBA = 'rgba';
constexpr uint32_t kCoreImageFilter = 'RcCI';
constexpr int32_t kLargest = 2047;
// Sizes pass from step to step at most this deep: a list is a tree of
// composites a few levels high.
constexpr int32_t kMaxPassDepth = 16;

void set_size(zRecord& format, int32_t width, int32_t height)
{
	format.SetInt32(kMoWidth, width);
	format.SetInt32(kMoHeight, height);
	const int32_t rowBytes = moColourSpace::BytesPerRow(width, format.AsUInt32(kMoColourSpace, 0), false);
	format.SetInt32(kMoBytesPerRow, rowBytes > 0 ? rowBytes : 0);
}

// Every later step reading key learns the new size and scales; a single
// input step that is no composite passes them on through its outputs.
void pass_size(roRenderOp* after, int32_t key, int32_t width, int32_t height, float scaleX, float scaleY,
	int32_t depth)
{
	if (depth > kMaxPassDepth)
		return;
	for (roRenderOp* op = after->next; op != nullptr; op = op->next) {
		bool reads = false;
		for (int32_t i = 0; i < op->inputCount; i++) {
			if (op->inputKeys[i] != key)
				continue;
			reads = true;
			set_size(op->inputFormats[i], width, height);
			op->inputRefs[i].scaleX = scaleX;
			op->inputRefs[i].scaleY = scaleY;
		}
		if (!reads || op->inputCount != 1 || op->outputCount < 1 ||
			(op->outputRequestKeys[0] & roRenderOp::kRequestComposite) != 0)
			continue;
		for (int32_t o = 0; o < op->outputCount; o++) {
			if (op->outputKeys[o] == roRenderOp::kOutputKey)
				continue;
			set_size(op->outputFormats[o], width, height);
			op->outputRefs[o].scaleX = scaleX;
			op->outputRefs[o].scaleY = scaleY;
			pass_size(op, op->outputKeys[o], width, height, scaleX, scaleY, depth + 1);
		}
	}
}

void adapt_colour_spaces(roRenderOp* first, const zRecord& programFormat)
{
	const uint32_t programSpace = programFormat.AsUInt32(kMoColourSpace, 0);
	for (roRenderOp* op = first; op != nullptr; op = op->next) {
		if (op->renderer == nullptr || op->outputCount < 1)
			continue;
		const uint32_t space = op->outputFormats[0].AsUInt32(kMoColourSpace, 0);
		// A picture in RGB would lose half its colour detail to 4:2:2.
		const bool keepsRGB = space != 0 && !moColourSpace::IsYUVFormat(space) &&
			moColourSpace::IsYUVFormat(programSpace);
		if (space == kColourSpaceRGBA || space == programSpace || keepsRGB ||
			!op->renderer->SupportsFormat(const_cast<zRecord*>(&programFormat)))
			continue;
		op->outputFormats[0].SetUInt32(kMoColourSpace, programSpace);
		const int32_t key = op->outputKeys[0];
		for (roRenderOp* reader = op->next; reader != nullptr; reader = reader->next) {
			for (int32_t i = 0; i < reader->inputCount; i++) {
				if (reader->inputKeys[i] == key)
					reader->inputFormats[i].SetUInt32(kMoColourSpace, programSpace);
			}
		}
	}
}

bool is_large(int32_t width, int32_t height, int32_t mode)
{
	if (width > kLargest || height > kLargest)
		return true;
	if (mode == roRenderOp::kModeHighDefinition)
		return width > 1920 || height >= 1200;
	return width >= 720 || height > 480;
}

// The operation's output holds its renderer's format of this Build: a
// source of ordinary size is settled by that without asking the renderer
// again. A large one is asked afresh into an emptied scratch record, so
// that no key of another source's format rides along.
void adapt_source_size(roRenderOp* op, const zRecord& programFormat, zRecord* scratch, int32_t mode)
{
	const zRecord& drawn = op->outputFormats[0];
	if (!is_large(drawn.AsInt32(kMoWidth, 0), drawn.AsInt32(kMoHeight, 0), mode))
		return;
	scratch->MakeEmpty();
	op->renderer->GetFormat(scratch, 0);
	const int32_t width = scratch->AsInt32(kMoWidth, 0);
	const int32_t height = scratch->AsInt32(kMoHeight, 0);
	if (width <= 0 || height <= 0 || !is_large(width, height, mode))
		return;
	int32_t divisor = mode == roRenderOp::kModePreview ? 4 : 2;
	if (width / divisor > kLargest || height / divisor > kLargest)
		divisor *= 2;
	// Drawn smaller than the program, the source would be scaled up again
	// on its way into it: the divisor halves until the source covers the
	// program, unless the source is past what a texture holds.
	const int32_t programWidth = programFormat.AsInt32(kMoWidth, 0);
	const int32_t programHeight = programFormat.AsInt32(kMoHeight, 0);
	const bool tooLarge = width > kLargest || height > kLargest;
	while (!tooLarge && divisor > 1 && (width / divisor < programWidth || height / divisor < programHeight))
		divisor /= 2;
	if (divisor == 1)
		return;
	int32_t newWidth = width / divisor;
	int32_t newHeight = height / divisor;
	if (newWidth % 2 != 0) {
		newWidth++;
		newHeight++;
	}
	const float scaleX = float(newWidth) / float(width);
	const float scaleY = float(newHeight) / float(height);
	// The colour space the first step settled on: the program's, or RGB
	// kept.
	scratch->SetUInt32(kMoColourSpace, drawn.AsUInt32(kMoColourSpace, programFormat.AsUInt32(kMoColourSpace, 0)));
	set_size(*scratch, newWidth, newHeight);
	if (!op->renderer->SupportsFormat(scratch))
		return;
	op->outputFormats[0].Copy(*scratch, false, false);
	pass_size(op, op->outputKeys[0], newWidth, newHeight, scaleX, scaleY, 0);
}

}  // namespace

void roRenderOp::adapt_formats(roRenderOp* first, const zRecord& programFormat, zRecord* scratch, int32_t mode)
{
	if (first == nullptr || scratch == nullptr)
		return;
	adapt_colour_spaces(first, programFormat);
	for (roRenderOp* op = first; op != nullptr; op = op->next) {
		if (op->renderer != nullptr && op->outputCount > 0 && op->inputCount == 0)
			adapt_source_size(op, programFormat, scratch, mode);
	}
	// A Core Image transition into the output with nothing drawn below
	// covers the whole output: clearing it first would be wasted.
	for (roRenderOp* op = first; op != nullptr; op = op->next) {
		if (op->outputCount == 1 && op->outputKeys[0] == kOutputKey && op->inputCount == 2 &&
			op->renderer != nullptr && op->renderer->Type() == kCoreImageFilter &&
			(op->context.drawnBelow & roRenderContext::kDrawnBelowBlend) == 0) {
			first->kind = kNothing;
			break;
		}
	}
}
