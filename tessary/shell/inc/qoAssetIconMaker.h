#pragma once
#include <cstdint>

class bAssetManager;
class bShotModel;
class clPicture;
class qoPictureCache;
class qoPictureRef;
class zRecord;

// Answers an asset's icon for the icon service: the cached picture, one
// of the two fixed pictures, or a picture rendered afresh into the cache.
// The rendering itself is the subclass's (render); this class decides
// what needs rendering and keeps the cache. Called from the main thread
// (quick answers) and the worker thread (rendering) at once: everything
// it shares is locked where it lives (the cache, the asset manager, each
// picture's handle).
class qoAssetIconMaker {
public:
	static constexpr int32_t kKindAudio = 1;      // show the audio picture
	static constexpr int32_t kKindNoIcon = 2;     // show the no-icon picture
	static constexpr int32_t kKindUndecided = 3;  // a build must decide
	static constexpr int32_t kKindPicture = 4;    // a rendered picture
	static constexpr int32_t kIconWidth = 180;
	static constexpr int32_t kIconHeight = 120;
	static constexpr int32_t kErrNotReady = -2001;  // a source is still starting

	// None is owned; the two handles are the service's fixed pictures.
	qoAssetIconMaker(bAssetManager* assets, bShotModel* iconModel, qoPictureCache* cache, qoPictureRef* audio,
		qoPictureRef* noIcon);
	virtual ~qoAssetIconMaker();
	qoAssetIconMaker(const qoAssetIconMaker&) = delete;
	qoAssetIconMaker& operator=(const qoAssetIconMaker&) = delete;

	// The asset's icon, quick (never renders; kind 3 asks for a build,
	// perhaps with a placeholder) or rendering. forced renders although
	// the cache holds a picture. out gets a handle to release, or null;
	// kErrNotReady may come with the picture there was. 0 or an error.
	int32_t Build(int32_t assetID, bool render, bool forced, qoPictureRef** out, int32_t* outKind);

protected:
	// Renders the asset's icon into the picture (the caller holds its
	// handle's lock): kKindPicture, kKindAudio, kKindNoIcon, or an error.
	virtual int32_t render(int32_t assetID, const zRecord& asset, clPicture* picture) = 0;

	bAssetManager* Assets() const { return fAssets; }
	bShotModel* IconModel() const { return fIconModel; }

private:
	int32_t quick_kind(const zRecord& asset, qoPictureRef** outPlaceholder);
	int32_t render_into_cache(int32_t assetID, const zRecord& asset, qoPictureRef* cached, qoPictureRef** out,
		int32_t* outKind);
	qoPictureRef* fixed(int32_t kind);

	bAssetManager* fAssets;
	bShotModel* fIconModel;
	qoPictureCache* fCache;
	qoPictureRef* fAudio;
	qoPictureRef* fNoIcon;
};
