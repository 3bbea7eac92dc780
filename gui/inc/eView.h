#pragma once
#include <cstddef>
#include <cstdint>

#include "eOSData.h"
#include "zRecord.h"
#include "zRect.h"
#include "zString.h"

struct ePurse;
class eDragSink;
class eDragSource;
class eView;

// The scripting side of a view: attributes read and written as text, and
// the tree walked by name and index. Callers off the main thread hold the
// view's GUI write lock around every call.
class eHiero_RukView {
public:
	virtual ~eHiero_RukView() = default;

	virtual int32_t Hiero_Get(zString* out, const char* attribute) = 0;
	virtual int32_t Hiero_Set(zString* oldOut, const char* attribute, const char* value) = 0;
	virtual int32_t Hiero_Parent(eView** out) = 0;
	virtual int32_t Hiero_ChildByName(eView** out, const char* name) = 0;
	virtual int32_t Hiero_ChildByIndex(eView** out, int32_t index) = 0;
};

// One element of a window's content: a record whose variables are the
// view's GUI attributes and whose child records are its child views, which
// it owns. Frames are in the window's content coordinates with inclusive
// edges (a frame from 10 to 109 is 100 wide); 0x7fffffff stands for an
// unlimited size.
//
// Views belong to the main thread. Other threads touch view attributes
// only between GUI_LockRead/GUI_UnlockRead or GUI_LockWrite/
// GUI_UnlockWrite, which reach the window's lock through the root; the
// record hook variable_changing runs on the writer's thread.
//
// A parent places each child by its pin flags (attribute "pin", letters
// l t r b glue an edge to the container's, h v centre; a missing axis
// stretches) after clamping it to the child's minimum and maximum, which
// compute_min_max measures bottom-up. Sums of sizes saturate at
// kUnlimited rather than wrap.
class eView : public eHiero_RukView, public zRecord {
public:
	static constexpr int32_t kUnlimited = 0x7fffffff;
	// Pin flags.
	static constexpr uint32_t kPinLeft = 0x1;
	static constexpr uint32_t kPinTop = 0x2;
	static constexpr uint32_t kPinRight = 0x4;
	static constexpr uint32_t kPinBottom = 0x8;
	static constexpr uint32_t kPinCenterH = 0x100;
	static constexpr uint32_t kPinCenterV = 0x200;
	static constexpr uint32_t kVertical = 'vert';
	static constexpr uint32_t kHorizontal = 'horz';
	// The platform window border (left, top, right, bottom) of a view
	// with "os_window_border".
	static const zRect kOSWindowBorder;

	explicit eView(ePurse& purse);
	// Copies the description's variables and record ID, not its children
	// (the factories add child views).
	eView(ePurse& purse, const zRecord& description);
	~eView() override;
	// Views come from the global operator new, never from a record store,
	// and say so here so that new and delete are seen to match (the plain
	// delete frees a view whose constructor failed). A view's record lies
	// after its first base, so the record's own destroying delete would be
	// handed a pointer into the allocation: this one is handed the view.
	static void* operator new(std::size_t size);
	static void operator delete(void* memory);
	static void operator delete(eView* view, std::destroying_delete_t);

	// The pin letters as flags; a missing axis stretches.
	static uint32_t ParsePinFlags(const char* text);
	// Adds b to a and saturates at kUnlimited; both are sizes (>= 0).
	static int32_t AddSizes(int32_t a, int32_t b);

	// Identity.
	virtual const char* TypeName();
	const char* Name() const;
	void SetName(const char* name);
	virtual int32_t QueryInterface(const char* name, void** out);
	// Moving values between a record and the widget: a plain view has no
	// widget, -1.
	int32_t DataToWidget(const zRecord& data);
	int32_t WidgetToData(zRecord& data);
	ePurse& Purse() { return fPurse; }
	eView* Parent() const;
	eView* ChildView(int32_t index) const;
	int32_t ChildViewCount() const { return ChildCount(); }
	eView* Root();
	int32_t Width() const { return fFrame.right - fFrame.left + 1; }
	int32_t Height() const { return fFrame.bottom - fFrame.top + 1; }
	const zRect& Frame() const { return fFrame; }
	const zRect& MinMax() const { return fMinMax; }
	const zRect& Border() const { return fBorder; }
	uint32_t PinFlags() const { return fPinFlags; }
	void SetPinFlags(uint32_t flags);  // writes "pin"; layout keeps the flags read at construction
	void SetBorder(const zRect& border) { fBorder = border; }
	void SetMinimumBorder(const zRect& border);
	const char* GetImageForOS(const char* defaultName) const;
	uint32_t DirectionAsEnum(uint32_t defaultDirection) const;
	int32_t GetWidgetSize();
	virtual const char* FindFontID();

