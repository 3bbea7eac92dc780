/*
 * Routes GUI start-up and window manager creation to one installed layer, a pair of function
 * pointers reached through an atomic global. SetLayer or UseRecordingFake has to run first; until
 * then Initialize returns zerr_unavailable and MakeWindowManager returns null, each after
 * reporting the missing layer.
 */
#include "eGuiPlatform.h"

#include <atomic>
#include <cstdio>

#include "eWindowManager_fake.h"
#include "zErrors.h"
#include "zTrace.h"

namespace {

int32_t fake_initialize(int&, char**)
{
	return 0;
}

eWindowManager* make_fake(eApp* app, ePurse& purse)
{
	return new eWindowManager_fake(app, purse);
}

// Static storage, as gLayer keeps only the address.
const eGuiPlatform::Layer kRecordingFake = {fake_initialize, make_fake};

std::atomic<const eGuiPlatform::Layer*> gLayer{nullptr};

constexpr const char* kNoLayer =
	"No GUI platform layer is installed: the program must call its layer's Install "
	"(eGuiPlatform_qt::Install) before eGuiPlatform::Initialize.\n";

// A program that forgot its layer would otherwise run with no window at
// all; it is told, on its error stream and in the trace.
void report_no_layer()
{
	std::fputs(kNoLayer, stderr);
	if (zTrace* trace = zTrace::Default(); trace != nullptr)
		trace->TraceNote("%s", kNoLayer);
}

}  // namespace

void eGuiPlatform::SetLayer(const Layer* layer)
{
	gLayer.store(layer);
}

void eGuiPlatform::UseRecordingFake()
{
	gLayer.store(&kRecordingFake);
}

int32_t eGuiPlatform::Initialize(int& argc, char** argv)
{
	// Loaded once, so the null test and the call use the same layer even if another thread stores
	// a new one in between.
	const Layer* layer = gLayer.load();
	if (layer == nullptr) {
		report_no_layer();
		return zerr_unavailable;
	}
	return layer->initialize(argc, argv);
}

eWindowManager* eGuiPlatform::MakeWindowManager(eApp* app, ePurse& purse)
{
	const Layer* layer = gLayer.load();
	if (layer == nullptr) {
		report_no_layer();
		return nullptr;
	}
	return layer->make_window_manager(app, purse);
}
