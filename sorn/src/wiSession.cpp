/*
 * Supplies the answers a capture session gives for operations its subclass leaves alone: success
 * with nothing done, false, or an error code. Interface queries and reference counts pass to the
 * Concrete_ functions. The two notify methods turn one atomic flag on and off.
 */
#include "wiSession.h"

#include "zErrors.h"

int32_t wiSession::PrepareToStart()
{
	return 0;
}

int32_t wiSession::GetProperty(uint32_t, int32_t*, void*)
{
	return zerr_not_implemented;
}

int32_t wiSession::GetDeviceInputCount(int32_t, int32_t*, int32_t*)
{
	return zerr_failed;
}

int32_t wiSession::GetDeviceInputName(int32_t, int32_t, zString*)
{
	return zerr_failed;
}

int32_t wiSession::SetDeviceInput(int32_t, int32_t)
{
	return zerr_failed;
}

int32_t wiSession::RequestCompressedData()
{
	return zerr_failed;
}

bool wiSession::HasCustomWindowInterface() const
{
	return false;
}

int32_t wiSession::ShowCustomWindowInterface()
{
	return 0;
}

int32_t wiSession::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t wiSession::AddRef()
{
	return Concrete_AddRef();
}

int32_t wiSession::Release()
{
	return Concrete_Release();
}

bool wiSession::NotifyFrameReceived()
{
	// A failed exchange overwrites expected, hence a fresh local per call. When threads race, one
	// gets true, so a change is announced once.
	int32_t expected = 0;
	return fFramesFlowing.compare_exchange_strong(expected, 1);
}

bool wiSession::NotifyFramesStopped()
{
	int32_t expected = 1;
	return fFramesFlowing.compare_exchange_strong(expected, 0);
}
