/*
 * Provides fake source renderers, the mold that makes them and a table of texts. A test stores
 * stream settings per url in the mold; CreateRenderer later matches a record by type and url and
 * turns the stored streams into renderers, which answer from their own copy of the settings. The
 * Flow, Remote and Markers parts pass reference counts on to their renderer and work on its state.
 * Renderer and mold guard their tables with separate locks, because states may be reported from a
 * second thread.
 */
#include "bTestFakes.h"

#include <algorithm>

#include "moMediaKeys.h"
#include "roBufferGroup.h"
#include "roMediaFrame.h"
#include "zCritical.h"
#include "zRecord.h"

bFakeRenderer::bFakeRenderer(const bFakeStream& stream) : fStream(stream)
{
}

bFakeRenderer::~bFakeRenderer()
{
	// The reporter walks fListeners, so it has to be joined before they are deleted. fStop cuts
	// the alternating reports short; the final state is still sent before the join returns.
	fStop = true;
	if (fReporter.joinable())
		fReporter.join();
	for (roDataFlowListener* listener : fListeners)
		delete listener;
}

int32_t bFakeRenderer::SetBufferGroup(roBufferGroup* group)
{
	if (group != nullptr) {
		group->BeginPass();
		group->EndPass();
	}
	// Counted for a null group too, so Polls() gives the number of calls, not of passes.
	fPolls++;
	return fStream.groupError;
}

int32_t bFakeRenderer::Reconfigure(zRecord* settings, zRecord*)
{
	if (settings != nullptr)
		fConfigurations++;
	return 0;
}

void bFakeRenderer::Remote::SetSettings(const zRecord& settings)
{
	// A record without "quality" stores 1, while -1 from the start means that no settings arrived.
	fOwner->fRemoteQuality = settings.AsInt32("quality", 1);
}

roRenderer* bFakeRenderer::Acquire()
{
	// A new instance copies the stream settings but starts with its own listeners, state and
	// counters.
	if (fStream.acquiresNew)
		return new bFakeRenderer(fStream);
	AddRef();
	return this;
}

int32_t bFakeRenderer::Markers::GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale)
{
	const std::vector<bFakeMarker>& markers = fOwner->fStream.markers;
	// An index outside the list leaves the three outputs untouched.
	if (index < 0 || size_t(index) >= markers.size())
		return -1;
	*start = markers[size_t(index)].start;
	*end = markers[size_t(index)].end;
	*timescale = markers[size_t(index)].scale;
	return 0;
}

int32_t bFakeRenderer::GetFormat(zRecord* format, int32_t)
{
	zCriticalLocker lock(fLock);
	format->SetUInt32(kMoType, fStream.type);
	format->SetUInt32(kMoColourSpace, fStream.colourSpace);
	if (fStream.width != 0 && fStream.height != 0) {
		format->SetInt32(kMoWidth, fStream.width);
		format->SetInt32(kMoHeight, fStream.height);
	}
	return 0;
}

// Fills every row of the first output with the paint word; a frame whose
// rows do not fit its memory is left alone.
int32_t bFakeRenderer::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext*)
{
	if (count < 1 || outputs[0].frame == nullptr || fStream.paint == 0)
		return 0;
	roMediaFrame* frame = outputs[0].frame;
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	const int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, width * 4);
	auto* pixels = static_cast<uint8_t*>(frame->LockPixels());
	if (pixels == nullptr)
		return -1;
	// The size is worked out in 64 bits so that large frames do not overflow: 1920 x 1080 with
	// rows of 7680 bytes needs 8294400. The pixels are unlocked on this way out as well.
	if (width <= 0 || rowBytes < width * 4 || int64_t(rowBytes) * height > frame->DataSize()) {
		frame->UnlockPixels();
		return -1;
	}
	for (int32_t y = 0; y < height; y++) {
		auto* row = reinterpret_cast<uint32_t*>(pixels + size_t(y) * size_t(rowBytes));
		std::fill(row, row + width, fStream.paint);
	}
	frame->UnlockPixels();
	return 0;
}

int32_t bFakeRenderer::SetDescription(zRecord*)
{
	fDescriptions++;
	return 0;
}

int32_t bFakeRenderer::Describe(zRecord* record, int32_t)
{
	// Written even when there is no description to add, so a caller can tell which renderer was
	// asked.
	record->SetInt32("described_by", GetID());
	if (fStream.description == nullptr)
		return 0;
	record->Copy(*fStream.description, true, false);
	return 1;
}

