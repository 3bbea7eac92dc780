/*
 * Renders one frame of a filter chain or of a named transition with OpenGL, and lists the still
 * filters with their parameters. Render borrows a context entry from the output target's manager,
 * render_entry loads that entry's state with the input images and with settings from the event or
 * transition records, and roCoreImageState_Draw does the drawing. The state belongs to the entry,
 * so it can carry over from one render to the next. fLock guards the resource paths and the still
 * filter list, and is held for the whole drawing.
 */
#include "roCoreImageFilterRenderer.h"

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include "moMediaKeys.h"
#include "roFilterChain.h"
#include "roFilterLibrary.h"
#include "roMediaBuffer.h"
#include "roMediaFrame.h"
#include "roOGLInterfaces.h"
#include "roRenderProgram.h"
#include "roResources.h"
#include "roUndoableSetter.h"
#include "xRef.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"
#include "zTrace.h"

namespace {

roFilterLibrary gLibrary;

// A render target finished and fenced for this context, or a picture the
// processor wrote, uploaded; 0 when the frame has none.
roFilterImage input_image(const roFrameRef& input)
{
	roFilterImage image;
	void* iface = nullptr;
	if (input.frame == nullptr || input.frame->QueryInterface(kroXIOGLTexture, &iface) != 0)
		return image;
	xRef<roXIOGLTexture> texture(static_cast<roXIOGLTexture*>(iface));
	image.texture = texture->GetTexture();
	input.GetFormat(&image.width, &image.height, nullptr);
	// The serial tells a new picture from an old one when both use the same texture, since
	// same_image compares it.
	image.stamp = int64_t(input.frame->ContentSerial());
	return image;
}

// The frames of sources named by 'imag' values, rendered by the program
// during one render and given back at its end.
class ro_source_frames {
public:
	explicit ro_source_frames(roRenderProgram* program) : fProgram(program) {}
	~ro_source_frames()
	{
		for (roMediaFrame* frame : fFrames)
			fProgram->ReleaseFrame(frame);
	}

	const roFilterImage* Get(int32_t sourceID)
	{
		if (fProgram == nullptr)
			return nullptr;
		roMediaFrame* frame = nullptr;
		bool hadInputs = false;
		if (fProgram->RenderSourceFrame(sourceID, &frame, 0, &hadInputs) != 0 || frame == nullptr)
			return nullptr;
		// Kept before the texture is checked, so that a frame without a usable texture is still
		// released in the destructor.
		fFrames.push_back(frame);
		roFrameRef ref;
		ref.frame = frame;
		ref.format = frame;
		roFilterImage image = input_image(ref);
		if (image.texture == 0)
			return nullptr;
		// Images are allocated one by one because callers keep the pointers while fImages grows;
		// they stay valid until this object is destroyed.
		fImages.push_back(std::make_unique<roFilterImage>(image));
		return fImages.back().get();
	}

private:
	roRenderProgram* fProgram;
	std::vector<roMediaFrame*> fFrames;
	std::vector<std::unique_ptr<roFilterImage>> fImages;
};

// The projection of an output: (0, 0)-(width, height) onto the viewport.
void ortho(int32_t width, int32_t height, float* out)
{
	for (int32_t i = 0; i < 16; i++)
		out[i] = 0.0f;
	// Column-major order, as glLoadMatrixf expects. At width 640 the scale is 2 / 640 = 0.003125,
	// so x = 0 lands on -1 and x = 640 on 2 - 1 = 1.
	out[0] = 2.0f / float(width);
	out[5] = 2.0f / float(height);
	out[10] = -1.0f;
	out[12] = -1.0f;
	out[13] = -1.0f;
	out[15] = 1.0f;
}

}  // namespace

roCoreImageFilterRenderer::roCoreImageFilterRenderer(const char* transitionName, roImageFilterCatalogue* catalogue)
	: fTransitionName(transitionName != nullptr ? transitionName : ""),
	  fCatalogue(catalogue != nullptr ? catalogue : &gLibrary), fProgramPath(roResources::Path("filters.glsl")),
	  fShadingPath(roResources::Path("CIShading.tiff"))
{
}

int32_t roCoreImageFilterRenderer::QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXICoreImageAccess))
		return GetInterface(&fAccessPart, out);
	return roRenderer::QueryInterface(name, out);
}

