#include "roQuartzPDFRenderer.h"

#include <cairo.h>
#include <glib.h>
#include <poppler.h>

#include <cmath>
#include <filesystem>
#include <mutex>

#include "moMediaKeys.h"
#include "roMediaFrame.h"
#include "roPixelAlpha.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zRefCount.h"

// One opened document, shared by the renderers of its users. Poppler does
// not promise that one document may be drawn from two threads at once, so
// drawing holds the document's lock.
class roPDFDocument : public zRefCount {
public:
	explicit roPDFDocument(PopplerDocument* document)
		: fDocument(document), fPageCount(poppler_document_get_n_pages(document))
	{
	}
	~roPDFDocument() override { g_object_unref(fDocument); }

	int32_t PageCount() const { return fPageCount; }
	// Draws page index (from 0) with Cairo's y axis downward, the page's
	// bottom-left corner on the frame's (frameHeight below the top); a
	// page outside the document draws nothing.
	void DrawPage(cairo_t* cairo, int32_t index, int32_t frameHeight)
	{
		if (index < 0 || index >= fPageCount)
			return;
		std::lock_guard<std::mutex> hold(fLock);
		PopplerPage* page = poppler_document_get_page(fDocument, index);
		if (page == nullptr)
			return;
		// Poppler draws the page as viewers show it: its crop box, turned
		// by the page's rotation, with the top-left corner at the origin.
		double width = 0;
		double height = 0;
		poppler_page_get_size(page, &width, &height);
		cairo_save(cairo);
		cairo_translate(cairo, 0, frameHeight - height);
		poppler_page_render(page, cairo);
		cairo_restore(cairo);
		g_object_unref(page);
	}

	// The size page 1 shows (crop box, turned), truncated to whole points:
	// false when it is empty or beyond kMaxPagePoints a side.
	bool FirstPageSize(int32_t* outWidth, int32_t* outHeight)
	{
		std::lock_guard<std::mutex> hold(fLock);
		PopplerPage* page = fPageCount > 0 ? poppler_document_get_page(fDocument, 0) : nullptr;
		if (page == nullptr)
			return false;
		double width = 0;
		double height = 0;
		poppler_page_get_size(page, &width, &height);
		g_object_unref(page);
		if (!std::isfinite(width) || !std::isfinite(height) ||
			width >= roQuartzPDFRenderer::kMaxPagePoints + 1.0 ||
			height >= roQuartzPDFRenderer::kMaxPagePoints + 1.0)
			return false;
		*outWidth = int32_t(width);
		*outHeight = int32_t(height);
		return *outWidth >= 1 && *outHeight >= 1;
	}

private:
	std::mutex fLock;
	PopplerDocument* const fDocument;  // one reference; drawn under fLock
	const int32_t fPageCount;
};

int32_t roQuartzPDFRenderer::Open(const char* path, roQuartzPDFRenderer** out)
{
	if (out == nullptr)
		return zerr_bad_argument;
	*out = nullptr;
	if (path == nullptr || *path == '\0')
		return kErrNoFileURL;
	std::error_code failed;
	const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
	if (failed)
		return kErrNoFileURL;
	gchar* uri = g_filename_to_uri(absolute.c_str(), nullptr, nullptr);
	if (uri == nullptr)
		return kErrNoFileURL;
	PopplerDocument* opened = poppler_document_new_from_file(uri, nullptr, nullptr);
	g_free(uri);
	if (opened == nullptr)
		return kErrCannotOpen;
	auto* document = new roPDFDocument(opened);
	int32_t width = 0;
	int32_t height = 0;
	if (!document->FirstPageSize(&width, &height)) {
		document->Release();
		return kErrCannotOpen;
	}
	*out = new roQuartzPDFRenderer(document, width, height);
	return 0;
}

roQuartzPDFRenderer::roQuartzPDFRenderer(roPDFDocument* document, int32_t width, int32_t height)
	: fDocument(document), fFormat(kMoTypeVideo)
{
	fFormat.SetInt32(kMoWidth, width);
	fFormat.SetInt32(kMoHeight, height);
	fFormat.SetUInt32(kMoColourSpace, 'rgb ');
}

roQuartzPDFRenderer::~roQuartzPDFRenderer()
{
	fDocument->Release();
}

int64_t roQuartzPDFRenderer::Duration()
{
	return fDocument->PageCount();
}

