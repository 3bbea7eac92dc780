/*
 * Connects assets to the channels of shots and keeps a renderer in the cache for the sources they
 * use. Setting a channel's asset gives each source that the placement admits a media item, finds
 * or creates its renderer, and then either hands over the channel's title or fits the picture.
 * Reassigning, collecting and priming walk the channels with bShotChannelIterator. Effects are
 * filter events under a shot or other event, recognized by unique id. GetRenderer takes no lock
 * but may change the shared cache, so its callers here hold the write lock.
 */
#include <mutex>
#include <random>

#include "bAssetManager.h"
#include "bAssetRendererCache.h"
#include "bKeys.h"
#include "bShotModel.h"
#include "moMediaKeys.h"
#include "roFieldIDs.h"
#include "roObjectAccessor.h"
#include "roRenderer.h"
#include "roTheater.h"
#include "zRecord.h"

namespace {

constexpr zVarID kKeySquareWidth = 'sqPw';
constexpr zVarID kKeySquareHeight = 'sqPh';
// Placement is a set of bits: 2 admits audio, 4 admits video, and 6 admits both.
constexpr int32_t kPlaceAudio = 2;
constexpr int32_t kPlaceVideo = 4;
constexpr int32_t kEffectZOrder = -10000000;

// The asset's square-pixel size when both are positive.
bool square_size(bAssetManager* assets, int32_t assetID, int32_t* outWidth, int32_t* outHeight)
{
	zRecord asset;
	if (assetID == 0 || assets->GetAsset(assetID, &asset) != 0)
		return false;
	const int32_t width = asset.AsInt32(kKeySquareWidth, 0);
	const int32_t height = asset.AsInt32(kKeySquareHeight, 0);
	// The outputs are written only when both values are positive, so callers can fill in a
	// fallback size beforehand.
	if (width <= 0 || height <= 0)
		return false;
	*outWidth = width;
	*outHeight = height;
	return true;
}

// Gathers {source, unique id} of every attached effect that has a source.
bool collect_effect(zRecord& record, void* context)
{
	// The context must point to exactly this vector type, as the cast cannot check it.
	auto* effects = static_cast<std::vector<std::pair<int32_t, zString>>*>(context);
	const int32_t source = record.AsInt32(kRoFieldSourceID, 0);
	if (record.AsInt32(kRoFieldEventType, 0) == roTheater::kTypeFilter && source != 0)
		effects->emplace_back(source, zString(record.AsCString(kRoFieldUniqueID, "")));
	return true;
}

// Object ids drawn at random above the asset ids, which count up from 1:
// a document keeps its ids, and a later run adds new ones beside them.
int32_t new_object_id()
{
	// The engine is shared by all callers and is not thread-safe by itself.
	static std::mutex lock;
	static std::mt19937 engine{ std::random_device{}() };
	std::lock_guard<std::mutex> hold(lock);
	// Draws from 1073741824 to 2147483647, so an id is never 0, the value that SetChannelSource
	// reads as "no object yet".
	return std::uniform_int_distribution<int32_t>(1 << 30, INT32_MAX)(engine);
}

}  // namespace

roRenderer* bShotModel::GetRenderer(int32_t sourceID, int32_t assetID, int32_t index)
{
	roRenderer* renderer = nullptr;
	if (RendererCache()->Find(sourceID, &renderer) && renderer != nullptr) {
		bool available = true;
		// A renderer is replaced only when the asset is known to be unavailable. The second test
		// spares one that already shows missing media, which would otherwise be rebuilt on every
		// call.
		if (fAssets->IsAvailable(assetID, &available) == 0 && !available
			&& !fAssets->IsMissingMediaRenderer(renderer)) {
			// The asset went missing since: its stale renderer gives way
			// to the missing-media picture.
			roRenderer* stale = RendererCache()->Remove(sourceID);
			// Remove hands back the cache's reference, so it has to be released here.
			if (stale != nullptr)
				stale->Release();
		} else {
			return renderer;
		}
	}
	renderer = nullptr;
	if (fAssets->CreateSourceRenderer(assetID, &renderer, index, true) != 0 || renderer == nullptr)
		return nullptr;
	// The cache takes the reference; a renderer filed meanwhile by another
	// thread wins and this one is released.
	RendererCache()->Add(renderer, sourceID, assetID, true);
	// Looked up again because the renderer created above may have been released in favor of
	// another one.
	roRenderer* cached = nullptr;
	return RendererCache()->Find(sourceID, &cached) ? cached : nullptr;
}

