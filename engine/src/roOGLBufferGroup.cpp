#include "roOGLBufferGroup.h"

#include <optional>

#include "moMediaKeys.h"
#include "roOGLContextPool.h"
#include "roOGLOutputView.h"
#include "roOGLTexture.h"
#include "soObjectLibrary.h"
#include "zErrors.h"
#include "zGLCapabilities.h"
#include "zGLContext.h"
#include "zGLDisplay.h"
#include "xRef.h"
#include "zGLScope.h"

roOGLBufferGroup::roOGLBufferGroup() : fLibrary(std::make_unique<soOGLObjectLibrary>(true))
{
}

roOGLBufferGroup::~roOGLBufferGroup()
{
	// The frames go first: they give their contexts back to the pool.
	Clear();
	// The texture set deletes its border texture on a context of the
	// share group: the caller's, else the main context. Without one (the
	// main context busy elsewhere) the texture stays with the share group.
	std::optional<zGLCurrentScope> scope;
	if (!zGLContext::AnyCurrent() && GetSharedContext() != nullptr)
		scope.emplace(GetSharedContext());
	fLibrary.reset();
}

soOGLTextureSet* roOGLBufferGroup::GetTextureSet()
{
	return fLibrary ? fLibrary->GetTextureSet() : nullptr;
}

int32_t roOGLBufferGroup::Open()
{
	if (fDisplay != nullptr)
		return 0;
	zGLDisplay* display = nullptr;
	if (zGLDisplay::Open(&display) != 0)
		return zerr_failed;
	EGLConfig config = nullptr;
	if (display->ChooseConfig(&config) != 0)
		return zerr_failed;
	fDisplay = display;
	fConfig = config;
	fPool = std::make_shared<roOGLContextPool>();
	return probe_ycbcr();
}

// The extension is asked on a pool context, current for the question only.
int32_t roOGLBufferGroup::probe_ycbcr()
{
	zGLContext* context = nullptr;
	if (fPool->GetContext(&context) != 0)
		return zerr_failed;
	{
		zGLCurrentScope scope(context);
		zGLCapabilities caps;
		if (scope.Result() == 0 && zGLCapabilities::Query(&caps) == 0)
			fYCbCrUpload = caps.HasExtension("GL_MESA_ycbcr_texture");
	}
	fPool->ReleaseContext(context);
	return 0;
}

void roOGLBufferGroup::Lock()
{
	roBufferGroup::Lock();
	if (fPool)
		fPool->DeletePending();
}

zGLContext* roOGLBufferGroup::GetSharedContext()
{
	return fDisplay != nullptr ? fDisplay->MainContext() : nullptr;
}

int32_t roOGLBufferGroup::QueryInterface(const char* name, void** out)
{
	return Concrete_QueryInterface(name, out);
}

int32_t roOGLBufferGroup::Concrete_QueryInterface(const char* name, void** out)
{
	if (CompareInterfaceName(name, kroXIOskAssets))
		return GetInterface(&fAssets, out);
	if (CompareInterfaceName(name, kroXIOGLGroupResources))
		return GetInterface(&fResources, out);
	return roBufferGroup::Concrete_QueryInterface(name, out);
}

roMediaFrame* roOGLBufferGroup::NewFrame(const zRecord& format, int32_t count, int32_t flags)
{
	if (!fPool)
		return nullptr;
	auto* texture = new roOGLTexture(fPool, fConfig, uint32_t(flags), fYCbCrUpload);
	// Returned also when the allocation failed: such a frame has no pixels.
	texture->Allocate(format, count);
	return texture;
}

int32_t roOGLBufferGroup::CreateOutputDevice(void* host, zRecord* format, int32_t flags, roMediaBuffer** outBuffer)
{
	if (outBuffer == nullptr || format == nullptr)
		return zerr_bad_argument;
	*outBuffer = nullptr;
	if (fDisplay == nullptr)
		return zerr_failed;
	const int32_t width = format->AsInt32(kMoWidth, 0);
	const int32_t height = format->AsInt32(kMoHeight, 0);
	auto* view = new roOGLOutputView(static_cast<xIUnknown*>(host), fPool);
	xRef<roOGLOutputView> hold(view);
	if (const zVariable* fps = format->Find(kMoFPS))
		view->SetFloat(kMoFPS, fps->AsFloat(0));
	int32_t err = 0;
	if (host != nullptr) {
		zGLContext* context = nullptr;
		err = view->InitializeContext(width, height, flags, &context, fConfig);
	} else {
		err = view->InitializeHostless(width, height, fConfig);
	}
	if (err != 0)
		return err;
	view->SetUInt32(kMoColourSpace, 'RGBA');
	*outBuffer = hold.Detach();
	return 0;
}
