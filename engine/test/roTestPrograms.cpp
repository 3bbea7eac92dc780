/*
 * Paints simple pictures on the CPU and writes down each step, so tests can check both the pixels
 * and the order of work. Sources paint a coloured bar, compositors lay inputs over each other,
 * effects swap colours or cross-fade, and the display hands the result back. They reach frames
 * through pixels_of and release_pixels, which must be paired, and report to a roOpLog that may be
 * used from several threads. Pixels are four bytes: alpha, red, green, blue.
 */
#include "roTestPrograms.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "roAudioMixer.h"
#include "roMediaFrame.h"
#include "zErrors.h"

namespace {

// A view of a frame's locked pixels; a null data means there is nothing to paint or unlock.
struct Pixels {
	uint8_t* data = nullptr;
	int32_t width = 0;
	int32_t height = 0;
	int32_t rowBytes = 0;

	uint8_t* at(int32_t x, int32_t y) const { return data + int64_t(y) * rowBytes + int64_t(x) * 4; }
};

Pixels pixels_of(roMediaFrame* frame)
{
	Pixels p;
	if (frame == nullptr)
		return p;
	p.width = frame->AsInt32(kMoWidth, 0);
	p.height = frame->AsInt32(kMoHeight, 0);
	p.rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	if (p.rowBytes == 0)
		p.rowBytes = moColourSpace::BytesPerRow(p.width, frame->AsUInt32(kMoColourSpace, 0), false);
	// Locks just when the size is positive and all rows fit the buffer; otherwise data stays null
	// and release_pixels has nothing to undo.
	if (p.width > 0 && p.height > 0 && int64_t(p.rowBytes) * p.height <= frame->DataSize())
		p.data = static_cast<uint8_t*>(frame->LockPixels());
	return p;
}

void release_pixels(roMediaFrame* frame, const Pixels& p)
{
	if (p.data != nullptr)
		frame->UnlockPixels();
}

// Alpha over, the source scaled to the destination by nearest pixel.
void paint_over(const Pixels& source, const Pixels& destination)
{
	for (int32_t y = 0; y < destination.height; y++) {
		for (int32_t x = 0; x < destination.width; x++) {
			// Going from 4 source columns to 8, column 5 reads 5 * 4 / 8 = 2.
			const uint8_t* s = source.at(x * source.width / destination.width, y * source.height / destination.height);
			uint8_t* d = destination.at(x, y);
			const int32_t a = s[0];
			if (a == 0)
				continue;
			// The larger alpha wins, they are not added up: 128 over 64 stays 128.
			d[0] = uint8_t(std::max<int32_t>(d[0], a));
			// Colours mix by the source's alpha: 200 at alpha 128 over 100 gives (200 * 128 + 100
			// * 127) / 255 = 150.
			for (int32_t c = 1; c < 4; c++)
				d[c] = uint8_t((s[c] * a + d[c] * (255 - a)) / 255);
		}
	}
}

void clear_pixels(const Pixels& p)
{
	// Goes row by row so that padding at the end of a row is left alone.
	for (int32_t y = 0; y < p.height; y++)
		std::memset(p.at(0, y), 0, size_t(p.width) * 4);
}

std::string renderer_name(const roRenderer* renderer)
{
	auto* r = const_cast<roRenderer*>(renderer);
	if (r == nullptr)
		return "none";
	// Tries the known classes in turn, so an unlisted renderer shows up as "?" in the logs instead
	// of failing.
	if (auto* source = dynamic_cast<roPaintSource*>(r))
		return source->Name();
	if (auto* compositor = dynamic_cast<roPaintCompositor*>(r))
		return compositor->Name();
	if (auto* effect = dynamic_cast<roPaintEffect*>(r))
		return effect->Name();
	if (dynamic_cast<roAudioMixer*>(r) != nullptr)
		return "mixer";
	return "?";
}

}  // namespace

