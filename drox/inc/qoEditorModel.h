#pragma once
#include <cstdint>
#include <memory>

#include "bShotModel.h"

// The shot editor's model: scratch shots (five slots each, as the
// preview's) under a scratch root, and the root of the shot under edit.
// Both roots are made on first use and removed with the model.
class qoEditorModel : public bShotModel {
public:
	qoEditorModel(bAssetManager* assets, bSceneAssetSource* scenes, roTheater* theater);
	~qoEditorModel() override;

	roRenderProgram* CreateRenderProgram(roBufferGroup* group, roMediaBuffer* output, int32_t value,
		int32_t flags) override;
	roRendererCache* RendererCache() override;

	int32_t NewScratchShot();  // 0 when it cannot be added
	int32_t SetSlotLink(int32_t scratchID, roEventAccessor* shot, int32_t kind);
	int32_t GetEditedShot(roEventAccessor* shot);
	int32_t GetEditedOverlayLayer(bLayerAccessor* layer);
	int32_t RemoveShot(int32_t eventID) override;  // nothing for id 0

private:
	int32_t root_locked(int32_t* rootID);

	int32_t fScratchRootID = 0;  // guarded by the theater's write lock
	int32_t fEditedRootID = 0;   // guarded by the theater's write lock
	std::unique_ptr<bAssetRendererCache> fEditorCache;
};
