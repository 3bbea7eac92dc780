#include "eOSMenuBar.h"

#include <atomic>

namespace {
std::atomic<eOSMenuBar::Maker> gMaker{nullptr};
}  // namespace

void eOSMenuBar::SetMaker(Maker maker)
{
	gMaker.store(maker);
}

bool eOSMenuBar::SetMakerIfNone(Maker maker)
{
	Maker none = nullptr;
	return gMaker.compare_exchange_strong(none, maker);
}

eOSMenuBar* eOSMenuBar::Factory(const eOSData& data)
{
	const Maker maker = gMaker.load();
	return maker != nullptr ? maker(data) : nullptr;
}