roRenderer* roCoreImageFilterRenderer::Acquire()
{
	auto* renderer = new roCoreImageFilterRenderer(fTransitionName.c_str(),
		fCatalogue == &gLibrary ? nullptr : fCatalogue);
	// The new renderer starts with the default paths, so the current ones are copied, under the
	// lock because SetResourcePaths may be changing them.
	zCriticalLocker lock(fLock);
	renderer->SetResourcePaths(fProgramPath.c_str(), fShadingPath.c_str());
	return renderer;
}

int32_t roCoreImageFilterRenderer::GetFormat(zRecord* format, int32_t)
{
	return GetGPUEffectFormat(format);
}

void roCoreImageFilterRenderer::SetResourcePaths(const char* programPath, const char* shadingPath)
{
	zCriticalLocker lock(fLock);
	fProgramPath = programPath != nullptr ? programPath : "";
	fShadingPath = shadingPath != nullptr ? shadingPath : "";
}

int32_t roCoreImageFilterRenderer::Render(roFrameRef* inputs, int32_t inputCount, roFrameRef* outputs,
	int32_t outputCount, roRenderContext* context)
{
	if (inputs == nullptr || inputCount < 1 || context == nullptr || context->outputTarget == nullptr)
		return zerr_failed;
	int32_t width = 0;
	int32_t height = 0;
	// The output's size rules; the first input's is used when there is no output or it reports
	// none.
	if (outputs == nullptr || outputCount < 1 || !outputs[0].GetFormat(&width, &height, nullptr))
		inputs[0].GetFormat(&width, &height, nullptr);
	xRef<roXICoreImageManager> manager;
	if (context->outputTarget->QueryInterface(kroXICoreImageManager, (void**)manager.Out()) != 0)
		return zerr_failed;
	xRef<soXIRenderTarget> target;
	if (outputs != nullptr && outputCount > 0 && outputs[0].frame != nullptr
		&& outputs[0].frame->QueryInterface(ksoXIRenderTarget, (void**)target.Out()) == 0) {
		// Begun before the lock and the entry are taken, so a failure here has nothing to undo.
		// Once it succeeds, every path below reaches EndRendering.
		if (int32_t err = target->BeginRendering(1); err != 0)
			return err;
	}
	zCriticalLocker lock(fLock);
	roCoreImageContextEntry* entry = nullptr;
	// The entry is lent for this renderer's id on the current EGL context. It must go back through
	// ReleaseContext even when drawing fails, or it stays in use and cannot be lent again.
	int32_t result = manager->GetContext(GetID(), fTransitionName.c_str(), eglGetCurrentContext(), &entry);
	if (result == 0) {
		result = render_entry(entry, inputs, inputCount, width, height, context);
		manager->ReleaseContext(entry);
	}
	if (target.Get() != nullptr)
		target->EndRendering();
	return result;
}

