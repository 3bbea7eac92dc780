#pragma once
#include <cstdint>

#include "roEventAccessor.h"

// Views of the content model's events in the theater: a shot (type 2
// under the shots list), its layers (type 4), a layer's channels (type 2)
// and a channel's media items (type 1). Each find attaches the given
// accessor to the found event in lock mode 3 with this accessor's undo
// object; 0 when found, -1 when missing.
class bLayerAccessor;
class bChannelAccessor;
class bMediaAccessor;

// Layer kinds shared across the system; 6 exists only as a layer root.
constexpr int32_t kLayerOverlay = 1;
constexpr int32_t kLayerNormal = 2;
constexpr int32_t kLayerUnderlay = 3;
constexpr int32_t kLayerAudio = 4;
constexpr int32_t kLayerText = 5;
constexpr int32_t kLayerTop = 6;

// The kind read back from a shot layer's 'rzor'; 0 when none matches.
int32_t bLayerKindOfCode(int32_t zorder);
// The 'rzor' a new shot layer of the kind gets (overlay's for any other).
int32_t bLayerCodeOfKind(int32_t kind);

class bShotAccessor : public roEventAccessor {
public:
	bShotAccessor() = default;
	bShotAccessor(int32_t id, roTheater* theater, int32_t lockMode, zUndo* undo)
		: roEventAccessor(id, theater, lockMode, undo) {}
	~bShotAccessor() override;

	int32_t LayerCount() { return ChildCount(); }
	int32_t SourceAsset() { return GetSourceID(); }
	int32_t SetSourceAsset(int32_t id) { return SetSourceID(id); }
	// With create a missing layer is added with 'rchi' one more than the
	// shot's children and the kind's code as 'rzor'.
	int32_t find_layer(bLayerAccessor* layer, int32_t kind, bool create);
	int32_t FindOverlayLayer(bLayerAccessor* layer, bool create) { return find_layer(layer, kLayerOverlay, create); }
	int32_t FindNormalLayer(bLayerAccessor* layer, bool create) { return find_layer(layer, kLayerNormal, create); }
	int32_t FindUnderlayLayer(bLayerAccessor* layer, bool create) { return find_layer(layer, kLayerUnderlay, create); }
	int32_t FindAudioLayer(bLayerAccessor* layer, bool create) { return find_layer(layer, kLayerAudio, create); }
	int32_t FindTextLayer(bLayerAccessor* layer, bool create) { return find_layer(layer, kLayerText, create); }
	int32_t LayerAt(bLayerAccessor* layer, int32_t n);  // the n-th child of type 4
};

class bLayerAccessor : public roEventAccessor {
public:
	bLayerAccessor() = default;
	~bLayerAccessor() override;

	int32_t Kind() { return bLayerKindOfCode(GetZOrder()); }
	int32_t ChannelCount() { return ChildCount(); }
	int32_t RemoveAllChannels();
	int32_t find_channel(bChannelAccessor* channel, int32_t number, bool create);
	int32_t FindChannelA(bChannelAccessor* channel, bool create) { return find_channel(channel, 1, create); }
	int32_t FindChannelB(bChannelAccessor* channel, bool create) { return find_channel(channel, 2, create); }
	int32_t FindChannelC(bChannelAccessor* channel, bool create) { return find_channel(channel, 3, create); }
	int32_t ChannelAt(bChannelAccessor* channel, int32_t n);  // the n-th child of type 2
};

class bChannelAccessor : public roEventAccessor {
public:
	bChannelAccessor() = default;
	~bChannelAccessor() override;

	int32_t SourceAsset() { return GetSourceID(); }
	int32_t SetSourceAsset(int32_t id) { return SetSourceID(id); }
	int32_t BorderAsset() { return GetInt32('soBD', 0); }
	int32_t SetBorderAsset(int32_t id);  // 0 removes
	int32_t ChromaKeyId() { return GetInt32('rcid', 0); }
	int32_t SetChromaKeyId(int32_t id);  // 0 removes
	int32_t MediaItemAt(bMediaAccessor* item, int32_t n);  // children of type 1 or 2
	int32_t AudioItemAt(bMediaAccessor* item, int32_t n);  // by 'rmet'
	int32_t VideoItemAt(bMediaAccessor* item, int32_t n);
	int32_t AddMediaItem(bMediaAccessor* item);
	bool HasVeilGraphic();

private:
	int32_t set_or_remove(zVarID id, int32_t value);
	template <typename Match>
	int32_t nth_child(roEventAccessor* out, int32_t n, Match match);
};

class bMediaAccessor : public roEventAccessor {
public:
	bMediaAccessor() = default;
	~bMediaAccessor() override;

	int32_t ClearSource() { return SetSourceID(0); }
	// The item's media position at a program time, in the media's time
	// scale when which is 1, else in theater units; 0 when missing.
	int64_t MediaTimeAt(int64_t programTime, int64_t mediaTimescale, int64_t mediaDuration, int32_t which);
};

// Every channel of a shot, layer by layer. A layer without channels is
// stepped over: an emptied middle layer must not hide the channels after
// it from priming, takes and saving.
class bShotChannelIterator {
public:
	explicit bShotChannelIterator(bShotAccessor* shot) : fShot(shot) {}

	void Start();
	void Next();

	bShotAccessor* fShot;
	int32_t fLayerIndex = 0;
	int32_t fChannelIndex = 0;
	bool fValid = false;
	bLayerAccessor fLayer;
	bChannelAccessor fChannel;

private:
	void settle();  // from the current indexes to the first channel there is
};
