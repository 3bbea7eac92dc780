#pragma once
#include <cstdint>
#include <memory>

#include "roRenderer.h"
#include "zRect.h"

class clFontManager;
class clPictureProvider;
class clVeil;
class moMediaRecord;
class roMediaFrame;
class roXIFactoryMold;
class zString;
template <class T>
class zList;

// A title ('Bvei'): the drawing library's veil built from the event's
// "veil_graphic" description, drawn straight into the engine frame. A
// title is drawn again only when its description changed (an edited event
// brings a different description), when the frame or its owner changed,
// or when the media time moved (dynamic layers scroll with it). A frame
// whose size is not the title's extent is left undrawn and the title stays
// dirty until a frame of the right size comes.
//
// The drawing is premultiplied: an 'RGBA' frame takes it as it is, any
// other frame (the title's own 'rgba', straight alpha) gets it
// un-premultiplied.
//
// Every member below is guarded by the renderer's lock: RenderSource runs
// under it (render thread), Describe, SetDescription, GetFormat and Acquire
// take it (the editing and engine threads).
class roVeilRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'Bvei';
	static constexpr uint8_t kAllLayers = 255;

	// Builds the title when the source record's first child is tagged
	// "veil_graphic". The provider is shared with the mold (none: pictures
	// are not found); the font manager must outlive the renderer.
	roVeilRenderer(const zRecord* source, std::shared_ptr<clPictureProvider> provider,
		const clFontManager* fonts);

	// A renderer of its own on a copy of the current description; null
	// without a title.
	roRenderer* Acquire() override;
	bool DrawsSource() override { return true; }
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	// The title's own timing, of the layers drawn: its largest 'tmsc'
	// (units per second) and 'dura'. A title without them answers 0 and is
	// drawn at media time 0; with them the engine hands it media times in
	// those units, so that a dynamic text scrolls a pixel per unit and a
	// take loops it over its period.
	int64_t Timescale() override;
	int64_t Duration() override;
	uint32_t Type() override { return kType; }
	// The description itself, or with a non-zero flag copies of its
	// children appended to the record: 1; 0 without a title.
	int32_t Describe(zRecord* record, int32_t flags) override;
	// A description that differs from the title's replaces it (or makes the
	// title) and marks it dirty; the same one changes nothing. 1.
	int32_t SetDescription(zRecord* record) override;
	int32_t RenderSource(roFrameRef* outputs, int32_t count, roRenderContext* context) override;

	bool IsDirty();

protected:
	~roVeilRenderer() override;

private:
	void compute_format_locked();
	void follow_event_locked(zRecord* event);
	int32_t draw_locked(roMediaFrame* frame, zRecord* requested, int64_t mediaTime);

	std::unique_ptr<clVeil> fTitle;  // none until a description is given
	std::shared_ptr<clPictureProvider> fProvider;
	const clFontManager* fFonts;  // not owned
	int64_t fTimescale = 0;
	int64_t fDuration = 0;
	int64_t fLastTime = 0;
	int32_t fLastEventStamp = 0;
	uint8_t fLayers = kAllLayers;
	int32_t fDirty = 0;
	std::unique_ptr<moMediaRecord> fFormat;  // 'vido', 'rgba', the title's extent
	zRect fDisplayRect;
	const roMediaFrame* fLastFrame = nullptr;  // compared only, never followed
};

// The mold of titles ("veil" and "veil_template" records). Pictures are
// looked up in the folders in list order; the font manager must outlive the
// mold and its renderers. One reference for the caller.
roXIFactoryMold* roVeilMold_New(const zList<const zString*>& pictureFolders, const clFontManager* fonts);
