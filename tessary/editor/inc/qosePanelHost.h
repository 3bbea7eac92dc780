#pragma once
#include <cstdint>

#include "bShotAccessors.h"

class bAssetManager;
class qoDisplayGlass;
class qoDocumentSession;
class qoEditorModel;
class zRecord;

// What the shot editor window offers its panels: the edited shot, the
// editor model, the selected layer tab and channel, commits and redraws.
// The window derives from it beside its glass and fills the data part;
// the panels read that part directly and call the operations.
//
// Lock order, the same in every window of the editor: the window's GUI
// lock, then the theater's, then the document's; never a GUI lock while a
// theater or document lock is held.
//
// GUI thread only.
class qosePanelHost {
public:
	virtual ~qosePanelHost();

	virtual qoDocumentSession* Session() = 0;
	virtual bAssetManager* AssetManager() = 0;
	virtual qoDisplayGlass* PreviewDisplay() = 0;  // null while the editor has no preview
	// The channel's source in the editor model: placement 2 on the audio
	// layer, 6 on the others. 0, or the model's error.
	virtual int32_t SetChannelSource(int32_t assetID, bChannelAccessor* channel) = 0;
	// The shot's change counter up by one, the document dirty.
	virtual void Commit() = 0;
	virtual void RefreshLayerTabs() = 0;
	virtual void RefreshEditor() = 0;
	virtual uint32_t CurrentPanelBit() = 0;
	// The layer of the selected kind in the edited shot, never created
	// (the main layer on a channel tab); nonzero when missing.
	virtual int32_t FindSelectedLayer(bLayerAccessor* layer) = 0;
	virtual zRecord* LayerCriteria() = 0;  // null without a selected layer tab

	qoEditorModel* EditorModel() const { return fEditorModel; }
	// The edited shot in the document theater, lock mode 3, carrying the
	// window's undo history; unattached (record ID 0) without a shot.
	bShotAccessor* ShotAccessor() { return &fShot; }
	int32_t ShotAssetId() const { return fShotAssetID; }
	int32_t SelectedLayerKind() const { return fLayerKind; }  // 1 to 5; 0 on a channel tab
	int32_t SelectedChannel() const { return fChannel; }      // 1 to 3; 0 without a channel tab

protected:
	qoEditorModel* fEditorModel = nullptr;  // the session's
	int32_t fShotAssetID = 0;
	bShotAccessor fShot;
	int32_t fLayerKind = 0;
	int32_t fChannel = 0;
};
