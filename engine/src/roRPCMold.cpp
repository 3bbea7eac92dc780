/*
 * Makes the renderers for "rpc" sources and lists them by URL. CreateRenderer shares a live
 * renderer when the URL matches, or makes and records a new one; Describe walks that list from
 * where BeginDescribe set the cursor. The list holds plain pointers, so one lock ties together the
 * lookup, the renderers' Release and roRPCMold_Forget. The mold is made at first use and stays for
 * the life of the process.
 */
#include <strings.h>

#include <algorithm>
#include <mutex>
#include <vector>

#include "roMold.h"
#include "roRPCRenderer.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// The mold of presenter sources. The renderers it lists are not owned:
// each leaves the list at its last release.
class roRPCMold : public xCUnknown, public roXIFactoryMold, public roXIRPC_Factory {
public:
	// Whichever interface a caller holds, these three lead to the one count and lookup of
	// xCUnknown.
	int32_t QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
	int32_t AddRef() override { return Concrete_AddRef(); }
	int32_t Release() override { return Concrete_Release(); }
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIRPC_Factory))
			return GetInterface(static_cast<roXIRPC_Factory*>(this), out);
		if (CompareInterfaceName(name, kroXIFactoryMold))
			return GetInterface(static_cast<roXIFactoryMold*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override { fCursor = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override;
	void SetPlaceholderPicture(zBuffer* pixels, int32_t width, int32_t height,
		int32_t bytesPerRow) override;

	// Recursive, because a release under this lock can lead to roRPCMold_Forget, which takes it
	// again on the same thread.
	std::recursive_mutex fLock;
	std::vector<roRPCRenderer*> fRenderers;  // guarded by fLock

private:
	int32_t fCursor = 0;
	roRPCPlaceholder fPlaceholder;  // set once, before or between renderers
	bool fHasPlaceholder = false;
};

// The mold of the process. The global holds a reference that is never
// given up: the renderers borrow the mold's placeholder and lock.
roRPCMold* gMold = nullptr;
std::mutex gMoldMade;

roRPCMold* the_mold()
{
	std::lock_guard<std::mutex> lock(gMoldMade);
	if (gMold == nullptr)
		gMold = new roRPCMold;
	return gMold;
}

}  // namespace

int32_t roRPCMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup* group, xIUnknown* host, zRecord*, bool* outHandled, zRecord* result)
{
	if (source == nullptr || strcmp(source->AsCString("type", ""), "rpc") != 0 ||
		!source->ExistsName("url"))
		return -1;
	if (outHandled != nullptr)
		*outHandled = true;
	const std::string url = source->AsCString("url", "");
	roRPCRenderer* renderer = nullptr;
	{
		std::lock_guard<std::recursive_mutex> lock(fLock);
		for (roRPCRenderer* made : fRenderers) {
			// Case is ignored. A match keeps the options it was made with; the method, quality and
			// timeout of this source are not looked at.
			if (strcasecmp(made->GetURL().c_str(), url.c_str()) == 0) {
				// Counted under fLock, which roRPCRenderer::Release also takes: a renderer found
				// here cannot reach its last release in between.
				made->AddRef();
				renderer = made;
				break;
			}
		}
	}
	if (renderer == nullptr) {
		roRPCRenderer::Options options;
		options.url = url;
		options.method = source->AsCString("method", "SnapshotByDiffs");
		options.quality = source->AsInt32("quality", 1);
		options.timeoutSeconds = source->AsInt32("timeout", 1);
		renderer = new roRPCRenderer(options, group, fHasPlaceholder ? &fPlaceholder : nullptr, host);
		std::lock_guard<std::recursive_mutex> lock(fLock);
		fRenderers.push_back(renderer);
	}
	if (renderers != nullptr)
		renderers->Append(renderer);
	if (result != nullptr)
		result->SetInt32('mvid', 1);
	return 0;
}

int32_t roRPCMold::Describe(zRecord* record)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The cursor runs over the list as it stands at each call; past its end the answer is -1.
	if (record == nullptr || fCursor < 0 || size_t(fCursor) >= fRenderers.size())
		return -1;
	const std::string url = fRenderers[size_t(fCursor++)]->GetURL();
	record->SetCString("name", "rpc renderer");
	record->SetCString('type', "file");
	record->SetCString("url", url.c_str());
	record->SetCString('runi', url.c_str());
	return 0;
}

void roRPCMold::SetPlaceholderPicture(zBuffer* pixels, int32_t width, int32_t height,
	int32_t bytesPerRow)
{
	std::lock_guard<std::recursive_mutex> lock(fLock);
	// The first fitting picture stays for good, since renderers are given a pointer to
	// fPlaceholder. A pixel takes 4 bytes: 100 by 50 needs rows of at least 400 bytes and, at 400,
	// 20000 bytes in all. The products are made in 64 bits so that large sizes cannot wrap.
	if (fHasPlaceholder || pixels == nullptr || width <= 0 || height <= 0 ||
		int64_t(bytesPerRow) < int64_t(width) * 4 ||
		int64_t(pixels->Length()) < int64_t(bytesPerRow) * height)
		return;
	fPlaceholder.pixels.CopyAndOwn(*pixels);
	fPlaceholder.width = width;
	fPlaceholder.height = height;
	fPlaceholder.bytesPerRow = bytesPerRow;
	fHasPlaceholder = true;
}

roXIFactoryMold* roRPCMold_Get()
{
	roRPCMold* mold = the_mold();
	// This reference is the caller's; the global keeps its own.
	mold->AddRef();
	return mold;
}

void roRPCMold_Forget(roRPCRenderer* renderer)
{
	roRPCMold* mold = the_mold();
	std::lock_guard<std::recursive_mutex> lock(mold->fLock);
	auto& list = mold->fRenderers;
	list.erase(std::remove(list.begin(), list.end(), renderer), list.end());
}

int32_t roRPCRenderer::Release()
{
	roRPCMold* mold = the_mold();
	std::lock_guard<std::recursive_mutex> lock(mold->fLock);
	return Concrete_Release();
}
