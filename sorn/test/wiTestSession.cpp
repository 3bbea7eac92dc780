/*
 * Keeps pairs of streams without a device and passes data-flow changes to the sinks set on them.
 * Stream numbers are looked up through stream(), so an unknown one gives -1, false or null instead
 * of an access out of range.
 */
#include "wiTestSession.h"

#include "moMediaKeys.h"

int32_t wiTestSession::InitializeSession(zRecord*, const char* url, xCUnknown*,
	int32_t* outStreamIndex)
{
	if (url == nullptr || outStreamIndex == nullptr)
		return -22;
	*outStreamIndex = int32_t(fStreams.size());
	// The index is taken before the pair is added: a first call gives 0 for streams 0 and 1, a
	// second gives 2.
	fStreams.push_back(std::make_unique<Stream>(kMoTypeVideo));
	fStreams.push_back(std::make_unique<Stream>(kMoTypeAudio));
	return 0;
}

wiTestSession::Stream* wiTestSession::stream(int32_t streamNumber)
{
	if (streamNumber < 0 || streamNumber >= int32_t(fStreams.size()))
		return nullptr;
	return fStreams[size_t(streamNumber)].get();
}

int32_t wiTestSession::SetAction(wiTickAction* sink, int32_t, int32_t streamNumber)
{
	Stream* s = stream(streamNumber);
	if (s == nullptr)
		return -1;
	s->sink.Set(sink);
	return 0;
}

int32_t wiTestSession::SetEnable(int32_t, int32_t streamNumber, bool enable)
{
	Stream* s = stream(streamNumber);
	if (s == nullptr)
		return -1;
	s->enabled = enable;
	return 0;
}

bool wiTestSession::IsEnabled(int32_t, int32_t streamNumber)
{
	Stream* s = stream(streamNumber);
	return s != nullptr && s->enabled;
}

int32_t wiTestSession::GetConnectionFormat(int32_t, moMediaRecord* outFormat, int32_t streamNumber)
{
	if (outFormat == nullptr)
		return -22;
	Stream* s = stream(streamNumber);
	if (s == nullptr)
		return -1;
	outFormat->SetInt32(kMoType, s->format.AsInt32(kMoType, 0));
	return 0;
}

wiSinkHolder* wiTestSession::Holder(int32_t streamNumber)
{
	Stream* s = stream(streamNumber);
	// The holder lives inside its stream, so the pointer is good only while the session exists.
	return s == nullptr ? nullptr : &s->sink;
}

void wiTestSession::FrameArrived()
{
	// When the base class answers false, the sinks are not told again.
	if (!NotifyFrameReceived())
		return;
	for (auto& s : fStreams)
		s->sink.DataFlowChanged(wiTickAction::kFlowStarted);
}

void wiTestSession::FramesStopped()
{
	if (!NotifyFramesStopped())
		return;
	for (auto& s : fStreams)
		s->sink.DataFlowChanged(wiTickAction::kFlowStopped);
}
