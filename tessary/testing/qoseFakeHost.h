#pragma once
#include <cstdint>

#include "qoDocument.h"
#include "qoDocumentSession.h"
#include "qoEditorModel.h"
#include "qosePanelHost.h"
#include "roTheater.h"

class zUndo;

// The shot editor window as its panels see it: a shot, the selected layer
// tab and channel, and counts of what the panels asked of the window.
// Edits go to the shot through an editor model the test makes over its
// own theater.
class qoseFakeHost : public qosePanelHost {
public:
	qoseFakeHost(qoEditorModel* model, bAssetManager* assets, qoDocumentSession* session = nullptr)
		: fAssets(assets), fSessionOf(session)
	{
		fEditorModel = model;
	}

	// The edited shot (0: none) with its undo history, and the tab.
	void Edit(int32_t shotID, zUndo* undo, int32_t kind, int32_t channel)
	{
		if (shotID != 0)
			fShot.Attach(shotID, fEditorModel->Theater(), roEventAccessor::kLockPerCall, undo);
		fLayerKind = kind;
		fChannel = channel;
	}

	qoDocumentSession* Session() override { return fSessionOf; }
	bAssetManager* AssetManager() override { return fAssets; }
	qoDisplayGlass* PreviewDisplay() override { return nullptr; }
	int32_t SetChannelSource(int32_t assetID, bChannelAccessor* channel) override
	{
		return fEditorModel->SetChannelSource(assetID, channel, fLayerKind == kLayerAudio ? 2 : 6);
	}
	// As the window commits: the edited shot's change count moves and the
	// session's document is marked changed.
	void Commit() override
	{
		fCommits++;
		if (fShot.GetRecordID() != 0) {
			fEditorModel->LockWrite();
			fEditorModel->BumpChangeCount(fShot.GetRecordID(), nullptr);
			fEditorModel->UnlockWrite();
		}
		if (fSessionOf != nullptr && fSessionOf->Document() != nullptr)
			fSessionOf->Document()->SetDirty(true);
	}
	void RefreshLayerTabs() override { fTabRefreshes++; }
	void RefreshEditor() override { fRefreshes++; }
	uint32_t CurrentPanelBit() override { return fPanelBit; }
	int32_t FindSelectedLayer(bLayerAccessor* layer) override
	{
		if (fShot.GetRecordID() == 0)
			return -1;
		const int32_t kind = fLayerKind == 0 && fChannel != 0 ? kLayerOverlay : fLayerKind;
		return fShot.find_layer(layer, kind, false);
	}
	zRecord* LayerCriteria() override { return nullptr; }

	uint32_t fPanelBit = 1;  // the panel the window shows
	int32_t fCommits = 0;
	int32_t fTabRefreshes = 0;
	int32_t fRefreshes = 0;

private:
	bAssetManager* fAssets;
	qoDocumentSession* fSessionOf;
};