bool bShotModel::PrepareRenderer(int32_t sourceID, int32_t assetID, int32_t index)
{
	// A write lock although only a yes or no comes back, since a missing renderer is created and
	// filed.
	LockWrite();
	const bool prepared = GetRenderer(sourceID, assetID, index) != nullptr;
	UnlockWrite();
	return prepared;
}

// Takes the asset first and the source second, the reverse of PrepareRenderer.
bool bShotModel::PrepareAssetRenderer(int32_t assetID, int32_t sourceID) { return PrepareRenderer(sourceID, assetID, 0); }

int32_t bShotModel::SetSourceDescription(int32_t assetID, const zRecord& record, int32_t* outStamp, int32_t index)
{
	LockWrite();
	const int32_t result = fAssets->SetSourceDescription(assetID, record, outStamp, index);
	UnlockWrite();
	return result;
}

int32_t bShotModel::SetChannelSource(int32_t assetID, bChannelAccessor* channel, int32_t placement)
{
	const int32_t number = channel->GetInt32(kRoFieldChannelID, 0);
	// The channel's number is stamped on its media items, so a channel without one cannot take a
	// source.
	if (number == 0)
		return -1;
	// Another source makes another object; the same one chosen again keeps
	// the object a shot made from this one may share.
	if (assetID != 0 && (channel->GetSourceID() != assetID || channel->GetInt32(kRoFieldObjectID, 0) == 0))
		channel->SetInt32(kRoFieldObjectID, new_object_id());
	if (assetID != 0)
		return set_channel_source(assetID, channel, number, placement);
	// Asset 0 empties the channel. Its media items stay without a source, ready to be reused by
	// the next asset, and the result is -1 on this path too.
	channel->RemoveSourceID();
	channel->RemoveUniqueID();
	channel->RemoveField(kRoFieldObjectID);
	bMediaAccessor item;
	for (int32_t i = 0; channel->MediaItemAt(&item, i) == 0; i++)
		item.ClearSource();
	return -1;
}

void bShotModel::hand_title(roRenderer* renderer, bChannelAccessor* channel)
{
	zRecord title;
	if (channel->GetVeilGraphic(&title) != 0)
		return;
	renderer->SetDescription(&title);
	channel->Touch();
}

void bShotModel::fit_channel(bChannelAccessor* channel, const zRecord& format, int32_t assetID)
{
	int32_t width = format.AsInt32(kMoWidth, 0);
	int32_t height = format.AsInt32(kMoHeight, 0);
	// Without a known format, for instance when there was no renderer to ask, the channel keeps
	// its geometry.
	if (width == 0 || height == 0)
		return;
	// Replaces the format's size only if the asset has a square-pixel size: a 720x576 format with
	// 1024x576 stored is fitted as 1024x576.
	square_size(fAssets, assetID, &width, &height);
	roObjectAccessor object;
	if (channel->GetObjectAccessor(&object) != 0)
		return;
	// The flag also matters later: RefitMedia, when called for all assets with -1, passes over
	// channels that lack it.
	object.SetRespectAspectRatio(true);
	object.ApplyCrop(width, height, AspectRatio(), nullptr);
}

