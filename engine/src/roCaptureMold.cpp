/*
 * Turns capture source records into audio and video renderers and lists the devices that such
 * records can name. CreateRenderer first tries to share renderers it already keeps for the same
 * device, and otherwise open_session starts a new session with one renderer per usable stream.
 * BeginDescribe followed by repeated Describe calls walks the device list and writes records of
 * the kind CreateRenderer reads. The list of excluded devices affects creating, describing and
 * reopening alike.
 */
#include "roCaptureMold.h"

#include <cstring>

#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "roAudioCaptureRenderer.h"
#include "roBufferGroup.h"
#include "roCapturePlugs.h"
#include "roFieldIDs.h"
#include "roVideoCaptureRenderer.h"
#include "wiDevIterator.h"
#include "wiDevices.h"
#include "wiSession.h"
#include "zList.h"
#include "zRecord.h"

namespace {

constexpr int32_t kErrNotCapture = -2016;
constexpr int32_t kErrExcluded = -2017;
constexpr int32_t kErrNoStreams = -2018;
constexpr int32_t kErrNoDeviceList = -2019;
constexpr int32_t kErrNoMoreDevices = -2020;

wiDevIterator* make_iterator()
{
	return wiDevices::CreateDeviceIterator();
}

}  // namespace

roCaptureMold::roCaptureMold() : roCaptureMold(wiDevices::CreateSession, make_iterator) {}

// Session and iterator makers come in as functions, so a caller can supply its own. The exclusion
// record starts empty rather than null, because is_excluded reads it without a test.
roCaptureMold::roCaptureMold(SessionMaker sessions, IteratorMaker iterators)
	: fSessions(sessions), fIterators(iterators), fExcluded(std::make_unique<zRecord>())
{
}

roCaptureMold::~roCaptureMold()
{
	if (fIterator != nullptr)
		fIterator->Release();
	// Each renderer lets its session go with its last reference.
	for (Entry& entry : fEntries)
		entry.renderer->Release();
}

int32_t roCaptureMold::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIFactoryMold))
		return GetInterface(static_cast<roXIFactoryMold*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

bool roCaptureMold::is_excluded(const char* uniqueID) const
{
	for (const zRecord* child : fExcluded->Children()) {
		if (std::strcmp(child->AsCString(kRoFieldUniqueID, ""), uniqueID) == 0)
			return true;
	}
	return false;
}

void roCaptureMold::SetExcludedDevices(zRecord* devices)
{
	auto copy = std::make_unique<zRecord>();
	if (devices != nullptr)
		copy->Copy(*devices, true, true);
	// A null argument ends with an empty record and so lifts all exclusions. Open sessions are not
	// touched until Refresh applies the new list.
	fExcluded = std::move(copy);
}

void roCaptureMold::Refresh()
{
	// Closes the streams of all sessions before the device list is refreshed, and reopens them
	// only afterwards. A device excluded in the meantime stays closed.
	for (Entry& entry : fEntries) {
		if (entry.session != nullptr)
			entry.session->CloseStreams();
	}
	if (fIterator != nullptr)
		fIterator->Refresh();
	for (Entry& entry : fEntries) {
		if (entry.session != nullptr && !is_excluded(entry.uniqueID.String()))
			entry.session->ReopenStreams();
	}
}

int32_t roCaptureMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup* group, xIUnknown*, zRecord*, bool* outHandled, zRecord* result)
{
	if (source == nullptr || renderers == nullptr || outHandled == nullptr)
		return zerr_bad_argument;
	if (std::strcmp(source->AsCString(kMoType, ""), "capture") != 0)
		return kErrNotCapture;
	const char* uniqueID = source->AsCString(kRoFieldUniqueID, nullptr);
	if (uniqueID == nullptr)
		return kErrNotCapture;
	// This and the other refusals return before outHandled is set, so the caller can tell a source
	// that was turned down from one that was accepted but failed to open.
	if (is_excluded(uniqueID))
		return kErrExcluded;
	const char* url = source->AsCString("url", nullptr);
	if (url == nullptr || source->AsCString("format", nullptr) == nullptr)
		return kErrNotCapture;
	*outHandled = true;

	int32_t err = kErrNoStreams;
	for (Entry& entry : fEntries) {
		if (entry.uniqueID != uniqueID)
			continue;
		// Null means that this renderer cannot be shared now, and the search goes on. Otherwise
		// the result goes straight into the caller's list.
		roRenderer* shared = entry.renderer->Acquire();
		if (shared == nullptr)
			continue;
		void* plugs = nullptr;
		// The shared renderer takes the settings of the new request, which also affects those
		// already using it. The interface reference is given back right after.
		if (shared->QueryInterface(kroXICapturePlugs, &plugs) == 0 && plugs != nullptr) {
			static_cast<roXICapturePlugs*>(plugs)->UpdateDeviceSettings(source);
			static_cast<roXICapturePlugs*>(plugs)->Release();
		}
		renderers->Append(shared);
		if (result != nullptr)
			result->SetInt32(entry.kind, 1);
		err = 0;
	}
	// err is tested as well because the caller's list may already have held renderers from
	// elsewhere.
	if (!renderers->IsEmpty() && err == 0)
		return 0;
	return open_session(source, url, uniqueID, renderers, group, result);
}

