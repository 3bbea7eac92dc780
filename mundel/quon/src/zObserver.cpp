/*
 * Gives an observer its generated ID and lets it leave the handler that owns it; without an owner,
 * leaving does nothing.
 */
#include "zObserver.h"

#include "zIDGenerator.h"
#include "zObserverHandler.h"

zObserver::zObserver()
	: fObserverID(static_cast<int32_t>(zIDGenerator::Generate('o')))
{
}

void zObserver::RemoveFromOwner()
{
	zObserverHandler* owner = Owner();
	if (owner == nullptr)
		return;
	owner->RemoveObserver(fObserverID);
	SetOwner(nullptr);
}
