#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "roCoreImageAccess.h"
#include "roCoreImageManager.h"
#include "roRenderer.h"

class roXIFactoryMold;

// 'RcCI': the filter library on the graphics card, in two modes. Without
// a transition name it applies a layer's filter chain (the "filter_list"
// of the layer's filter event) to input 0; with one it draws that
// transition from input 0 (A) to input 1 (B) at the progress t. Every GPU
// object lives in an entry borrowed for each render from the output
// view's "roXICoreImageManager", so a renderer holds none of its own.
//
// It answers "roXICoreImageAccess" with the still filters offered in the
// shot editor (a transition renderer's panel is its transition's).
class roCoreImageFilterRenderer : public roRenderer {
public:
	static constexpr uint32_t kType = 'RcCI';

	// name: the transition filter's name, "" or null for filter chains.
	// catalogue: makes the filters (the filter library when null; not
	// owned, outlives the renderer).
	explicit roCoreImageFilterRenderer(const char* transitionName, roImageFilterCatalogue* catalogue = nullptr);

	int32_t QueryInterface(const char* name, void** out) override;
	// A new renderer of the same transition: instances are not shared.
	roRenderer* Acquire() override;
	// 0; -1 without an input, an input texture, an output view answering
	// "roXICoreImageManager" or an entry to borrow; a drawing error of the
	// filter library (the frame is then left undrawn, and traced).
	int32_t Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs, int32_t outputCount,
		roRenderContext* context) override;
	int32_t GetFormat(zRecord* format, int32_t flags) override;
	uint32_t Type() override { return kType; }
	uint32_t GetFlags() override { return 0x22; }

	int32_t FilterCount();
	int32_t FilterName(int32_t index, zString& name);
	int32_t FilterDisplayName(int32_t index, zString& name);
	// The panel of the transition filter when the renderer has a name
	// (the index unused), else of still filter index.
	int32_t FilterParameters(int32_t index, zRecord& record);

	const std::string& TransitionName() const { return fTransitionName; }
	// The program file and the shading picture (the resources'
	// "filters.glsl" and "CIShading.tiff" unless set).
	void SetResourcePaths(const char* programPath, const char* shadingPath);

	// The still filters of a catalogue offered to the shot editor: those of
	// the library that the catalogue makes, in the library's order.
	static std::vector<std::string> StillFilters(roImageFilterCatalogue* catalogue);

protected:
	~roCoreImageFilterRenderer() override = default;

private:
	class ro_access_part : public roXICoreImageAccess {
	public:
		explicit ro_access_part(roCoreImageFilterRenderer* renderer) : fRenderer(renderer) {}
		int32_t QueryInterface(const char* name, void** out) override { return fRenderer->QueryInterface(name, out); }
		int32_t AddRef() override { return fRenderer->AddRef(); }
		int32_t Release() override { return fRenderer->Release(); }
		int32_t FilterCount() override { return fRenderer->FilterCount(); }
		int32_t FilterName(int32_t index, zString& name) override { return fRenderer->FilterName(index, name); }
		int32_t FilterDisplayName(int32_t index, zString& name) override
		{
			return fRenderer->FilterDisplayName(index, name);
		}
		int32_t FilterParameters(int32_t index, zRecord& record) override
		{
			return fRenderer->FilterParameters(index, record);
		}

	private:
		roCoreImageFilterRenderer* fRenderer;
	};

	const std::vector<std::string>& still_filters_locked();
	int32_t render_entry(roCoreImageContextEntry* entry, roFrameRef* inputs, int32_t inputCount,
		int32_t width, int32_t height, roRenderContext* context);

	ro_access_part fAccessPart{ this };
	const std::string fTransitionName;
	roImageFilterCatalogue* const fCatalogue;
	std::vector<std::string> fStillFilters;  // under fLock, made on first need
	bool fStillFiltersMade = false;
	std::string fProgramPath;
	std::string fShadingPath;
};

// The state operations of a render, on a lent entry's state.
//
// The context drawn in (a state last used on another one loses its
// drawer and images) and the output size.
void roCoreImageState_SetContext(roCoreImageState* state, int32_t width, int32_t height, const void* context);
// Image A (and B, or none): a changed texture or stamp counts as a change.
// With a transition filter, every image input is emptied first, then
// "inputImage" is A and "inputTargetImage" B.
void roCoreImageState_SetImages(roCoreImageState* state, const roFilterImage& a, const roFilterImage* b);
// The filter chain from the events of inputs 0 and 1 (e1 null with one
// input). One event: the first of its filter events (event type 7) whose
// 'time' differs from the entry's filter stamp, or the first at all when
// e0 is not the entry's last event, gives the list (parameters reapplied
// after defaults). Two events, for chain renderers only: the chain
// follows e1's list, interpolated towards e0's by t.
void roCoreImageEntry_ApplyFilterEvents(roCoreImageContextEntry* entry, roImageFilterCatalogue* catalogue,
	const zRecord* e0, const zRecord* e1, float t, bool transitionRenderer);
// Draws the transition (with an image B) or else the chain's last filter
// over (0, 0)-(width, height) of the current projection. 0 also for an
// empty chain (nothing drawn).
int32_t roCoreImageState_Draw(roCoreImageState* state, float t, const char* programPath, const char* shadingPath);

// The mold: one generic description, then one per transition of the
// catalogue (the library when null).
roXIFactoryMold* roCoreImageFilterMold_New(roImageFilterCatalogue* catalogue = nullptr);
