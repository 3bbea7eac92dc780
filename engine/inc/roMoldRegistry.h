#pragma once
#include <cstdint>

#include "zList.h"

class jigManager;
class roBufferGroup;
class roMoldIterator;
class roRenderer;
class roXIFactoryMold;
class xIUnknown;
class zCritical;
class zRecord;

// The molds of the process in a fixed order, asked in that order. The
// application owns the one registry. Every operation holds the registry's
// recursive lock while it walks the molds, so molds are never asked
// concurrently and a mold may call back into the registry on its thread.
class roMoldRegistry {
public:
	roMoldRegistry();
	~roMoldRegistry();  // releases the molds, first to last
	roMoldRegistry(const roMoldRegistry&) = delete;
	roMoldRegistry& operator=(const roMoldRegistry&) = delete;

	// Appends the mold, taking the caller's reference; null is ignored.
	void AddMold(roXIFactoryMold* mold);
	// Asks each mold in order and stops at the first that handles the
	// source; no later mold is asked, even when making failed. The
	// handling mold's answer, or, when none handled it, the last mold's;
	// roerr_no_mold when there is none.
	int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers, roBufferGroup* group,
		xIUnknown* host, zRecord* scratch, zRecord* result);
	void RefreshAll();
	void SetExcludedDevices(zRecord* devices);
	// A walk over every mold's descriptions; the caller calls Finish and
	// deletes it.
	roMoldIterator* NewIterator();

private:
	friend class roMoldIterator;

	zList<roXIFactoryMold*> fMolds;  // guarded by fLock; one reference each
	zCritical* fLock;
};

class roMoldIterator {
public:
	roMoldIterator(roMoldRegistry* registry, zCritical* lock);
	roMoldIterator(const roMoldIterator&) = delete;
	roMoldIterator& operator=(const roMoldIterator&) = delete;

	// Writes the next description into the record: true; false after the
	// last mold's last one. A mold without descriptions is passed over.
	bool Next(zRecord* record);
	void Finish();  // ends the current mold's walk

private:
	roMoldRegistry* fRegistry;
	zList<roXIFactoryMold*>::Entry* fCurrent;  // null past the end
	zCritical* fLock;
};

// Fills the registry at start-up: the molds of every plug-in answering
// "roXIPlugin" first, then the chroma key (the software one when shaders
// cannot be used or TambNoGPUKey is set, else the GPU key and the GLSL
// transition), PDF, squash, Quartz Composer and Core Image filters, movie
// files, presenter screens and, when allowed, capture devices. Plug-ins
// may be null.
void roMoldRegistry_Setup(jigManager* plugins, roMoldRegistry* registry, bool captureAllowed);
