/*
 * Holds one process-wide maker function in an atomic pointer. Factory calls it, or returns null
 * while none is set; SetMakerIfNone never displaces an earlier one.
 */
#include "eOSMenuBar.h"

#include <atomic>

namespace {
std::atomic<eOSMenuBar::Maker> gMenuBarMaker{nullptr};
}  // namespace

void eOSMenuBar::SetMaker(Maker maker)
{
	gMenuBarMaker.store(maker);
}

bool eOSMenuBar::SetMakerIfNone(Maker maker)
{
	Maker none = nullptr;
	return gMenuBarMaker.compare_exchange_strong(none, maker);
}

eOSMenuBar* eOSMenuBar::Factory(const eOSData& data)
{
	const Maker maker = gMenuBarMaker.load();
	return maker != nullptr ? maker(data) : nullptr;
}
