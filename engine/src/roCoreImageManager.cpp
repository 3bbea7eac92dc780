#include "roCoreImageManager.h"

#include <cstring>

#include "roFilterDrawer.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zTime.h"

namespace {

constexpr const char* kPageCurl = "CIPageCurlTransition";
constexpr float kPageCurlAngle = -0.6283185f;  // -pi/5
constexpr float kPageCurlRadius = 70.0f;

}  // namespace

roCoreImageState::roCoreImageState() = default;
roCoreImageState::~roCoreImageState() = default;

std::unique_ptr<roCoreImageState> roCoreImageState::Create(roImageFilterCatalogue* catalogue,
	const char* name)
{
	auto state = std::make_unique<roCoreImageState>();
	if (name != nullptr && name[0] != '\0')
		state->SetTransitionFilter(catalogue, name);
	return state;
}

void roCoreImageState::SetTransitionFilter(roImageFilterCatalogue* catalogue, const char* name)
{
	transition.reset();
	imageA = roFilterImage();
	imageB = roFilterImage();
	shading = roFilterImage();
	changeCount++;
	hasTransitionName = name != nullptr;
	transitionName = name != nullptr ? name : "";
	if (transitionName.empty() || catalogue == nullptr)
		return;
	transition = catalogue->Make(name);
	if (transition != nullptr && transitionName == kPageCurl) {
		transition->SetFloat("inputAngle", kPageCurlAngle);
		transition->SetFloat("inputRadius", kPageCurlRadius);
	}
}

bool roCoreImageState::HasTransitionName(const char* name) const
{
	return hasTransitionName && name != nullptr && transitionName == name;
}

roCoreImageManager::roCoreImageManager(roImageFilterCatalogue* catalogue, roMicroClock clock)
	: fCatalogue(catalogue), fClock(clock != nullptr ? clock : &zTime::MicroNow),
	  fLock(zCritical::Factory(0))
{
}

roCoreImageManager::~roCoreImageManager()
{
	delete fLock;
}

int32_t roCoreImageManager::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXICoreImageManager))
		return GetInterface(static_cast<roXICoreImageManager*>(this), out);
	return xCUnknown::Concrete_QueryInterface(name, out);
}

int32_t roCoreImageManager::GetContext(int32_t key, const char* transitionName, const void* context,
	roCoreImageContextEntry** outEntry)
{
	if (outEntry == nullptr)
		return zerr_bad_argument;
	*outEntry = nullptr;
	const char* name = transitionName != nullptr ? transitionName : "";
	zCriticalLocker lock(fLock);
	roCoreImageContextEntry* entry = nullptr;
	if (key == 0) {
		// No borrower passes key 0 (renderer ids never are): entry 0 is
		// lent as it is, and refused while it is out.
		entry = &fEntries[0];
		if (entry->inUse)
			return zerr_failed;
		if (entry->state == nullptr)
			entry->state = roCoreImageState::Create(fCatalogue, name);
	} else {
		bool exact = false;
		entry = choose_locked(key, context, &exact);
		if (entry == nullptr)
			return zerr_failed;
		if (!exact)
			reassign_locked(entry, key, name);
	}
	entry->inUse = true;
	entry->context = context;
	entry->lastUse = fClock();
	*outEntry = entry;
	return 0;
}

// The entry of this key on this context; else an entry never lent; else
// one of another key on this context (the last seen), images reset; else
// the least recently used one on another context (ties: the first). Null
// when all are lent. Free entries go first so that renderers sharing a
// context each keep an entry of their own while there are enough.
roCoreImageContextEntry* roCoreImageManager::choose_locked(int32_t key, const void* context,
	bool* outExact)
{
	roCoreImageContextEntry* unused = nullptr;
	roCoreImageContextEntry* sameContext = nullptr;
	roCoreImageContextEntry* oldest = nullptr;
	for (roCoreImageContextEntry& entry : fEntries) {
		if (entry.inUse)
			continue;
		if (entry.context == context && entry.key == key) {
			*outExact = true;
			return &entry;
		}
		if (entry.key == 0 && entry.state == nullptr) {
			if (unused == nullptr)
				unused = &entry;
		} else if (entry.context == context) {
			sameContext = &entry;
		} else if (oldest == nullptr || entry.lastUse < oldest->lastUse) {
			oldest = &entry;
		}
	}
	if (unused != nullptr)
		return unused;
	if (sameContext != nullptr) {
		if (sameContext->state != nullptr)
			sameContext->state->ResetStamps();
		return sameContext;
	}
	return oldest;
}

// A state of another name changes its transition (an empty name too).
void roCoreImageManager::reassign_locked(roCoreImageContextEntry* entry, int32_t key, const char* name)
{
	if (entry->state == nullptr)
		entry->state = roCoreImageState::Create(fCatalogue, name);
	else if (!entry->state->HasTransitionName(name))
		entry->state->SetTransitionFilter(fCatalogue, name);
	entry->key = key;
	entry->filterStamp = -1;
	entry->lastEvent = nullptr;
}

int32_t roCoreImageManager::ReleaseContext(roCoreImageContextEntry* entry)
{
	if (entry == nullptr)
		return zerr_bad_argument;
	zCriticalLocker lock(fLock);
	entry->inUse = false;
	return 0;
}