roRenderer* roQuartzPDFRenderer::Acquire()
{
	fDocument->AddRef();
	return new roQuartzPDFRenderer(fDocument, fFormat.AsInt32(kMoWidth, 0), fFormat.AsInt32(kMoHeight, 0));
}

bool roQuartzPDFRenderer::holds_page(const roFrameRef& output, int64_t mediaTime) const
{
	// A frame without content time (-1) holds no page, whatever the time.
	return output.frame != nullptr && output.frame->GetOwnerKey() == GetID() &&
		output.frame->GetTime() >= 0 && output.frame->GetTime() == mediaTime;
}

bool roQuartzPDFRenderer::NeedsRender(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	if (outputs == nullptr || count < 1 || context == nullptr)
		return true;
	return !holds_page(outputs[0], context->mediaTime);
}

int64_t roQuartzPDFRenderer::GetMarkTime(int32_t which)
{
	std::lock_guard<std::mutex> hold(fTimesLock);
	return which == 1 ? fMediaTime : fPosition;
}

int32_t roQuartzPDFRenderer::GetFormat(zRecord* format, int32_t)
{
	if (format != nullptr)
		format->Copy(fFormat, true, true);
	return 0;
}

int32_t roQuartzPDFRenderer::MarkerCount()
{
	return fDocument->PageCount();
}

int32_t roQuartzPDFRenderer::GetMarker(int32_t index, int64_t* start, int64_t* end, int64_t* timescale)
{
	if (index < 0 || index >= fDocument->PageCount())
		return zerr_bad_argument;
	if (start != nullptr)
		*start = index;
	if (end != nullptr)
		*end = int64_t(index) + 1;
	if (timescale != nullptr)
		*timescale = 1;
	return 0;
}

int32_t roQuartzPDFRenderer::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kmoXIStreamMarkers))
		return GetInterface(static_cast<moXIStreamMarkers*>(this), out);
	return roRenderer::Concrete_QueryInterface(name, out);
}

int32_t roQuartzPDFRenderer::RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context)
{
	if (outputs == nullptr || count < 1 || context == nullptr || outputs[0].frame == nullptr)
		return kErrNoFrameData;
	const roFrameRef& output = outputs[0];
	const int64_t mediaTime = context->mediaTime;
	if (holds_page(output, mediaTime))
		return 0;
	roMediaFrame* frame = output.frame;
	const int32_t width = frame->AsInt32(kMoWidth, 0);
	const int32_t height = frame->AsInt32(kMoHeight, 0);
	int32_t rowBytes = frame->AsInt32(kMoBytesPerRow, 0);
	if (rowBytes == 0)
		rowBytes = width * 4;
	// Cairo draws 32-bit words whose rows it can address: refused before
	// the pixels are touched.
	if (width < 1 || height < 1 || width > kMaxPagePoints || height > kMaxPagePoints ||
		rowBytes < width * 4 || rowBytes % 4 != 0 || int64_t(rowBytes) * height > frame->DataSize())
		return kErrNoFrameData;
	auto* data = static_cast<uint8_t*>(frame->LockPixels());
	if (data == nullptr)
		return kErrNoFrameData;

	const bool alpha = output.format != nullptr && output.format->AsUInt32(kMoColourSpace, 0) == 'rgba';
	cairo_surface_t* surface = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width, height, rowBytes);
	cairo_t* cairo = cairo_create(surface);
	cairo_set_operator(cairo, CAIRO_OPERATOR_SOURCE);
	if (alpha)
		cairo_set_source_rgba(cairo, 0, 0, 0, 0);
	else
		cairo_set_source_rgb(cairo, 1, 1, 1);
	cairo_paint(cairo);
	cairo_set_operator(cairo, CAIRO_OPERATOR_OVER);
	if (mediaTime >= 0 && mediaTime < fDocument->PageCount())
		fDocument->DrawPage(cairo, int32_t(mediaTime), height);
	cairo_destroy(cairo);
	cairo_surface_flush(surface);
	cairo_surface_destroy(surface);
	// Cairo leaves colours multiplied by alpha; an 'rgba' frame is composed
	// as straight alpha, which would darken every translucent edge twice.
	if (alpha)
		roUnpremultiplyRows(data, width, height, rowBytes, 3);

	frame->UnlockPixels();
	frame->SetTime(mediaTime);
	std::lock_guard<std::mutex> hold(fTimesLock);
	fPosition = context->position;
	fMediaTime = mediaTime;
	return 0;
}