void roOpLog::Add(std::string line)
{
	std::lock_guard<std::mutex> lock(fLock);
	// Only lines that begin with "draw " record a thread: "draw A" files the caller under "A", and
	// a later draw of A replaces it. The name is copied out before the line is moved away.
	if (line.rfind("draw ", 0) == 0)
		fDrawThreads[line.substr(5)] = std::this_thread::get_id();
	fLines.push_back(std::move(line));
}

std::vector<std::string> roOpLog::Take()
{
	std::lock_guard<std::mutex> lock(fLock);
	fDrawThreads.clear();
	// Hands over the lines and empties the log under one lock, so no line is lost or returned
	// twice between calls.
	return std::exchange(fLines, {});
}

std::map<std::string, std::thread::id> roOpLog::DrawThreads()
{
	std::lock_guard<std::mutex> lock(fLock);
	return fDrawThreads;
}

roPaintSource::roPaintSource(const char* name, uint32_t argb, roOpLog* log, int32_t width, int32_t height,
	float left, float right)
	: fName(name), fARGB(argb), fLog(log), fWidth(width), fHeight(height), fLeft(left), fRight(right)
{
}

int32_t roPaintSource::GetFormat(zRecord* format, int32_t)
{
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, fWidth);
	format->SetInt32(kMoHeight, fHeight);
	format->SetUInt32(kMoColourSpace, 'rgb ');
	format->SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(fWidth, 'rgb ', false));
	return 0;
}

bool roPaintSource::SupportsFormat(zRecord* format)
{
	return format->AsUInt32(kMoColourSpace, 0) == 'rgb ';
}

int32_t roPaintSource::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	// The hook runs before the line is logged and the pixels are written, so a hook that waits
	// holds both back.
	if (onRender)
		onRender(context);
	fLog->Add("draw " + fName);
	// The draw is already logged here, even with no frame to paint.
	if (count < 1 || outputs[0].frame == nullptr)
		return renderResult;
	roMediaFrame* frame = outputs[0].frame;
	const Pixels p = pixels_of(frame);
	const uint8_t colour[4] = {uint8_t(fARGB >> 24), uint8_t(fARGB >> 16), uint8_t(fARGB >> 8), uint8_t(fARGB)};
	static const uint8_t kTransparent[4] = {0, 0, 0, 0};
	// The bar covers from up to but not including to: 0.25 to 0.5 of 8 pixels colours columns 2
	// and 3, and the rest becomes transparent.
	const int32_t from = int32_t(fLeft * float(p.width));
	const int32_t to = int32_t(fRight * float(p.width));
	for (int32_t y = 0; y < p.height; y++) {
		for (int32_t x = 0; x < p.width; x++)
			std::memcpy(p.at(x, y), x >= from && x < to ? colour : kTransparent, 4);
	}
	release_pixels(frame, p);
	// The time is stamped even when renderResult is an error.
	frame->SetTime(context->mediaTime);
	return renderResult;
}

int32_t roPaintCompositor::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	// Two outputs are marked in the log: three inputs give "3>2" instead of "3".
	fLog->Add("compose " + fName + " " + std::to_string(inputCount) + (outputCount == 2 ? ">2" : ""));
	for (int32_t o = 0; o < outputCount; o++) {
		roMediaFrame* frame = outputs[o].frame;
		const Pixels out = pixels_of(frame);
		if (out.data == nullptr)
			continue;
		// The pass's own target keeps what is already in it; other outputs start out transparent.
		if (frame != context->outputTarget)
			clear_pixels(out);
		// Inputs are painted in list order, so a later one covers an earlier one.
		for (int32_t i = 0; i < inputCount; i++) {
			// With two outputs, the first takes the inputs of index 0 and the second all others:
			// indexes 0, 1, 1 put one picture in the first and two in the second.
			if (outputCount == 2 && (inputs[i].inputIndex == 0) != (o == 0))
				continue;
			const Pixels in = pixels_of(inputs[i].frame);
			if (in.data != nullptr)
				paint_over(in, out);
			release_pixels(inputs[i].frame, in);
		}
		release_pixels(frame, out);
	}
	return 0;
}