int32_t roCoreImageFilterRenderer::render_entry(roCoreImageContextEntry* entry, roFrameRef* inputs,
	int32_t inputCount, int32_t width, int32_t height, roRenderContext* context)
{
	roCoreImageState* state = entry->state.get();
	// Sizes of zero stop here, before ortho would divide by them.
	if (state == nullptr || width <= 0 || height <= 0)
		return zerr_failed;
	const roFilterImage a = input_image(inputs[0]);
	const roFilterImage b = inputCount > 1 ? input_image(inputs[1]) : roFilterImage();
	if (a.texture == 0)
		return zerr_failed;
	roCoreImageState_SetContext(state, width, height, eglGetCurrentContext());
	roCoreImageState_SetImages(state, a, inputCount > 1 ? &b : nullptr);
	ro_source_frames sources(context->program);
	// The callback refers to the local sources, so it is cleared before returning. The borrowed
	// frames live until the function ends, which is after the drawing that reads them.
	state->sourceImage = [&](int32_t id) { return sources.Get(id); };
	const float t = context->progress;
	zRecord* data = context->ownerRecord != nullptr ? roFindTaggedChild(context->ownerRecord, "transition_data") : nullptr;
	// Two inputs with an owner record take their settings from its transition_data; otherwise the
	// filter lists of the input events are applied. This has to follow SetImages, which clears the
	// transition's image inputs and would wipe images set by parameters.
	if (inputCount >= 2 && context->ownerRecord != nullptr) {
		if (data != nullptr && state->transition != nullptr)
			roFilterChain_ApplyParameters(state, state->transition.get(), *data, nullptr, 0.0f);
	} else {
		roCoreImageEntry_ApplyFilterEvents(entry, fCatalogue, inputs[0].eventRecord,
			inputCount == 2 ? inputs[1].eventRecord : nullptr, t, !fTransitionName.empty());
	}
	// The matrix depends on the size alone, so it stays with the entry until the size changes.
	if (entry->cachedWidth != width || entry->cachedHeight != height) {
		ortho(width, height, entry->projection);
		entry->cachedWidth = width;
		entry->cachedHeight = height;
	}
	glMatrixMode(GL_PROJECTION);
	glPushMatrix();
	glLoadMatrixf(entry->projection);
	glMatrixMode(GL_MODELVIEW);
	glPushMatrix();
	glLoadIdentity();
	// Over pictures drawn below this one the filter's output blends; alone,
	// the caller's blending state is left as it was.
	const bool blend = (context->drawnBelow & roRenderContext::kDrawnBelowBlend) != 0;
	if (blend)
		glEnable(GL_BLEND);
	const int32_t result = roCoreImageState_Draw(state, t, fProgramPath.c_str(), fShadingPath.c_str());
	if (blend)
		glDisable(GL_BLEND);
	// The first pop relies on the drawing having left modelview as the current mode; the
	// projection is restored next, and the mode ends at modelview.
	glPopMatrix();
	glMatrixMode(GL_PROJECTION);
	glPopMatrix();
	glMatrixMode(GL_MODELVIEW);
	state->sourceImage = nullptr;
	if (result != 0)
		zTrace::Default()->TraceNote("roCoreImageFilterRenderer -- drawing \"%s\" failed (%d)\n",
			fTransitionName.empty() ? "filter chain" : fTransitionName.c_str(), int(result));
	return result;
}

std::vector<std::string> roCoreImageFilterRenderer::StillFilters(roImageFilterCatalogue* catalogue)
{
	std::vector<std::string> names;
	for (const char* name : roFilterLibrary::StillFilterNames()) {
		if (catalogue != nullptr && catalogue->Make(name) != nullptr)
			names.push_back(name);
	}
	return names;
}

const std::vector<std::string>& roCoreImageFilterRenderer::still_filters_locked()
{
	// Callers hold fLock. The flag is separate from the list so that an empty result is remembered
	// too and not built again on each call.
	if (!fStillFiltersMade) {
		fStillFilters = StillFilters(fCatalogue);
		fStillFiltersMade = true;
	}
	return fStillFilters;
}

int32_t roCoreImageFilterRenderer::FilterCount()
{
	zCriticalLocker lock(fLock);
	return int32_t(still_filters_locked().size());
}

int32_t roCoreImageFilterRenderer::FilterName(int32_t index, zString& name)
{
	zCriticalLocker lock(fLock);
	const std::vector<std::string>& names = still_filters_locked();
	if (index < 0 || size_t(index) >= names.size())
		return zerr_failed;
	name = names[size_t(index)].c_str();
	return 0;
}

int32_t roCoreImageFilterRenderer::FilterDisplayName(int32_t index, zString& name)
{
	zCriticalLocker lock(fLock);
	const std::vector<std::string>& names = still_filters_locked();
	if (index < 0 || size_t(index) >= names.size())
		return zerr_failed;
	std::unique_ptr<roImageFilter> filter = fCatalogue->Make(names[size_t(index)].c_str());
	if (filter == nullptr)
		return zerr_failed;
	name = filter->DisplayName();
	return 0;
}

// A transition's panel shows the defaults its state starts with (the
// page curl's angle and radius).
int32_t roCoreImageFilterRenderer::FilterParameters(int32_t index, zRecord& record)
{
	zCriticalLocker lock(fLock);
	std::unique_ptr<roImageFilter> filter;
	if (!fTransitionName.empty()) {
		// The index is ignored for a transition. A temporary state is made because its creation
		// sets the defaults, and the filter is moved out before the state goes.
		std::unique_ptr<roCoreImageState> state = roCoreImageState::Create(fCatalogue, fTransitionName.c_str());
		filter = std::move(state->transition);
	} else {
		const std::vector<std::string>& names = still_filters_locked();
		if (index < 0 || size_t(index) >= names.size())
			return zerr_failed;
		filter = fCatalogue->Make(names[size_t(index)].c_str());
	}
	if (filter == nullptr)
		return zerr_failed;
	return roFilterChain_WriteParameters(*filter, &record);
}
