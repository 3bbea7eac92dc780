#pragma once
#include <cstdint>

class zRecord;
class zString;
class zTable;

// The state of a document's main window lives in one record of the
// document table ("qom_state"): the panels shown, the three transition
// popups with their items and selections (the transition container), and
// the grid criteria of each layer (layer containers). The views below are
// small values over (table, record id); they own nothing and are copied
// freely. Each call takes the table's lock itself (read to read, write to
// change); the write owner may call again. A view whose table or record
// is missing reads the default given and ignores changes. Any thread.
//
// Only the record's own variables go into the document file, with the
// popups' choices as keys (ExportForSave); the containers are rebuilt
// when the window opens.

// The transition container: 'sele' the active popup (0..2), children 0..2
// the popups, each with 'sele' (its selected item; -1 for a new popup) and
// one menu item per transition ('titl', 'cmd.', unique id 'runi').
class qomTransitionState {
public:
	static constexpr int32_t kPopupCount = 3;

	int32_t GetSelected(int32_t defaultPopup) const;
	void SetSelected(int32_t popup);
	// Popup n (appended, with 'sele' -1, when missing) takes the list's
	// variables and items; its own 'sele' stays.
	void SetPopupItems(int32_t n, const zRecord& list);
	void SetPopupSelection(int32_t n, int32_t item);  // nothing when popup n is missing
	// Selects popup n's first item with the unique id: 0, or -1 (nothing
	// changed) when the popup, the text or such an item is missing.
	int32_t SelectPopupItemByUniqueId(int32_t n, const char* uniqueID);
	int32_t GetPopupItems(int32_t n, zRecord* out) const;  // -1 when missing
	int32_t GetPopupSelection(int32_t n) const;            // 0 when unset or missing
	// The 'runi' of popup n's selected item, the default when that item
	// has none: 0. -1 with the default when popup n or the item is
	// missing; a 'sele' of -1 names no item.
	int32_t GetTransitionID(int32_t n, zString* out, const char* defaultID) const;
	int32_t GetTransition(int32_t n, zRecord* out) const;  // the selected item; -1 when missing

private:
	friend class qomDocState;
	const zRecord* popup_locked(int32_t n) const;
	const zRecord* selected_item_locked(int32_t n) const;

	zTable* fTable = nullptr;
	int32_t fRecordID = 0;
};

// One layer container: 'cont' 'layr', 'type' the layer code, its first
// child the criteria set of the layer's shot grid.
class qomLayerState {
public:
	bool HasCriteria() const;
	void ReadCriteria(zRecord* out) const;     // nothing when missing
	void WriteCriteria(const zRecord& criteria);  // made when missing

private:
	friend class qomDocState;
	zTable* fTable = nullptr;
	int32_t fRecordID = 0;
};

class qomDocState {
public:
	static constexpr uint32_t kContainerTransitions = 'tran';
	static constexpr uint32_t kContainerLayer = 'layr';
	static constexpr const char* kSmoothID = "-- SMOOTH --";  // saved for an item without unique id

	void Attach(zTable* table, int32_t recordID);

	bool GetShowLayerPanel(bool defaultValue) const;
	bool GetShotListHidden(bool defaultValue) const;
	bool GetLayerHelpersShown(bool defaultValue) const;
	bool GetPreviewShown(bool defaultValue) const;
	bool GetStatsShown(bool defaultValue) const;
	bool GetMasterAudioShown(bool defaultValue) const;
	void SetShowLayerPanel(bool value);
	void SetShotListHidden(bool value);
	void SetLayerHelpersShown(bool value);
	void SetPreviewShown(bool value);
	void SetStatsShown(bool value);
	void SetMasterAudioShown(bool value);

	bool HasTransitionState() const;
	// Finds or makes the container and points the view at it: 0, or -1
	// without a record.
	int32_t GetTransitionState(qomTransitionState* out);
	int32_t GetLayerState(uint32_t code, qomLayerState* out);
	// The saved choices come back: the active popup from
	// "transition_selected" (else as it is), and each popup's item from
	// "transition_N_unique_id" when one has that id. The keys stay.
	// Nothing without a transition container.
	void ImportTransitionKeys();
	// The record as saved: its variables only, with the popups' choices as
	// keys ("transition_selected" left out for popup 1). 0, or -1 without
	// a record.
	int32_t ExportForSave(zRecord* target);

private:
	bool get_flag(const char* key, bool defaultValue) const;
	void set_flag(const char* key, bool value);
	zRecord* transitions_locked() const;

	zTable* fTable = nullptr;
	int32_t fRecordID = 0;
};