void roPaintCompositor::SetFilterComposites(roBufferGroup*, roMediaBuffer*, roRenderOp** composites,
	int32_t count)
{
	std::string line = fName + " filters";
	// Each composite adds its renderer's name and input count, such as " blur:1".
	for (int32_t i = 0; i < count; i++)
		line.append(" ").append(renderer_name(composites[i]->renderer)).append(":").append(
			std::to_string(composites[i]->inputCount));
	fLog->Add(line);
}

void roPaintCompositor::PassFinished()
{
	fLog->Add(fName + " pass finished");
}

int32_t roPaintEffect::GetFormat(zRecord* format, int32_t)
{
	format->SetUInt32(kMoType, kMoTypeVideo);
	format->SetInt32(kMoWidth, 180);
	format->SetInt32(kMoHeight, 120);
	format->SetUInt32(kMoColourSpace, 'rgb ');
	return 0;
}

int32_t roPaintEffect::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
	roRenderContext* context)
{
	// Two inputs make a transition, logged with its progress to two decimals (0.5 as "0.50");
	// other counts are logged as a filter.
	if (inputCount == 2) {
		char progress[16];
		std::snprintf(progress, sizeof progress, "%.2f", double(context->progress));
		fLog->Add("transition " + fName + " " + progress);
	} else {
		fLog->Add("filter " + fName);
	}
	if (outputCount < 1 || inputCount < 1)
		return 0;
	const Pixels out = pixels_of(outputs[0].frame);
	const Pixels a = pixels_of(inputs[0].frame);
	const Pixels b = inputCount == 2 ? pixels_of(inputs[1].frame) : Pixels{};
	const float p = context->progress;
	// The null tests sit in the loop condition so that unusable frames skip the painting but still
	// reach the releases below.
	for (int32_t y = 0; out.data != nullptr && a.data != nullptr && y < out.height; y++) {
		for (int32_t x = 0; x < out.width; x++) {
			const uint8_t* s = a.at(x * a.width / out.width, y * a.height / out.height);
			uint8_t* d = out.at(x, y);
			if (inputCount == 1) {
				// Alpha and green stay while red and blue trade places: 255, 10, 20, 30 becomes
				// 255, 30, 20, 10.
				const uint8_t swapped[4] = {s[0], s[3], s[2], s[1]};
				std::memcpy(d, swapped, 4);
			} else if (b.data != nullptr) {
				const uint8_t* t = b.at(x * b.width / out.width, y * b.height / out.height);
				// Adding 0.5 rounds to nearest: halfway from 0 to 255 gives 127.5 + 0.5 = 128.
				// Progress must stay within 0 to 1, or the sum can leave the range of a byte.
				for (int32_t c = 0; c < 4; c++)
					d[c] = uint8_t(float(s[c]) * (1.0f - p) + float(t[c]) * p + 0.5f);
			}
		}
	}
	release_pixels(outputs[0].frame, out);
	release_pixels(inputs[0].frame, a);
	if (inputCount == 2)
		release_pixels(inputs[1].frame, b);
	return 0;
}

roPaintDisplay::roPaintDisplay(roOpLog* log, bool withTarget) : fProgram(new roPaintCompositor("program", log))
{
	if (withTarget)
		fTarget = new roPaintCompositor("scene", log);
}

roPaintDisplay::~roPaintDisplay()
{
	fProgram->Release();
	if (fTarget != nullptr)
		fTarget->Release();
}

roRenderer* roPaintDisplay::GetVideoTargetRenderer()
{
	// Gives null for a display made without a target; otherwise the caller has a reference to
	// release.
	if (fTarget != nullptr)
		fTarget->AddRef();
	return fTarget;
}

