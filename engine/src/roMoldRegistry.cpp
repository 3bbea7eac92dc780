/*
 * Keeps an ordered list of molds and offers each source to them in turn, so the order of adding
 * decides who is asked first. The iterator walks the same list for descriptions, with one mold
 * open at a time between BeginDescribe and EndDescribe. It shares the registry's lock but takes it
 * call by call, not for the whole walk.
 */
#include "roMoldRegistry.h"

#include "roErrors.h"
#include "roMold.h"
#include "zCritical.h"

roMoldRegistry::roMoldRegistry() : fLock(zCritical::Factory(1))
{
}

roMoldRegistry::~roMoldRegistry()
{
	delete fLock;
	fMolds.RemoveAndReleaseAll();
}

void roMoldRegistry::AddMold(roXIFactoryMold* mold)
{
	if (mold == nullptr)
		return;
	zCriticalLocker lock(fLock);
	// The list takes over the caller's reference; if Append fails, it is given up here.
	if (fMolds.Append(mold) == nullptr)
		mold->Release();
}

int32_t roMoldRegistry::CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
	roBufferGroup* group, xIUnknown* host, zRecord* scratch, zRecord* result)
{
	zCriticalLocker lock(fLock);
	int32_t err = roerr_no_mold;
	for (roXIFactoryMold* mold : fMolds) {
		bool handled = false;
		err = mold->CreateRenderer(source, renderers, group, host, scratch, &handled, result);
		// A mold that claims the source ends the search even when it failed, and its error is
		// returned. If none claims it, the last mold's result stands.
		if (handled)
			break;
	}
	return err;
}

void roMoldRegistry::RefreshAll()
{
	zCriticalLocker lock(fLock);
	for (roXIFactoryMold* mold : fMolds)
		mold->Refresh();
}

void roMoldRegistry::SetExcludedDevices(zRecord* devices)
{
	zCriticalLocker lock(fLock);
	for (roXIFactoryMold* mold : fMolds)
		mold->SetExcludedDevices(devices);
}

roMoldIterator* roMoldRegistry::NewIterator()
{
	return new roMoldIterator(this, fLock);
}

roMoldIterator::roMoldIterator(roMoldRegistry* registry, zCritical* lock)
	: fRegistry(registry), fLock(lock)
{
	zCriticalLocker hold(fLock);
	fCurrent = fRegistry->fMolds.First();
	if (fCurrent != nullptr)
		fCurrent->Value()->BeginDescribe();
}

bool roMoldIterator::Next(zRecord* record)
{
	zCriticalLocker hold(fLock);
	while (fCurrent != nullptr) {
		if (fCurrent->Value()->Describe(record) == 0)
			return true;
		fCurrent->Value()->EndDescribe();
		fCurrent = fCurrent->Next();
		if (fCurrent != nullptr)
			fCurrent->Value()->BeginDescribe();
	}
	return false;
}

void roMoldIterator::Finish()
{
	zCriticalLocker hold(fLock);
	if (fCurrent != nullptr)
		fCurrent->Value()->EndDescribe();
	fCurrent = nullptr;
}
