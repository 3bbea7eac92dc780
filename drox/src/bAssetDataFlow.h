#pragma once
#include <cstdint>

#include "roDataFlowListener.h"
#include "zObserver.h"

class bAssetManager;

// The manager's listener on one source renderer. It is called on the
// renderer's thread with the renderer's lock held, so it only posts what
// it heard to the manager's flow observer: it never waits for the table.
class bAssetDataFlowListener : public roDataFlowListener {
public:
	bAssetDataFlowListener(int32_t assetID, int32_t observerID) : roDataFlowListener(assetID), fObserverID(observerID) {}

	void DataFlowChanged(int32_t mask, int32_t state) override;
	void AspectRatioChanged(float ratio) override;

private:
	const int32_t fObserverID;
};

// Receives the listeners' reports on the main thread and applies them to
// the asset table.
class bFlowObserver : public zObserver {
public:
	explicit bFlowObserver(bAssetManager* manager) : fManager(manager) {}

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

private:
	bAssetManager* const fManager;
};
