#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "zColor.h"
#include "zRect.h"

class eGridDataSource;
class eView;
class zRecord;
struct ePurse;
typedef struct _cairo cairo_t;

// What grid painters draw with: the Cairo context (user space translated
// at most, y down), the grid view (borrowed, may be null), whether its
// window is active, and the selection colours the widget's palette gives
// for an active and an inactive window. Painters need nothing else from
// the widget library.
struct eGridDrawData {
	cairo_t* context = nullptr;
	eView* control = nullptr;
	bool windowActive = true;
	zColor highlight{0x30, 0x8c, 0xc6, 0xff};
	zColor highlightInactive{0xd0, 0xd0, 0xd0, 0xff};
};

// The fill a background set up for one row, handed back to its Draw and
// RestoreCanvas.
struct eGridBackState {
	zColor fill;
	bool selected = false;
	bool saved = false;  // the context's state was saved and must be restored
};

// Fills the rows behind the cells and marks the selection. Made by name
// through eGridDrawCellManager; owned by the grid view. Main thread.
class eGridDrawBack {
public:
	virtual ~eGridDrawBack() = default;

	// Saves the context's state and chooses the row's fill; nothing
	// without a context.
	virtual eGridBackState SetupCanvas(const eGridDrawData& data, bool selected, int32_t parity,
		bool active) = 0;
	virtual void RestoreCanvas(const eGridDrawData& data, const eGridBackState& state) = 0;
	virtual int32_t Draw(const eGridDrawData& data, const eGridBackState& state, const zRect& rect) = 0;
	virtual int32_t DrawFocus(const eGridDrawData&, const zRect&) { return 0; }
	virtual void DEBUG_ChangeColorIDX(const eGridDrawData&, eGridBackState&, int32_t) {}
};

// Draws one cell from the values the data source gives at its cursor, and
// tells how large a cell should be. The background is the view's.
class eGridDrawCell {
public:
	virtual ~eGridDrawCell() = default;

	virtual void SetBackground(eGridDrawBack* background) { fBackground = background; }
	eGridDrawBack* Background() const { return fBackground; }
	// The source is read-locked by the caller, its cursor on the cell.
	virtual int32_t Draw(const eGridDrawData& data, eGridDataSource* source, const zRect& cell) = 0;
	virtual int32_t DrawFocus(const eGridDrawData&, const zRect&) { return 0; }
	// Either output may be null. 0 or an error.
	virtual int32_t CellSize(eGridDataSource* source, int32_t* width, int32_t* height) = 0;
	// Where the cell's picture lies; the base gives the cell itself.
	virtual int32_t GetMediaRect(const zRect& cell, zRect* out);

protected:
	eGridDrawBack* fBackground = nullptr;  // not owned; null until set
};

// A background set up for one row for the life of the scope, restored at
// its end.
class eGridDrawBack_Auto {
public:
	eGridDrawBack_Auto(eGridDrawBack* background, const eGridDrawData& data, bool selected,
		int32_t parity, bool active);
	~eGridDrawBack_Auto();
	eGridDrawBack_Auto(const eGridDrawBack_Auto&) = delete;
	eGridDrawBack_Auto& operator=(const eGridDrawBack_Auto&) = delete;

	int32_t Draw(const zRect& rect);  // -1 without a background
	const eGridBackState& DrawData() const { return fState; }
	void DEBUG_ChangeColorIDX(int32_t index);

private:
	eGridDrawBack* fBackground;
	const eGridDrawData& fData;
	eGridBackState fState;
};

typedef std::unique_ptr<eGridDrawCell> (*eGridDrawCellFactory)(const zRecord& configuration, ePurse& purse);
typedef std::unique_ptr<eGridDrawBack> (*eGridDrawBackFactory)(const zRecord& configuration, ePurse& purse);

// Painters by name, for grid descriptions to name ("draw_cell",
// "background"). The application registers the framework's own at
// start-up; plug-ins add theirs. The first registration of a name wins.
// Main thread.
class eGridDrawCellManager {
public:
	static constexpr const char* kText = "eGridDrawCell_Text";
	static constexpr const char* kPict = "eGridDrawCell_Pict";
	static constexpr const char* kPictText = "eGridDrawCell_PictText";
	static constexpr const char* kAlternating = "eGridDrawBack_Alternating";
	static constexpr const char* kPlain = "eGridDrawBack_Plain";

	int32_t Register(const char* name, eGridDrawCellFactory factory);
	int32_t Register(const char* name, eGridDrawBackFactory factory);
	// The five painters above.
	void RegisterFrameworkPainters();

	// Made by the first entry of that name; null when there is none or it
	// makes the other kind.
	std::unique_ptr<eGridDrawCell> NewDrawCell(const char* name, const zRecord& configuration,
		ePurse& purse) const;
	std::unique_ptr<eGridDrawBack> NewDrawBack(const char* name, const zRecord& configuration,
		ePurse& purse) const;

private:
	struct Entry {
		std::string name;
		eGridDrawCellFactory cell = nullptr;
		eGridDrawBackFactory back = nullptr;
	};
	const Entry* find(const char* name) const;

	std::vector<Entry> fEntries;
};
