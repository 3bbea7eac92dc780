#include "wiDevices.h"

#include "wiDevIterator_alsa.h"
#include "wiSession_v4l2.h"
#include "zErrors.h"

wiDevIterator* wiDevices::CreateDeviceIterator()
{
	return new wiDevIterator_alsa();
}

int32_t wiDevices::CreateSession(wiSession** out, const char*)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = new wiSession_v4l2();
	return 0;
}
