#pragma once
#include <cstdint>

#include "xIUnknown.h"
#include "zList.h"

class roBufferGroup;
class roMoldRegistry;
class roRenderer;
class zRecord;

constexpr const char* kroXIFactoryMold = "roXIFactoryMold";
constexpr const char* kroXIPlugin = "roXIPlugin";

// A factory of renderers: the mold that recognises a source record (a
// capture device, a movie file, a PDF, a presenter screen, a title, a
// transition or a filter) makes its renderers. It also lists the sources
// it can offer, so that the application can show them as assets.
class roXIFactoryMold : public xIUnknown {
public:
	virtual void Refresh() = 0;  // re-scans what it offers (devices ...)
	// The devices the user excluded; only device molds use it.
	virtual void SetExcludedDevices(zRecord*) {}
	// When the mold recognises the source it sets *outHandled and appends
	// its renderers to the list (one per stream, each with a reference
	// the list takes) and answers 0 or its error. Otherwise it leaves
	// *outHandled false and answers an error of its own. The group and the
	// host (may be null) go to the renderers it makes; result may be null.
	virtual int32_t CreateRenderer(zRecord* source, zList<roRenderer*>* renderers,
		roBufferGroup* group, xIUnknown* host, zRecord* scratch, bool* outHandled,
		zRecord* result) = 0;
	// A walk over its descriptions: Describe writes the next one ("name",
	// "type", more for devices) and answers 0, non-zero when none is left.
	virtual void BeginDescribe() = 0;
	virtual void EndDescribe() = 0;
	virtual int32_t Describe(zRecord* record) = 0;
};

// The interface of a plug-in that brings molds of its own; they are asked
// before the built-in ones.
class roXIPlugin : public xIUnknown {
public:
	virtual void AddMolds(roMoldRegistry* registry) = 0;
};
