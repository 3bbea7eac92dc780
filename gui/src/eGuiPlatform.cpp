#include "eGuiPlatform.h"

#include <atomic>

#include "eWindowManager_fake.h"

namespace {

std::atomic<const eGuiPlatform::Layer*> gLayer{nullptr};

}  // namespace

void eGuiPlatform::SetLayer(const Layer* layer)
{
	gLayer.store(layer);
}

int32_t eGuiPlatform::Initialize(int& argc, char** argv)
{
	const Layer* layer = gLayer.load();
	return layer != nullptr ? layer->initialize(argc, argv) : 0;
}

eWindowManager* eGuiPlatform::MakeWindowManager(eApp* app, ePurse& purse)
{
	const Layer* layer = gLayer.load();
	if (layer != nullptr)
		return layer->make_window_manager(app, purse);
	return new eWindowManager_fake(app, purse);
}
