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
		// A picture the sink refuses is dropped; the next one is tried.
		fDelivery.Deliver(frame.data, frame.size, frame.timeMicros - fFirstMicros, fPosition, fSink);
		++fPosition;
		fDevice.ReturnFrame(frame);
	}
}