	// Tree. AddChildView takes the child.
	int32_t AddChildView(eView* child);
	eView* ChildByName(const char* name, bool deep);
	eView* ChildByPoint(const zPoint& point, bool deep);
	virtual void AttachToWindow();
	virtual void DetachFromWindow();
	virtual void SwitchLanguage(const char* language);
	virtual int32_t ObjectInfoByPoint(const zPoint& point, int32_t& info);
	virtual int32_t Drag_InsertInfoByPoint(const zPoint& point, int32_t& position);
	virtual int32_t TakeFocus(int32_t part);
	virtual void RequestResizeHierarchyBy(int32_t dx, int32_t dy);
	// Asks the parent; without one the root data is 0 and "not in a
	// window", the parent data -1. data is left untouched then.
	virtual int32_t GetOSData_Root(eOSData* data);
	virtual int32_t GetOSData_Parent(eOSData* data);
	virtual void ClipToVisible(zRect& rect);
	virtual void GUI_LockWrite();
	virtual void GUI_UnlockWrite();
	virtual void GUI_LockRead();
	virtual void GUI_UnlockRead();
	virtual void Snapshot(const zRect& rect, const char* fileName, bool isWindow);

	// Drag slots: borrowed pointers; unregistering clears whatever is set.
	void DragSink_Register(eDragSink* sink) { fDragSink = sink; }
	void DragSink_Unregister(eDragSink*) { fDragSink = nullptr; }
	eDragSink* DragSink() const { return fDragSink; }
	void DragSource_Register(eDragSource* source) { fDragSource = source; }
	void DragSource_Unregister(eDragSource*) { fDragSource = nullptr; }
	eDragSource* DragSource() const { return fDragSource; }

	// Frames.
	virtual void SetFrame(const zRect& frame);
	virtual void Layout(const zRect& frame);
	void MoveTo(int32_t left, int32_t top);
	void ResizeTo(int32_t width, int32_t height);
	void ForceReLayout(int32_t dx, int32_t dy);
	void RecomputeMinMax();
	// Places the child inside the container by its pins, aspect and
	// min/max; out is the child's frame to be.
	static void PinView(eView* child, zRect* out, const zRect& container);
	void pin_minmax(zRect& rect) const;
	void adjust_for_border(zRect* rect) const;

	// Focus, visibility, ghosting.
	void AdvanceFocus(bool forward);
	virtual void SetVisibility(bool visible);
	virtual bool IsVisible(bool recursive);
	virtual void VisibilityChanged();
	virtual void SetGhosted(bool ghosted);
	virtual bool IsGhosted(bool recursive);
	virtual void GhostedChanged();

	// Scripting.
	int32_t Hiero_Get(zString* out, const char* attribute) override;
	int32_t Hiero_Set(zString* oldOut, const char* attribute, const char* value) override;
	int32_t Hiero_Parent(eView** out) override;
	int32_t Hiero_ChildByName(eView** out, const char* name) override;
	int32_t Hiero_ChildByIndex(eView** out, int32_t index) override;

	virtual void compute_min_max();

protected:
	virtual void compute_children_min_max(zRect* c);
	void compute_children_min_max_by_direction(zRect* c, uint32_t direction);
	virtual void calculate_os_widget_min_max(zRect* widget);
	void set_frame(const zRect& frame);

	zRect fMinMax;  // left min width, top min height, right max width, bottom max height

private:
	void init_from_attributes();

	ePurse& fPurse;                     // borrowed
	zRect fBorder;
	zRect fFrame;
	uint32_t fPinFlags = 0;
	eDragSink* fDragSink = nullptr;     // borrowed
	eDragSource* fDragSource = nullptr; // borrowed
};

// The top of a window's view tree, which speaks for the tree to its
// window through record variables the window observes: "min_max" when the
// measured limits change, "resize_by" (mode 1) to grow the window by dx,
// dy, and "snapshot" with "filename" and "is_window" in one notification.
// The GUI locks and the platform data come from the window.
class eRootView : public eView {
public:
	static constexpr const char* kDefaultFont = "gui_default";

	explicit eRootView(ePurse& purse);
	eRootView* Initialize(eOSData_Provider* window);  // borrowed; answers this

	const char* TypeName() override;
	const char* FindFontID() override;
	void RequestResizeHierarchyBy(int32_t dx, int32_t dy) override;
	int32_t GetOSData_Root(eOSData* data) override;
	int32_t GetOSData_Parent(eOSData* data) override;
	void GUI_LockWrite() override;
	void GUI_UnlockWrite() override;
	void GUI_LockRead() override;
	void GUI_UnlockRead() override;
	void Snapshot(const zRect& rect, const char* fileName, bool isWindow) override;
	void compute_min_max() override;

private:
	eOSData_Provider* fWindow = nullptr;  // borrowed
};
