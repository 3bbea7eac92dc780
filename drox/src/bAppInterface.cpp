/*
 * Holds one process-wide application pointer; release and acquire ordering show readers on other
 * threads a finished object.
 */
#include "bAppInterface.h"

#include <atomic>

namespace {

std::atomic<bAppInterface*> gApp{nullptr};

}  // namespace

void bAppInterface::Install(bAppInterface* app)
{
	gApp.store(app, std::memory_order_release);
}

bAppInterface* bAppInterface::Current()
{
	return gApp.load(std::memory_order_acquire);
}
