#pragma once
// What the document benchmarks share: the modules booted once, and a mold
// that gives every "file" record a ten-second video and audio stream.
#include <string>

#include "bModule.h"
#include "moMediaKeys.h"
#include "moPilt.h"
#include "roEngineModule.h"
#include "roMold.h"
#include "roRenderer.h"
#include "zBoot.h"
#include "zList.h"
#include "zQuon.h"
#include "zRecord.h"

namespace {

zBootIncludeModule gQuon(zQuon::boot_Module);
zBootIncludeModule gPilt(moPilt::boot_Module);
zBootIncludeModule gEngine(roEngineModule_Bind);
zBootIncludeModule gDocuments(bModule_Bind);

void boot_once()
{
	static const bool booted = [] {
		zBoot::Startup();
		return true;
	}();
	(void)booted;
}

// A ten-second movie stream of a fixed kind.
class BenchRenderer : public roRenderer {
public:
	explicit BenchRenderer(uint32_t type) : fType(type) {}
	uint32_t Type() override { return 'Bnch'; }
	int64_t Timescale() override { return 600; }
	int64_t Duration() override { return 6000; }
	roRenderer* Acquire() override
	{
		AddRef();
		return this;
	}
	int32_t GetFormat(zRecord* format, int32_t) override
	{
		format->SetUInt32(kMoType, fType);
		return 0;
	}

private:
	const uint32_t fType;
};

// Every "file" record gets a video and an audio stream.
class BenchMold : public xCObject<roXIFactoryMold> {
public:
	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*, xIUnknown*, zRecord*,
		bool* outHandled, zRecord*) override
	{
		if (std::string(source->AsCString("type", "")) != "file")
			return -1;
		*outHandled = true;
		renderers->Append(new BenchRenderer('vido'));
		renderers->Append(new BenchRenderer('audo'));
		return 0;
	}
	void BeginDescribe() override {}
	void EndDescribe() override {}
	int32_t Describe(zRecord*) override { return 1; }
};

}  // namespace