int32_t bShotModel::set_channel_source(int32_t assetID, bChannelAccessor* channel, int32_t number, int32_t placement)
{
	const int32_t count = assetID == 0 ? 0 : fAssets->SourceCount(assetID);
	if (count <= 0)
		return -1;
	channel->SetSourceID(assetID);
	int32_t result = 0;
	for (int32_t j = 0; j < count && result == 0; j++) {
		const int32_t source = fAssets->SourceAt(assetID, j);
		// A missing source is passed over, but j still moves on, so later sources keep their index
		// in the asset.
		if (source == 0)
			continue;
		// Locked for one source at a time, so other threads can get in between two sources.
		LockWrite();
		zRecord format;
		roRenderer* renderer = GetRenderer(source, assetID, j);
		if (renderer != nullptr)
			renderer->GetFormat(&format, 0);
		// Without a renderer the type is 0 and matches neither test below: the source is not
		// skipped, and its item gets a number and a source but no media type.
		const uint32_t type = format.AsUInt32(kMoType, 0);
		const bool skipped = (type == 'audo' && (placement & kPlaceAudio) == 0)
			|| (type == 'vido' && (placement & kPlaceVideo) == 0);
		bMediaAccessor item;
		// An item already at this index is reused; a new one is added only when there is none.
		if (!skipped && channel->MediaItemAt(&item, j) != 0)
			result = channel->AddMediaItem(&item);
		if (!skipped && result == 0) {
			item.SetChannelID(number, true);
			item.SetSourceID(source);
			if (renderer != nullptr) {
				// A title takes precedence, so a channel with a title is not fitted even when its
				// source is video.
				if (channel->HasVeilGraphic())
					hand_title(renderer, channel);
				else if (type == 'vido')
					fit_channel(channel, format, assetID);
				item.SetMediaType(static_cast<int32_t>(type));
			}
		}
		UnlockWrite();
	}
	bMediaAccessor rest;
	// Clears items beyond the new asset's sources. After a change from an asset with two sources
	// to one with a single source, item 1 would otherwise still point to the old asset.
	for (int32_t i = count; channel->MediaItemAt(&rest, i) == 0; i++)
		rest.ClearSource();
	return result;
}

int32_t bShotModel::ReassignAssets(const std::vector<std::pair<int32_t, int32_t>>& pairs, std::vector<int32_t>* outShots)
{
	bShotAccessor shot;
	for (int32_t s = 0; ShotAt(s, &shot) == 0; s++) {
		bool changed = false;
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			const int32_t old = walk.fChannel.SourceAsset();
			// The first pair that matches the old asset is applied and the search ends, so with
			// {5,7} and {7,9} a channel on 5 ends on 7. A replacement goes straight to
			// set_channel_source and keeps the object id; emptying goes through SetChannelSource,
			// which removes it.
			for (const auto& pair : pairs) {
				if (pair.first != old)
					continue;
				// No media (-1, or 0) empties the channel: it must not keep
				// an asset that is about to go.
				if (pair.second > 0)
					set_channel_source(pair.second, &walk.fChannel, walk.fChannel.GetChannelID(), 6);
				else
					SetChannelSource(0, &walk.fChannel, 6);
				changed = true;
				break;
			}
		}
		// Reports the shot's own source asset, once per changed shot, where CollectShotsUsingAsset
		// reports record ids.
		if (changed && outShots != nullptr)
			outShots->push_back(shot.SourceAsset());
	}
	return 0;
}

int32_t bShotModel::CollectShotsUsingAsset(int32_t assetID, std::vector<int32_t>* outShots)
{
	bShotAccessor shot;
	for (int32_t s = 0; ShotAt(s, &shot) == 0; s++) {
		bShotChannelIterator walk(&shot);
		for (walk.Start(); walk.fValid; walk.Next()) {
			if (walk.fChannel.SourceAsset() != assetID)
				continue;
			// More than a query: each matching channel also has its object placed anew. The shot's
			// id is added per channel, so a shot with two matches appears twice.
			reset_layer_object_position(this, &walk.fLayer, &walk.fChannel);
			if (outShots != nullptr)
				outShots->push_back(shot.GetRecordID());
		}
	}
	return 0;
}

bool bShotModel::ChannelMediaSize(bChannelAccessor* channel, int32_t* outWidth, int32_t* outHeight)
{
	const int32_t assetID = channel->SourceAsset();
	zRecord title;
	// The title goes to the asset before the format is read, so that a format which depends on it
	// is up to date.
	if (channel->GetVeilGraphic(&title) == 0)
		fAssets->SetSourceDescription(assetID, title, nullptr, 0);
	bool known = false;
	bMediaAccessor video;
	zRecord format;
	if (channel->VideoItemAt(&video, 0) == 0 && video.GetSourceID() != 0
		&& fAssets->GetSourceFormat(video.GetSourceID(), &format) == 0) {
		*outWidth = format.AsInt32(kMoWidth, 0);
		*outHeight = format.AsInt32(kMoHeight, 0);
		known = true;
	}
	// The asset's square size overrides the format's and must be the left operand, or a known
	// format would keep it from being read. A format without a width or height still counts as
	// known and yields 0.
	return square_size(fAssets, assetID, outWidth, outHeight) || known;
}