int32_t roPaintDisplay::ReadOutput(void* destination, int32_t bytes, int32_t* outLength)
{
	// The preset error comes before the argument checks, so it is returned for whatever is passed.
	if (readError != 0)
		return readError;
	if (!refusesLayout)
		return roFakeMemoryDisplay::ReadOutput(destination, bytes, outLength);
	if (destination == nullptr || bytes < 0 || outLength == nullptr)
		return zerr_bad_argument;
	const void* pixels = LockPixelsForRead();
	if (pixels == nullptr)
		return zerr_failed;
	// A display that refuses layouts gives raw bytes in its own layout and reports what was
	// copied: asking 100 bytes of a 32-byte display gives 32.
	const int64_t length = std::min<int64_t>(bytes, DataSize());
	std::memcpy(destination, pixels, size_t(length));
	UnlockPixelsForRead();
	*outLength = int32_t(length);
	return 0;
}

int32_t roPaintDisplay::SetOutputFormat(zRecord* format)
{
	// A refusal leaves the output format set earlier in place.
	return refusesLayout ? zerr_failed : roFakeMemoryDisplay::SetOutputFormat(format);
}

uint32_t roPaintDisplay::Pixel(int32_t x, int32_t y)
{
	const Pixels p = pixels_of(this);
	uint32_t value = 0;
	if (p.data != nullptr && x < p.width && y < p.height) {
		const uint8_t* s = p.at(x, y);
		// Packs the bytes alpha first, so 255, 16, 32, 48 reads 0xFF102030. A point past the right
		// or bottom edge gives 0, just like a clear pixel.
		value = uint32_t(s[0]) << 24 | uint32_t(s[1]) << 16 | uint32_t(s[2]) << 8 | s[3];
	}
	release_pixels(this, p);
	return value;
}

int32_t roPaintGroup::CreateOutputDevice(void*, zRecord* format, int32_t, roMediaBuffer** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	// A refusing group answers "not implemented", which a test can tell from the bad-argument
	// error of a failed allocation.
	if (fRefuse || format == nullptr)
		return zerr_not_implemented;
	auto* display = new roPaintDisplay(fLog, false);
	display->readError = fReadError;
	display->refusesLayout = fRefuseLayout;
	if (!display->Allocate(*format, 1)) {
		display->Release();
		return zerr_bad_argument;
	}
	// Counts just the displays that were really allocated.
	fMade++;
	*outBuffer = display;
	return 0;
}

std::vector<std::string> describe_ops(const roRenderOp* first)
{
	static const std::map<int32_t, const char*> kKinds = {
		{roRenderOp::kClear, "clear"}, {roRenderOp::kDraw, "draw"},
		{roRenderOp::kComposite, "compose"}, {roRenderOp::kNothing, "skip"}};
	// Keys are renumbered by first appearance, so expected texts do not depend on raw values: 70,
	// 12, 70 become #1, #2, #1.
	std::map<int32_t, int32_t> numbers;
	auto key = [&](int32_t k) {
		if (k == roRenderOp::kOutputKey)
			return std::string("out");
		// emplace keeps a number already given, and a new key gets the map's size before insertion
		// plus one.
		auto [it, added] = numbers.emplace(k, int32_t(numbers.size()) + 1);
		return std::string("#").append(std::to_string(it->second));
	};
	std::vector<std::string> lines;
	for (const roRenderOp* op = first; op != nullptr; op = op->next) {
		// Each op becomes one line, for example "compose program (#1,#2)>out"; a kind outside the
		// table is written as its number.
		std::string line = kKinds.count(op->kind) != 0 ? kKinds.at(op->kind) : std::to_string(op->kind);
		if (op->renderer != nullptr)
			line += " " + renderer_name(op->renderer);
		if (op->inputCount > 0) {
			line += " (";
			for (int32_t i = 0; i < op->inputCount; i++)
				line.append(i > 0 ? "," : "").append(key(op->inputKeys[i]));
			line += ")";
		}
		line += ">";
		for (int32_t i = 0; i < op->outputCount; i++)
			line.append(i > 0 ? "," : "").append(key(op->outputKeys[i]));
		lines.push_back(line);
	}
	return lines;
}
