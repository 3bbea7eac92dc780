/*
 * Drains the pictures the device has ready on each idler pass, hands them to the hook and the
 * delivery while enabled, and returns them; a device failure stops it until Rewind.
 */
#include "wiVideoStream.h"

#include "platform/wiVideoDevice.h"
#include "wiSinkHolder.h"
#include "wiVideoDelivery.h"

void wiVideoStream::Rewind()
{
	fFlowing = false;
	fFailed = false;
	fHaveFirst = false;
	fFirstMicros = 0;
	fPosition = 0;
}

void wiVideoStream::Idle()
{
	for (int32_t i = 0; !fFailed && i < kMaxPicturesPerPass; ++i) {
		wiVideoFrame frame;
		const int32_t taken = fDevice.TakeFrame(&frame);
		if (taken == 0)
			return;
		if (taken < 0) {
			fFailed = true;
			return;
		}
		// Comes before the enabled test, so a disabled stream still announces the flow; without a
		// sink the flag stays false and a later picture announces it.
		if (!fFlowing && fSink.HasSink()) {
			fFlowing = true;
			fSink.DataFlowChanged(wiTickAction::kFlowStarted);
		}
		if (!fEnabled.load()) {
			fDevice.ReturnFrame(frame);
			continue;
		}
		if (!fHaveFirst) {
			fHaveFirst = true;
			fFirstMicros = frame.timeMicros;
		}
		// The hook reads whole rows: it sees only a picture that holds them.
		const wiVideoNegotiated& picture = fDelivery.Negotiated();
		const bool whole = picture.deviceBytesPerRow > 0
			&& int64_t(frame.size) >= int64_t(picture.deviceBytesPerRow) * picture.deviceHeight;
		if (fHook && whole) {
			fHook(frame.data, picture.deviceWidth, picture.deviceHeight, picture.deviceBytesPerRow,
				picture.colourSpace == 'rgb ' ? 1 : 2, fName.c_str());
		}
		// A picture the sink refuses is dropped; the next one is tried.
		fDelivery.Deliver(frame.data, frame.size, frame.timeMicros - fFirstMicros, fPosition, fSink);
		// Refused pictures count too, so the sink can see a gap in the positions.
		++fPosition;
		fDevice.ReturnFrame(frame);
	}
}
