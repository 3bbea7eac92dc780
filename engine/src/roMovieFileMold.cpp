#include <cstring>

#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moMovie.h"
#include "roMold.h"
#include "roMovieFileRenderer.h"
#include "xCUnknown.h"
#include "zList.h"
#include "zRecord.h"

namespace {

// Claims every "file" record: it is asked after the molds of particular
// file kinds (PDF, compositions), so what reaches it is a movie or no
// source at all. One thread at a time (the registry's lock).
class roMovieFileMold : public xCObject<roXIFactoryMold> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIFactoryMold))
			return GetInterface(static_cast<roXIFactoryMold*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}

	void Refresh() override {}
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, bool* outHandled, zRecord* result) override;
	void BeginDescribe() override { fDescribed = 0; }
	void EndDescribe() override {}
	int32_t Describe(zRecord* record) override;

private:
	int32_t fDescribed = 0;
};

// One renderer per stream of the movie, in stream order; a second video
// stream is left out (a file gives at most one picture). The count made.
int32_t make_renderers(moMovie* movie, zList<roRenderer*>* renderers)
{
	int32_t made = 0;
	bool haveVideo = false;
	const int32_t streams = movie->TrackCount();
	for (int32_t i = 0; i < streams; i++) {
		moStream* stream = nullptr;
		if (movie->CreateReadStream(uint32_t(i), &stream) != 0 || stream == nullptr) {
			if (stream != nullptr)
				stream->Release();
			continue;
		}
		const moMediaRecord* format = stream->CreationFormat();
		const bool video = format != nullptr && format->AsUInt32(kMoType, 0) == kMoTypeVideo;
		if (video && haveVideo) {
			stream->Release();
			continue;
		}
		haveVideo = haveVideo || video;
		// The caller's reference to the movie goes to the first renderer.
		if (made > 0)
			movie->AddRef();
		auto* renderer = new roMovieFileRenderer(i, stream, movie, nullptr);
		if (renderers != nullptr)
			renderers->Append(renderer);
		else
			renderer->Release();
		made++;
	}
	return made;
}

int32_t roMovieFileMold::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup*, xIUnknown*, zRecord*, bool* outHandled, zRecord* result)
{
	if (source == nullptr || !source->ExistsID(kMoType))
		return roMovieFileRenderer::kErrNoType;
	if (!source->ExistsName("url"))
		return roMovieFileRenderer::kErrNoURL;
	if (strcmp(source->AsCString(kMoType, ""), "file") != 0)
		return roMovieFileRenderer::kErrNotAFile;
	if (outHandled != nullptr)
		*outHandled = true;

	moMovie* movie = nullptr;
	if (int32_t err = moFiles::LoadFile(source->AsCString("url", ""), &movie); err != 0) {
		if (movie != nullptr)
			movie->Release();
		return err;
	}
	if (movie == nullptr)
		return 0;
	movie->AddRef();  // kept until the renderers are counted
	const int32_t made = make_renderers(movie, renderers);
	if (made > 0 && result != nullptr)
		movie->Describe(*result);
	if (made == 0)
		movie->Release();  // the reference no renderer took
	movie->Release();
	return made > 0 ? 0 : roMovieFileRenderer::kErrNotAFile;
}

int32_t roMovieFileMold::Describe(zRecord* record)
{
	if (record == nullptr || fDescribed++ > 0)
		return roMovieFileRenderer::kErrDescribedTwice;
	record->SetCString("name", "pilt renderer");
	record->SetCString(kMoType, "file");
	return 0;
}

}  // namespace

roXIFactoryMold* roMovieFileMold_New()
{
	return new roMovieFileMold;
}
