/*
 * Gives a media buffer its default behaviour: the notifications do nothing, format changes and
 * reads are refused with zerr_not_implemented, and there is no renderer. What it does keep is the
 * time from the last SetRenderParams, a word of flags and its own record, which GetOutputFormat
 * copies out as the single output format.
 */
#include "roMediaBuffer.h"

#include "zErrors.h"

roMediaBuffer::roMediaBuffer()
{
	SetFrameKey(-1);
}

roMediaBuffer::~roMediaBuffer() = default;

void roMediaBuffer::SetRenderParams(const mo_time_rec& time)
{
	fTime = time;
}

int64_t roMediaBuffer::ticks_since(const mo_time_rec& time) const
{
	// A negative stored media_time gives 0. Otherwise the result counts the ticks strictly between
	// the two times: stored tick 10 and given tick 14 give 3, and tick 11 gives 0.
	if (fTime.media_time < 0)
		return 0;
	return time.tick_sequence - fTime.tick_sequence - 1;
}

void roMediaBuffer::DidComposite(int32_t)
{
}

void roMediaBuffer::WillRenderSources()
{
}

void roMediaBuffer::DidRenderSources()
{
}

void roMediaBuffer::StartOutput()
{
}

void roMediaBuffer::StopOutput()
{
}

bool roMediaBuffer::IsOutputRunning()
{
	return false;
}

void roMediaBuffer::Flush()
{
}

void roMediaBuffer::FinishDrawing(int32_t)
{
}

void roMediaBuffer::AddOutputUser()
{
}

void roMediaBuffer::RemoveOutputUser()
{
}

void roMediaBuffer::WillRenderOnCueThread(roMediaFrame*)
{
}

uint32_t roMediaBuffer::SetFlags(uint32_t set, uint32_t clear)
{
	// Clearing comes first, so a bit in both masks ends up set: flags 6 with set 1 and clear 3
	// become 5.
	fFlags = set | (fFlags & ~clear);
	return fFlags;
}

int32_t roMediaBuffer::SetVideoFormat(const zRecord&)
{
	return zerr_not_implemented;
}

bool roMediaBuffer::GetOutputFormat(zRecord* format, int32_t index)
{
	if (format == nullptr || index > 0)
		return false;
	format->Copy(*this, false, false);
	return true;
}

int32_t roMediaBuffer::ReadOutput(void*, int32_t, int32_t* outLength)
{
	if (outLength != nullptr)
		*outLength = 0;
	return zerr_not_implemented;
}

int32_t roMediaBuffer::BeginReadOutput(void*, int32_t, int32_t* outLength, int32_t* outRequestID)
{
	if (outLength != nullptr)
		*outLength = 0;
	if (outRequestID != nullptr)
		*outRequestID = 0;
	// This refusal makes roMediaConsumer::PushSample fall back to ReadOutput.
	return zerr_not_implemented;
}

int32_t roMediaBuffer::FinishReadOutput(void*, int32_t)
{
	return zerr_not_implemented;
}

bool roMediaBuffer::IsAsyncReadOutput()
{
	return false;
}

int32_t roMediaBuffer::SetOutputFormat(zRecord*)
{
	return zerr_not_implemented;
}

int32_t roMediaBuffer::SelectReadSize(const zRecord&)
{
	return zerr_not_implemented;
}

void roMediaBuffer::EndReadOutput()
{
}

roRenderer* roMediaBuffer::GetProgramRenderer()
{
	return nullptr;
}

roRenderer* roMediaBuffer::GetVideoTargetRenderer()
{
	return nullptr;
}
