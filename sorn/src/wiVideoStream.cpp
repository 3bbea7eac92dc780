#include "wiVideoStream.h"

#include "platform/wiVideoDevice.h"
#include "wiVideoDelivery.h"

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
		if (!fHaveFirst) {
			fHaveFirst = true;
			fFirstMicros = frame.timeMicros;
		}
		if (fHook) {
			const wiVideoNegotiated& picture = fDelivery.Negotiated();
			fHook(frame.data, picture.deviceWidth, picture.deviceHeight, picture.deviceBytesPerRow,
				picture.colourSpace == 'rgb ' ? 1 : 2, fName.c_str());
		}
		// A picture the sink refuses is dropped; the next one is tried.
		fDelivery.Deliver(frame.data, frame.size, frame.timeMicros - fFirstMicros, fPosition, fSink);
		++fPosition;
		fDevice.ReturnFrame(frame);
	}
}
