#pragma once
#include <atomic>
#include <cstdint>
#include <memory>

#include "bShotModel.h"
#include "roRenderProgram.h"

class qoPreviewModel;

// Shot slots shared by the preview and the editor: a slot is a type-2
// event whose 'rzor' is its index, with one link child (type 5) whose
// 'rlid' names the shot it shows. The slot index of each shot layer kind.
int32_t qoSlotOfKind(int32_t kind);  // -1 for a kind without a slot
// Adds the five slots under the parent; the caller holds the write lock.
void qo_add_slots(roTheater* theater, int32_t parentID, int32_t* outSlots);

// The program of the preview: re-primes the linked shots on the first
// build and every second one after it, so that newly linked shots have
// their renderers and edited titles are current before they are drawn.
class qoPreviewRenderProgram : public roRenderProgram {
public:
	qoPreviewRenderProgram(qoPreviewModel* model, roBufferGroup* group, roMediaBuffer* output, roTheater* theater,
		roRendererCache* renderers, int32_t value, int32_t flags);

	int32_t Build(int32_t buildFlags, int32_t sceneID) override;
	int32_t Builds() const { return fBuilds; }

private:
	int32_t fBuilds = 0;  // the building thread's
	qoPreviewModel* fModel;
};

// The shots chosen for the next take, one per shot layer kind, in five
// slots under the model's own root; its renderer cache makes missing
// renderers as programs ask for them.
class qoPreviewModel : public bShotModel {
public:
	qoPreviewModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater);
	~qoPreviewModel() override;

	// The flags are replaced by the preview's own.
	roRenderProgram* CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value,
		int32_t flags) override;
	roRendererCache* RendererCache() override;
	int32_t TopLayerRoot() override;  // made on first use under the own root

	int32_t SetSlotShot(roEventAccessor* shot, int32_t kind);
	int32_t GetSlotShot(roEventAccessor* shot, int32_t kind);
	int32_t GetSlot(roEventAccessor* link, int32_t kind);
	int32_t FindSlotOfShot(int32_t shotID, int32_t* outKind);
	int32_t OwnRootId() const { return fOwnRootID; }
	int32_t SlotId(int32_t index) const { return index >= 0 && index < 5 ? fSlots[index] : 0; }

	void refresh_slots();

private:
	int32_t link_locked(int32_t kind);  // 0 when the kind has none

	int32_t fOwnRootID = 0;
	std::atomic<int32_t> fOverlayRootID{0};
	int32_t fSlots[5] = {};
	std::unique_ptr<bAssetRendererCache> fPreviewCache;
};