int32_t bShotModel::find_attached_locked(int32_t eventID, const char* uniqueID)
{
	int32_t id = 0;
	if (!fTheater->FindChildByTypeAndUniqueID(eventID, roTheater::kTypeFilter, uniqueID, &id))
		return 0;
	return id;
}

bool bShotModel::HasAttachedAsset(const char* uniqueID, roEventAccessor* event)
{
	LockWrite();
	const bool has = find_attached_locked(event->GetRecordID(), uniqueID) != 0;
	UnlockWrite();
	return has;
}

void bShotModel::DetachAsset(const char* uniqueID, roEventAccessor* event)
{
	LockWrite();
	const int32_t id = find_attached_locked(event->GetRecordID(), uniqueID);
	if (id != 0)
		fTheater->RemoveEvent(id);
	UnlockWrite();
}

void bShotModel::AttachAsset(const char* uniqueID, roEventAccessor* event)
{
	LockWrite();
	const int32_t assetID = fAssets->FindByUniqueId(uniqueID);
	const int32_t source = assetID == 0 ? 0 : fAssets->SourceAt(assetID, 0);
	// An effect is attached only once its renderer exists; otherwise the event stays unchanged and
	// the caller gets no sign of it.
	if (source != 0 && GetRenderer(source, assetID, 0) != nullptr) {
		// Attaching the same effect again finds the existing event and only rewrites its fields.
		int32_t id = find_attached_locked(event->GetRecordID(), uniqueID);
		if (id == 0)
			fTheater->AddEvent(roTheater::kTypeFilter, event->GetRecordID(), &id, source, 0, 0);
		if (id != 0) {
			fTheater->SetEventInt32(id, kRoFieldZorder, kEffectZOrder);
			fTheater->SetEventCString(id, kRoFieldUniqueID, uniqueID);
		}
	}
	UnlockWrite();
}

void bShotModel::prime_shot(bShotAccessor* shot, bool withTitles)
{
	// Held for the whole shot; PrepareRenderer locks again inside, which the recursive lock
	// allows.
	LockWrite();
	bShotChannelIterator walk(shot);
	for (walk.Start(); walk.fValid; walk.Next()) {
		const int32_t assetID = walk.fChannel.SourceAsset();
		const int32_t count = assetID == 0 ? 0 : fAssets->SourceCount(assetID);
		for (int32_t i = 0; i < count; i++) {
			const int32_t source = fAssets->SourceAt(assetID, i);
			bMediaAccessor item;
			for (int32_t n = 0; source != 0 && walk.fChannel.MediaItemAt(&item, n) == 0; n++) {
				// The loop goes on after a match, because more than one item can use the same
				// source.
				if (item.GetSourceID() != source || !PrepareRenderer(source, assetID, i))
					continue;
				roRenderer* renderer = nullptr;
				if (withTitles && RendererCache()->Find(source, &renderer) && renderer != nullptr)
					hand_title(renderer, &walk.fChannel);
			}
		}
	}
	std::vector<std::pair<int32_t, zString>> effects;
	zRecord* root = fTheater->GetRecord(shot->GetRecordID());
	if (root != nullptr)
		root->DoForEach(collect_effect, &effects, zRecord::kVisitParentFirst);
	// Renderers are prepared only after the record walk has ended, from the gathered list. An
	// effect whose unique id no asset has is passed over.
	for (const auto& [source, uniqueID] : effects) {
		const int32_t assetID = fAssets->FindByUniqueId(uniqueID);
		if (assetID != 0)
			PrepareRenderer(source, assetID, 0);
	}
	UnlockWrite();
}

void reset_layer_object_position(bShotModel* model, bLayerAccessor*, bChannelAccessor* channel)
{
	roObjectAccessor object;
	int32_t width = 0;
	int32_t height = 0;
	if (channel->GetObjectAccessor(&object) != 0 || !model->ChannelMediaSize(channel, &width, &height))
		return;
	// Null means that no scene placement enters the crop, unlike refit_channel_locked, which
	// passes the one found in the scene.
	object.ApplyCrop(width, height, model->AspectRatio(), nullptr);
}
