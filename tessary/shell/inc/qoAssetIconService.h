#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "zObserver.h"
#include "zString.h"

class bAssetManager;
class bSceneAssetSource;
class bShotModel;
class clPicture;
class qoAssetIconMaker;
class qoPictureCache;
class qoPictureRef;
class qoWorkerThread;
class roBufferGroup;
class roPixelConverter;
class roTheaterSnapshot;

// The small pictures the windows show for assets and shots, never
// rendered on the thread that draws: GetIcon hands out what the cache
// holds (or a fixed picture) and queues missing or stale icons on the
// session's worker thread, where the icon maker renders them. An asset
// whose source is not ready yet shows its last picture with a busy mark
// that Tick animates for at most 15 seconds. Changes of a source's data
// flow ('DtSt') rebuild the icons that show it.
//
// GetIcon, RequestIcon, RefreshShotsOfAsset, Tick, ClearQueue and the
// notifications run on the main thread; builds on the worker thread. The
// service's lock guards the pending and waiting lists and the times; it
// is never held while the maker or the asset manager is called.
class qoAssetIconService : public zObserver {
public:
	using Clock = int64_t (*)();  // microseconds

	static constexpr int64_t kTickMicros = 33333;        // at most 30 busy frames a second
	static constexpr int64_t kPendingMicros = 15000000;  // the busy mark's longest showing
	static constexpr int32_t kBusyCell = 32;             // cells of the busy sheet, 6 by 4
	static constexpr int32_t kBusyColumns = 6;
	static constexpr int32_t kBusyFrames = 24;

	qoAssetIconService();
	~qoAssetIconService() override;  // after the worker thread has stopped
	qoAssetIconService(const qoAssetIconService&) = delete;
	qoAssetIconService& operator=(const qoAssetIconService&) = delete;

	int32_t LoadAudioIcon(const char* path);
	int32_t LoadNoIcon(const char* path);
	// 32-bit pixels of 6 x 4 cells of 32 x 32, not owned; null for none.
	void SetBusySheet(const uint32_t* pixels, int32_t rowBytes);
	void SetClock(Clock clock) { fClock = clock != nullptr ? clock : default_clock; }

	// Keeps the manager and the models, watches every asset's 'DtSt' and
	// gives the sample pictures to the manager (its error is returned).
	int32_t Setup(bAssetManager* assets, bShotModel* iconModel, bShotModel* liveModel,
		const std::vector<zString>& samplePictures);
	// The application's set-up: Setup, then a theater snapshot over the
	// video group and the document's scenes on the one-quad scene, and
	// the icon maker that renders the icon model through it.
	int32_t Setup(roBufferGroup* videoGroup, bShotModel* iconModel, bShotModel* liveModel, bAssetManager* assets,
		bSceneAssetSource* scenes, const std::vector<zString>& samplePictures);
	// The maker to build with (the application's, or a test's); taken.
	void SetIconMaker(std::unique_ptr<qoAssetIconMaker> maker);
	void SetWorkerThread(qoWorkerThread* worker) { fWorker = worker; }
	qoPictureCache* Cache() const { return fCache.get(); }
	qoPictureRef* AudioPicture() const { return fAudio; }
	qoPictureRef* NoIconPicture() const { return fNoIcon; }

	// out gets a handle to release, or null (a build is then queued). 0,
	// or the error of copying a picture for the busy mark.
	int32_t GetIcon(int32_t assetID, qoPictureRef** out, bool quick);
	int32_t RequestIcon(int32_t assetID);  // -1 without a maker or an asset
	void RefreshShotsOfAsset(int32_t assetID);
	void Tick();
	void ClearQueue();
	bool IsPending(int32_t assetID);
	int32_t TickCount();

	void HandleMessage(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues) override;

private:
	static int64_t default_clock();
	static void plain_job(void* object, const void* key);
	static void forced_job(void* object, const void* key);
	void queue(int32_t assetID, bool forced);
	void build(int32_t assetID, bool forced);
	int32_t busy_copy(qoPictureRef* picture, qoPictureRef** out);
	bool leave_pending_locked(int32_t assetID);
	void leave_waiting_locked(int32_t assetID);

	std::unique_ptr<qoPictureCache> fCache;
	std::unique_ptr<roTheaterSnapshot> fSnapshot;  // the maker renders through it: made before, goes after
	std::unique_ptr<qoAssetIconMaker> fMaker;
	std::unique_ptr<roPixelConverter> fConverter;
	std::unique_ptr<clPicture> fAudioPicture;
	std::unique_ptr<clPicture> fNoIconPicture;
	qoPictureRef* fAudio;   // one reference, not owner of its picture
	qoPictureRef* fNoIcon;  // likewise
	bAssetManager* fAssets = nullptr;
	bShotModel* fIconModel = nullptr;
	bShotModel* fLiveModel = nullptr;
	qoWorkerThread* fWorker = nullptr;
	const uint32_t* fBusySheet = nullptr;
	int32_t fBusyRowBytes = 0;
	Clock fClock = default_clock;

	std::recursive_mutex fLock;
	std::vector<int32_t> fPending;          // guarded by fLock
	std::vector<int32_t> fWaiting;          // guarded by fLock
	std::map<int32_t, int64_t> fPendingSince;  // guarded by fLock
	int32_t fTickCount = 0;                 // guarded by fLock
	int64_t fLastTick = 0;                  // guarded by fLock
};
