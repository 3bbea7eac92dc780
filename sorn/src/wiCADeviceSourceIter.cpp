/*
 * Walks the capture sources of a device through a wiCaptureSourceMixer, whose source count is
 * taken once, at construction. fIndex counts from 0 while the IDs handed out count from 1, leaving
 * 0 to mean no current source.
 */
#include "wiCADeviceSourceIter.h"

#include "wiCaptureSourceMixer.h"
#include "zErrors.h"

wiCADeviceSourceIter::wiCADeviceSourceIter(const char* device)
	: wiCADeviceSourceIter(wiCaptureSourceMixer::ForDevice(device))
{
}

wiCADeviceSourceIter::wiCADeviceSourceIter(std::unique_ptr<wiCaptureSourceMixer> mixer)
	: fMixer(std::move(mixer))
{
	if (fMixer != nullptr)
		fCount = fMixer->SourceCount();
}

wiCADeviceSourceIter::~wiCADeviceSourceIter() = default;

uint32_t wiCADeviceSourceIter::CurrentID() const
{
	return Done() ? 0 : uint32_t(fIndex + 1);
}

int32_t wiCADeviceSourceIter::CurrentName(zString& outName) const
{
	if (Done())
		return zerr_failed;
	return fMixer->SourceName(fIndex, &outName) < 0 ? zerr_failed : 0;
}

int32_t wiCADeviceSourceIter::SetCurrentToActive()
{
	if (fMixer == nullptr || fCount == 0)
		return int32_t('what');
	if (Done())
		return zerr_failed;
	return fMixer->SelectSource(fIndex);
}

bool wiCADeviceSourceIter::IsCurrentActive() const
{
	int32_t current = -1;
	return !Done() && fMixer->CurrentSource(&current) == 0 && current == fIndex;
}

int32_t wiCADeviceSourceIter::FindNamedSource(const char* name)
{
	if (name == nullptr)
		return zerr_failed;
	// A match leaves the iterator on that source, so SetCurrentToActive can follow directly; a
	// miss leaves it at the end.
	for (Init(); !Done(); Next()) {
		zString current;
		if (CurrentName(current) == 0 && current == name)
			return 0;
	}
	return zerr_failed;
}
