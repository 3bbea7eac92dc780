/*
 * Answers the engine's mold makers with fakes, each recognising one "type" of source record. A New
 * call hands over a fresh mold; the shared one from Get comes with an added reference.
 */
#include "roTestMolds.h"

#include "roMoldMakers.h"
#include "roTestRenderers.h"
#include "zRecord.h"

int32_t roFakeMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup*,
	xIUnknown*, zRecord*, bool* outHandled, zRecord*)
{
	fAsked++;
	// Leaves outHandled untouched, so the record stays open for another mold.
	if (source == nullptr || fHandles != source->AsCString("type", ""))
		return kNotMine;
	*outHandled = true;
	// A mold built with a failing result still claims the record but adds no renderer.
	if (fResult == 0 && renderers != nullptr)
		renderers->Append(new roFakeRenderer(nullptr));
	return fResult;
}

int32_t roFakeMold::Describe(zRecord* record)
{
	// With one description, the first call writes index 0 and the second returns 1, until
	// BeginDescribe starts over.
	if (fNext >= fDescriptions)
		return 1;
	record->SetCString("name", fName.c_str());
	record->SetInt32("index", fNext++);
	return 0;
}

// The makers' doubles, reached through the calls the mold setup makes;
// the chroma keys' and Blur Fade's molds are the engine's own.
roXIFactoryMold* roQuartzPDFFactoryMaker::New()
{
	return new roFakeMold("pdf", "pdf");
}

roXIFactoryMold* roOGLSquashFactoryMaker::New()
{
	return new roFakeMold("squash", "transition");
}

roXIFactoryMold* roOGLQuartzComposerFactoryMaker::New()
{
	return new roFakeMold("quartz composer", "composition");
}

roXIFactoryMold* roCoreImageFilterFactoryMaker::New()
{
	return gCoreImageFiltersAvailable ? new roFakeMold("core image filters", "filter") : nullptr;
}

roXIFactoryMold* roMovieFileFactoryMaker::New()
{
	return new roFakeMold("movie file", "file");
}

roXIFactoryMold* roRPCFactoryMaker::Get()
{
	// The static keeps the first reference for itself, so callers releasing theirs do not destroy
	// the mold.
	static roFakeMold* shared = new roFakeMold("presenter screen", "rpc");
	shared->AddRef();
	return shared;
}

roXIFactoryMold* roCaptureFactoryMaker::New()
{
	return new roFakeMold("capture", "capture");
}
