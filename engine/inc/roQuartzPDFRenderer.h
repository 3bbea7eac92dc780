#pragma once
#include <cstdint>
#include <mutex>

#include "moMediaRecord.h"
#include "moMovie.h"
#include "roRenderer.h"

class roPDFDocument;
class roXIFactoryMold;

// The pages of a PDF document as an engine source ('Rqua'): one time unit
// per page, so media time 0 draws page 1. A page is drawn one point to the
// pixel over a background (white, or transparent for an 'rgba' request)
// as viewers show it (its crop box, turned by its rotation), its
// bottom-left corner on the frame's; the frame has the size page 1 shows,
// in whole points, whatever the size of the page drawn, so a larger page
// is cut at the frame's edges and a smaller one leaves background above
// and to its right. A time outside the pages draws the background
// only. The pages are offered as stream markers, [i, i + 1) for page i + 1.
//
// Every user gets a renderer of its own (Acquire); renderers of one
// document share it, and draw it one at a time. RenderSource runs under
// the renderer's lock on a render thread.
class roQuartzPDFRenderer : public roRenderer, public moXIStreamMarkers {
public:
	static constexpr uint32_t kType = 'Rqua';
	// Codes of the PDF renderer and its mold.
	static constexpr int32_t kErrDescribedTwice = -2044;
	static constexpr int32_t kErrNoFrameData = -2066;
	static constexpr int32_t kErrNoTypeOrURL = -2067;
	static constexpr int32_t kErrNoFileURL = -2068;
	static constexpr int32_t kErrCannotOpen = -2069;
	static constexpr int32_t kErrNotAPDF = -2070;
	// Larger first pages are refused: their frames would take hundreds of
	// megabytes each.
	static constexpr int32_t kMaxPagePoints = 8192;

	// Opens the PDF file at path (absolute, or relative to the current
	// folder): 0 and a renderer with one reference for the caller;
	// kErrNoFileURL, or kErrCannotOpen for a file that is not a readable
	// PDF or whose first page is empty or over kMaxPagePoints a side.
	static int32_t Open(const char* path, roQuartzPDFRenderer** out);

	int64_t Timescale() override { return 1; }
	int64_t Duration() override;
	roRenderer* Acquire() override;
	bool DrawsSource() override { return true; }
	bool NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context) override;
	// The media time of the latest draw when which is 1, else the pass's
	// position.
	int64_t GetMarkTime(int32_t which) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	int32_t Describe(zRecord*, int32_t) override { return 1; }
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;

	int32_t MarkerCount() override;
	int32_t GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale) override;

	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	int32_t QueryInterface(const char* name, void** out) override { return Concrete_QueryInterface(name, out); }
	int32_t AddRef() override { return roRenderer::AddRef(); }
	int32_t Release() override { return roRenderer::Release(); }

protected:
	~roQuartzPDFRenderer() override;

private:
	roQuartzPDFRenderer(roPDFDocument* document, int32_t width, int32_t height);
	bool holds_page(const roFrameRef& output, int64_t mediaTime) const;

	roPDFDocument* fDocument;  // one reference; shared with the other users' renderers
	moMediaRecord fFormat;     // 'vido', the size page 1 shows, 'rgb '; fixed
	mutable std::mutex fTimesLock;
	int64_t fMediaTime = 0;  // guarded by fTimesLock
	int64_t fPosition = 0;   // guarded by fTimesLock
};

// The mold of PDF files ("file" records whose url ends in ".pdf"); one
// reference for the caller.
roXIFactoryMold* roQuartzPDFMold_New();
