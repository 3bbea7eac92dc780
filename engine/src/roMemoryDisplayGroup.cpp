/*
 * Builds a memory display to order: it checks the size, completes a private copy of the caller's
 * format and allocates one picture from it. On failure the out pointer, if given, stays null.
 */
#include "roMemoryDisplayGroup.h"

#include "moColourSpace.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roMemoryDisplay.h"
#include "roPixelConverter.h"
#include "zErrors.h"

int32_t roMemoryDisplayGroup::CreateOutputDevice(void* host, zRecord* format, int32_t,
	roMediaBuffer** outBuffer)
{
	if (outBuffer == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	if (format == nullptr || format->AsInt32(kMoWidth, 0) < 1 || format->AsInt32(kMoHeight, 0) < 1)
		return zerr_bad_argument;

	moMediaRecord own;
	own.Copy(*format, false, false);
	if (own.AsUInt32(kMoType, 0) == 0)
		own.SetUInt32(kMoType, kMoTypeVideo);
	if (own.AsUInt32(kMoColourSpace, 0) == 0)
		own.SetUInt32(kMoColourSpace, roPixelConverter::kColourSpace2vuy);
	// Replaces any row length the caller gave. It has to follow the colour space default, which it
	// depends on.
	own.SetInt32(kMoBytesPerRow, moColourSpace::BytesPerRow(own.AsInt32(kMoWidth, 0),
		own.AsUInt32(kMoColourSpace, 0), false));

	auto* display = new roMemoryDisplay(static_cast<xIUnknown*>(host), GetClock());
	display->SetClock(GetClock());
	if (!display->Allocate(own, 1)) {
		display->Release();
		return zerr_failed;
	}
	*outBuffer = display;
	return 0;
}