int32_t roCaptureMold::open_session(zRecord* source, const char* url, const char* uniqueID,
	zList<roRenderer*>* renderers, roBufferGroup* group, zRecord* result)
{
	wiSession* session = nullptr;
	if (int32_t err = fSessions(&session, url); err != 0 || session == nullptr)
		return err != 0 ? err : kErrNoStreams;
	int32_t streamIndex = 0;
	// From here on this function holds a session reference that each way out has to release.
	if (int32_t err = session->InitializeSession(source, url, group, &streamIndex); err != 0) {
		session->Release();
		return err;
	}
	std::vector<std::pair<roRenderer*, uint32_t>> made;
	const int32_t streams = session->StreamCount(streamIndex);
	for (int32_t i = 0; i < streams; ++i) {
		moMediaRecord format;
		// A stream whose format cannot be read is skipped, as is one that is neither audio nor
		// video, so one bad stream does not spoil the rest.
		if (session->GetConnectionFormat(streamIndex, &format, i) != 0)
			continue;
		const uint32_t type = format.AsUInt32(kMoType, 0);
		if (type == kMoTypeAudio) {
			auto* audio = new roAudioCaptureRenderer(session, uint32_t(streamIndex), uint32_t(i));
			session->SetAction(audio, streamIndex, i);
			made.emplace_back(audio, kMoAudioTracks);
		} else if (type == kMoTypeVideo) {
			auto* video = new roVideoCaptureRenderer(session, uint32_t(streamIndex), uint32_t(i));
			session->SetAction(video, streamIndex, i);
			made.emplace_back(video, kMoVideoTracks);
		}
	}
	// The renderers took their own references to the session.
	if (made.empty()) {
		session->Release();
		return kErrNoStreams;
	}
	for (auto& [renderer, kind] : made) {
		session->UpdateDeviceSettings(source);
		renderers->Append(renderer);  // the list takes the renderer's first reference
		renderer->AddRef();           // and the entry one of its own
		if (result != nullptr)
			result->SetInt32(kind, 1);
		// Entries begin without a session pointer; only the last one gets it below. A device with
		// audio and video thus has two entries, null first and the session second, and Refresh
		// closes and reopens it once.
		fEntries.push_back({zString(uniqueID), renderer, nullptr, kind});
	}
	// The entry's pointer carries no reference of its own. It stays valid because the entry holds
	// its renderer, and the renderer holds the session.
	fEntries.back().session = session;
	session->Release();
	return 0;
}

void roCaptureMold::BeginDescribe()
{
	// The iterator is made once and kept until the destructor; Init sets it up for each new walk.
	if (fIterator == nullptr)
		fIterator = fIterators();
	if (fIterator != nullptr)
		fIterator->Init();
}

int32_t roCaptureMold::Describe(zRecord* record)
{
	if (record == nullptr)
		return zerr_bad_argument;
	// BeginDescribe has to come first. Each call then describes one device, until
	// kErrNoMoreDevices ends the walk.
	if (fIterator == nullptr)
		return kErrNoDeviceList;
	wiDevIterator::wi_dev device;
	if (fIterator->Next(&device) != 1)
		return kErrNoMoreDevices;
	zString uniqueID;
	device.get_unique_id(uniqueID);
	// The type, unique ID, url and format written here are the fields without which CreateRenderer
	// refuses a source.
	record->SetCString(kMoType, "capture");
	record->SetCString(kRoFieldUniqueID, uniqueID.String());
	// The input name is preferred for display, with the device name as the fallback; the url is
	// the device name in both cases.
	record->SetCString("name", device.input.Length() > 0 ? device.input.String() : device.name.String());
	if (device.guid.Length() > 0)
		record->SetCString(kRoFieldGuid, device.guid.String());
	record->SetCString("url", device.name.String());
	record->SetBool("excluded", is_excluded(uniqueID.String()));
	// Any type other than video is described as audio.
	const bool video = device.type == wiDevIterator::kDeviceVideo;
	record->SetCString("format", video ? "video" : "audio");
	record->SetInt32(video ? kMoVideoTracks : kMoAudioTracks, 1);
	return 0;
}
