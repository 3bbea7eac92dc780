#pragma once
#include <cstdint>
#include <mutex>

#include "zObserver.h"

class bAssetManager;
class bShotModel;
class qoAssetIconService;
class zObserverHandler;

// Keeps shot assets current while shots are edited: every edit through
// the engine's accessors advances 'time' on the edited event and on each
// parent that carries one, so the shot event hears of an edit anywhere in
// it. The shot's asset then gets its track counts again and a new icon.
// Works on the main thread: its notifications come through the main
// thread's handler, serialised by its own lock.
class qoChangeWatcher : public zObserver {
public:
	qoChangeWatcher(zObserverHandler* mainHandler, bShotModel* liveModel, bAssetManager* assets,
		qoAssetIconService* icons);
	~qoChangeWatcher() override;
	qoChangeWatcher(const qoChangeWatcher&) = delete;
	qoChangeWatcher& operator=(const qoChangeWatcher&) = delete;

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

private:
	int32_t shot_asset_of(int32_t eventID);

	zObserverHandler* fHandler;
	bShotModel* fModel;
	bAssetManager* fAssets;
	qoAssetIconService* fIcons;
	std::recursive_mutex fLock;
};
