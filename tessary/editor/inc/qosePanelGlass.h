#pragma once
#include <cstdint>

#include "qoSessionGlass.h"
#include "zStringID.h"

class bAssetManager;
class bChannelAccessor;
class bLayerAccessor;
class bShotAccessor;
class qoClockController;
class qoDisplayGlass;
class qoEditorModel;
class qoTickerSet;
class qosePanelHost;
class roEventAccessor;

// What CopyToPlayingInstance copies between matching channels.
enum class qoseCopyScope {
	kChannel,     // the channel events themselves
	kMediaItems,  // their media items, index by index
};

// The base of the shot editor's panels. A panel never holds the shot: it
// reaches the edited shot, the selected layer and channel, the editor
// model, undo and commit through the window's panel host.
//
// The edit protocol of every panel: MarkUndo at the start of a user
// action; writes through accessors attached to the selected layer or
// channel (lock mode 3, the shot's undo); Commit; and for values that must
// change on air at once, CopyToPlayingInstance, which is not undoable.
//
// GUI thread only. The host is borrowed and outlives the panel.
class qosePanelGlass : public qoSessionGlass {
public:
	qosePanelGlass(ePurse& purse, qosePanelHost* host);
	~qosePanelGlass() override;

	void InstallHandlers() override {}
	bool HandleCommand(const char*) override { return false; }
	// True when the panel takes drags in the editor's preview itself, so
	// the window does not move the selected object.
	virtual bool TakesPreviewClicks() { return false; }

	// One line of the host each.
	bShotAccessor* ShotAccessor();
	qoEditorModel* EditorModel();
	qoClockController* ClockController();  // null without a session
	qoTickerSet* LiveTickerSet();          // null without a session
	bAssetManager* AssetManager();
	qoDisplayGlass* PreviewDisplay();
	uint32_t CurrentPanelBit();
	zRecord* LayerCriteria();
	void Commit();
	void RefreshEditor();
	void RefreshLayerTabs();
	int32_t SetChannelSource(int32_t assetID, bChannelAccessor* channel);
	void RemoveAsset(int32_t assetID);  // nothing for 0

	// The selected layer of the edited shot, never created; 0 or the
	// lookup's error.
	int32_t GetSelectedLayer(bLayerAccessor* layer);
	// Its selected channel, channel A on a tab without one; never created.
	int32_t GetSelectedChannel(bChannelAccessor* channel);
	// The accessor on the selected layer (channel): lock mode 3, the
	// shot's undo. 0 or the lookup's error (the accessor untouched then).
	int32_t AttachSelectedLayer(roEventAccessor* accessor);
	int32_t AttachSelectedChannel(roEventAccessor* accessor);

	// A mark on the shot's undo history and an empty redo stack; nothing
	// without a shot (no undo history).
	void MarkUndo();
	// The on-air copy of the edited shot, searched on the program layers
	// 1 to 5 in order: 0 with the accessor on it (lock mode 3, no undo),
	// -1 when the shot is on no layer.
	int32_t FindPlayingInstance(bShotAccessor* playing);
	// Copies the listed variables from the edited shot's channels (or their
	// media items) into the on-air copy's, walking both shots' channels in
	// step and copying only where the sources ('rsid') match; media items
	// pair by index up to the shorter list. Nothing when the shot is off
	// air. Not undoable.
	void CopyToPlayingInstance(bShotAccessor* source, const zVarID* variables, int32_t count, qoseCopyScope scope);

	// The position popups of the panels: item index to edge mask (sums of
	// 4, 16, 64 and 256) and back. Any other index reads as the centre
	// (340), any other mask shows as the centre's item (4).
	static int32_t EdgeMaskFromIndex(int32_t index);
	static int32_t IndexFromEdgeMask(int32_t mask);

protected:
	qosePanelHost* const fHost;  // borrowed
};

// Copies the listed variables from one event to another, each reported
// as a change; a variable the source lacks is removed from the
// destination too (a cleared value, such as an unmute, is stored by its
// absence). Takes the
// destination's write lock and then the source's read lock, on one
// thread, also when both are in one table.
void copy_event_values(roEventAccessor* source, roEventAccessor* destination, const zVarID* variables,
	int32_t count);