int32_t bFakeRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	// An interface the stream does not enable falls through to the base class.
	if (fStream.reportsFlow && CompareInterfaceName(name, kroXIDataFlowNotification))
		return GetInterface(&fFlow, out);
	if (fStream.remote && CompareInterfaceName(name, kroXIRPC_Settings))
		return GetInterface(&fRemote, out);
	if (fStream.hasMarkers && CompareInterfaceName(name, kmoXIStreamMarkers))
		return GetInterface(&fMarkers, out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

void bFakeRenderer::report(int32_t state)
{
	zCriticalLocker lock(fLock);
	fState = state;
	// Listeners are told under the lock, so RemoveListener waits for a running round and its
	// listener hears nothing from here afterwards.
	for (roDataFlowListener* listener : fListeners)
		listener->DataFlowChanged(3, state);
}

void bFakeRenderer::StartReporting(int32_t count, int32_t finalState)
{
	fReporter = std::thread([this, count, finalState] {
		// A count of 3 reports 0, 1, 0 and then finalState, which LastState gives once the thread
		// is joined.
		for (int32_t i = 0; i < count && !fStop; i++)
			report(i % 2);
		report(finalState);
	});
}

void bFakeRenderer::WaitReported()
{
	if (fReporter.joinable())
		fReporter.join();
}

int32_t bFakeRenderer::LastState()
{
	zCriticalLocker lock(fLock);
	return fState;
}

int32_t bFakeRenderer::ListenerCount()
{
	zCriticalLocker lock(fLock);
	return int32_t(fListeners.size());
}

void bFakeRenderer::Flow::AddListener(roDataFlowListener* listener)
{
	zCriticalLocker lock(fOwner->fLock);
	// Adding and the first notice share one hold of the lock, so no report can fall between them.
	fOwner->fListeners.push_back(listener);
	listener->DataFlowChanged(3, fOwner->fState);
}

roDataFlowListener* bFakeRenderer::Flow::RemoveListener(int32_t id)
{
	zCriticalLocker lock(fOwner->fLock);
	for (auto it = fOwner->fListeners.begin(); it != fOwner->fListeners.end(); ++it) {
		if ((*it)->ListenerID() == id) {
			roDataFlowListener* listener = *it;
			// Ownership goes to the caller here; the destructor deletes just the listeners still
			// in the list.
			fOwner->fListeners.erase(it);
			return listener;
		}
	}
	return nullptr;
}

void bFakeMold::SetStreams(const char* url, std::vector<bFakeStream> streams)
{
	std::lock_guard<std::mutex> hold(fLock);
	fStreams[url] = std::move(streams);
}

void bFakeMold::SetDetails(const char* url, std::vector<std::pair<zVarID, int32_t>> details)
{
	std::lock_guard<std::mutex> hold(fLock);
	fDetails[url] = std::move(details);
}

void bFakeMold::Refuse(const char* url, int32_t code)
{
	std::lock_guard<std::mutex> hold(fLock);
	fRefused[url] = code;
}

int32_t bFakeMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*,
	zRecord*, bool* outHandled, zRecord* result)
{
	if (source == nullptr || fKind != source->AsCString("type", ""))
		return kNotMine;
	*outHandled = true;
	fCreated++;
	std::function<void()> hook;
	{
		std::lock_guard<std::mutex> hold(fLock);
		// Copied so that it runs without the lock, which is not recursive: the hook may call
		// SetStreams or Refuse, and this same call then sees the change.
		hook = fCreateHook;
	}
	if (hook)
		hook();
	const std::string url = source->AsCString("url", "");
	// One default stream, unless the url has a list; an empty list makes no renderers.
	std::vector<bFakeStream> streams(1);
	{
		std::lock_guard<std::mutex> hold(fLock);
		if (auto refused = fRefused.find(url); refused != fRefused.end())
			return refused->second;
		if (auto found = fStreams.find(url); found != fStreams.end())
			streams = found->second;
		if (auto found = fDetails.find(url); found != fDetails.end() && result != nullptr) {
			for (const auto& [id, value] : found->second)
				result->SetInt32(id, value);
		}
	}
	for (const bFakeStream& stream : streams) {
		auto* renderer = new bFakeRenderer(stream);
		// fCreated was raised above, so with calls in sequence the first creation ends with 1 and
		// the second with 0.
		if (stream.reportsFlow && fReportCount > 0)
			renderer->StartReporting(fReportCount, fCreated % 2);
		renderers->Append(renderer);
	}
	if (result != nullptr)
		result->SetInt32("streams_made", int32_t(streams.size()));
	return 0;
}

void bFakeMold::AddDescription(const zRecord& description)
{
	std::lock_guard<std::mutex> hold(fLock);
	fDescriptionList.push_back(std::make_unique<zRecord>(description));
}

void bFakeMold::RemoveDescription(const char* uniqueID)
{
	std::lock_guard<std::mutex> hold(fLock);
	for (auto it = fDescriptionList.begin(); it != fDescriptionList.end(); ++it) {
		if (std::string((*it)->AsCString("unique_id", "")) == uniqueID) {
			fDescriptionList.erase(it);
			return;
		}
	}
}

void bFakeMold::SetCreateHook(std::function<void()> hook)
{
	std::lock_guard<std::mutex> hold(fLock);
	fCreateHook = std::move(hook);
}

int32_t bFakeMold::Describe(zRecord* record)
{
	std::lock_guard<std::mutex> hold(fLock);
	// Answering 1 ends the walk; BeginDescribe sets it back to the first record.
	if (fNextDescription >= fDescriptionList.size())
		return 1;
	record->Copy(*fDescriptionList[fNextDescription++], true, false);
	return 0;
}

zString bFakeGui::Lookup(const char* key)
{
	if (key == nullptr)
		return zString();
	auto found = texts.find(key);
	return zString(found != texts.end() ? found->second.c_str() : key);
}
