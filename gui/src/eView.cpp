/*
 * Places a tree of views inside a window. Views are zRecord children of one another and take pins,
 * border and frame from record attributes. Attaching works out size limits from the leaves up;
 * SetFrame clamps a frame to them, stores it and calls Layout, which fits the children with
 * PinView and calls their SetFrame in turn. Requests a plain view can't answer, such as locks and
 * clipping, climb through Parent until an override handles them. Edges are inclusive, so a width
 * is right - left + 1, and child frames use the parent's coordinates.
 */
#include "eView.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "clTovar.h"
#include "eRuk.h"
#include "zOS.h"

namespace {

constexpr int32_t kViewUnlimited = eView::kUnlimited;

// Edge sums are done in 64 bits and cut back here, so a frame near the int32 ends sticks at the
// limit instead of wrapping round.
int32_t clamp_to_int32(int64_t value)
{
	return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Keeping the left edge: the width down to the maximum, then up to the
// minimum, so the minimum wins where the two cross.
void clamp_width(zRect& rect, int32_t minWidth, int32_t maxWidth)
{
	// With left 10 and maximum 50, a right edge of 99 becomes 59. Crossed edges count as a
	// negative width, so with minimum 0 the rect becomes empty, its right edge at left - 1.
	const int64_t width = int64_t(rect.right) - rect.left + 1;
	if (width > maxWidth)
		rect.right = clamp_to_int32(int64_t(rect.left) + maxWidth - 1);
	if (int64_t(rect.right) - rect.left + 1 < minWidth)
		rect.right = clamp_to_int32(int64_t(rect.left) + minWidth - 1);
}

void clamp_height(zRect& rect, int32_t minHeight, int32_t maxHeight)
{
	const int64_t height = int64_t(rect.bottom) - rect.top + 1;
	if (height > maxHeight)
		rect.bottom = clamp_to_int32(int64_t(rect.top) + maxHeight - 1);
	if (int64_t(rect.bottom) - rect.top + 1 < minHeight)
		rect.bottom = clamp_to_int32(int64_t(rect.top) + minHeight - 1);
}

// One axis of PinView: low and high edges of the child and the container,
// and whether each is glued, then the centring.
void pin_axis(int32_t& low, int32_t& high, int32_t containerLow, int32_t containerHigh, bool glueLow,
	bool glueHigh)
{
	const int64_t extent = int64_t(high) - low;
	// Glue on both sides takes the container's edges and drops the child's own size; glue on one
	// side keeps that size. A child at 0 to 19 glued high in 0 to 99 goes to 80 to 99. Without
	// glue it stays where it is.
	if (glueLow && glueHigh) {
		low = containerLow;
		high = containerHigh;
	} else if (glueLow) {
		low = containerLow;
		high = clamp_to_int32(int64_t(low) + extent);
	} else if (glueHigh) {
		high = containerHigh;
		low = clamp_to_int32(int64_t(high) - extent);
	}
}

void center_axis(int32_t& low, int32_t& high, int32_t containerLow, int32_t containerHigh)
{
	// The extent is one less than the size, for child and container alike, so the difference is
	// the free room: a child of 20 in 0 to 99 gets (99 - 19) / 2 = 40 and lies at 40 to 59.
	const int64_t extent = int64_t(high) - low;
	low = clamp_to_int32(containerLow + ((int64_t(containerHigh) - containerLow) - extent) / 2);
	high = clamp_to_int32(int64_t(low) + extent);
}

}  // namespace

const zRect eView::kOSWindowBorder(20, 12, 20, 20);

eView::eView(ePurse& purse) : fPurse(purse)
{
	init_from_attributes();
}

eView::eView(ePurse& purse, const zRecord& description) : fPurse(purse)
{
	Copy(description, false, true);
	init_from_attributes();
}

eView::~eView() = default;

void* eView::operator new(std::size_t size)
{
	return ::operator new(size);
}

void eView::operator delete(void* memory)
{
	::operator delete(memory);
}

void eView::operator delete(eView* view, std::destroying_delete_t)
{
	// The address of the whole object has to be found first: dynamic_cast needs a living object,
	// and view may point into the middle of a larger one. The destructor is called by hand because
	// a destroying delete leaves that to this function.
	void* whole = dynamic_cast<void*>(view);
	view->~eView();
	::operator delete(whole);
}

void eView::init_from_attributes()
{
	// The limits stay open until compute_min_max runs at attaching, so a frame set before that is
	// not held to the children's needs.
	fMinMax = zRect(0, 0, kViewUnlimited, kViewUnlimited);
	fPinFlags = ParsePinFlags(AsCString(kRukPin, nullptr));
	fFrame = AsRect(kRukFrame, zRect(0, 0, 0, 0));
	fBorder = ExistsID(kRukOsWindowBorder) ? kOSWindowBorder : AsRect(kRukBorder, zRect(0, 0, 0, 0));
}

uint32_t eView::ParsePinFlags(const char* text)
{
	if (text == nullptr)
		text = "ltrb";
	uint32_t flags = 0;
	for (const char* c = text; *c != 0; c++) {
		switch (*c) {
		case 'l': flags |= kPinLeft; break;
		case 't': flags |= kPinTop; break;
		case 'r': flags |= kPinRight; break;
		case 'b': flags |= kPinBottom; break;
		case 'h': flags |= kPinCenterH; break;
		case 'v': flags |= kPinCenterV; break;
		default: break;
		}
	}
	// An axis no letter speaks for is glued on both sides, so that the child fills it: "t" gives
	// top, left and right, and "h" gives centred across, top and bottom. Unknown letters are
	// skipped.
	if ((flags & (kPinLeft | kPinRight | kPinCenterH)) == 0)
		flags |= kPinLeft | kPinRight;
	if ((flags & (kPinTop | kPinBottom | kPinCenterV)) == 0)
		flags |= kPinTop | kPinBottom;
	return flags;
}

int32_t eView::AddSizes(int32_t a, int32_t b)
{
	// The upper end saturates: kUnlimited + 10 stays kUnlimited, so adding a border to an
	// unlimited size can't wrap to a negative one.
	return int32_t(std::min<int64_t>(int64_t(a) + b, kViewUnlimited));
}

const char* eView::TypeName()
{
	return "eView";
}

const char* eView::Name() const
{
	return AsCString(kRukName, "");
}

void eView::SetName(const char* name)
{
	SetCString(kRukName, name);
}

int32_t eView::QueryInterface(const char*, void** out)
{
	if (out != nullptr)
		*out = nullptr;
	return -1;
}

int32_t eView::DataToWidget(const zRecord&)
{
	return -1;
}

int32_t eView::WidgetToData(zRecord&)
{
	return -1;
}

eView* eView::Parent() const
{
	return dynamic_cast<eView*>(zRecord::Parent());
}

eView* eView::ChildView(int32_t index) const
{
	return index >= 0 ? dynamic_cast<eView*>(Child(uint32_t(index))) : nullptr;
}

eView* eView::Root()
{
	eView* view = this;
	while (eView* parent = view->Parent())
		view = parent;
	return view;
}

void eView::SetPinFlags(uint32_t flags)
{
	static const struct {
		uint32_t bit;
		char letter;
	} kLetters[] = {{kPinLeft, 'l'}, {kPinTop, 't'}, {kPinRight, 'r'}, {kPinBottom, 'b'},
		{kPinCenterH, 'h'}, {kPinCenterV, 'v'}};
	char text[8] = {};
	int length = 0;
	for (const auto& entry : kLetters)
		if (flags & entry.bit)
			text[length++] = entry.letter;
	SetCString(kRukPin, text);
}

void eView::SetMinimumBorder(const zRect& border)
{
	fBorder.left = std::max(fBorder.left, border.left);
	fBorder.top = std::max(fBorder.top, border.top);
	fBorder.right = std::max(fBorder.right, border.right);
	fBorder.bottom = std::max(fBorder.bottom, border.bottom);
}

const char* eView::GetImageForOS(const char* defaultName) const
{
	char family[32] = {};
	zOS::GetFamilyName(family);
	const zString own = zString("image_") + zString(family);
	if (const char* image = AsCString(own.String(), nullptr); image != nullptr)
		return image;
	return AsCString("image", defaultName);
}

uint32_t eView::DirectionAsEnum(uint32_t defaultDirection) const
{
	const char* text = AsCString(kRukDirection, nullptr);
	if (text == nullptr)
		return defaultDirection;
	if (text[0] == 'v' || text[0] == 'V')
		return kVertical;
	if (text[0] == 'h' || text[0] == 'H')
		return kHorizontal;
	return defaultDirection;
}

int32_t eView::GetWidgetSize()
{
	const zVarID sizeID = zStringID::ID("size");
	eView* view = this;
	// The size is inherited: the nearest view that has the attribute decides, and if none has, the
	// walk ends at the topmost view, where the default of 3 applies.
	while (!view->ExistsID(sizeID) && view->Parent() != nullptr)
		view = view->Parent();
	if (view->VariableTypeByID(sizeID) == zVariable::kTypeText) {
		const char* text = view->AsCString(sizeID, "");
		return std::strcmp(text, "small") == 0 ? 2 : std::strcmp(text, "tiny") == 0 ? 1 : 3;
	}
	const int32_t number = view->AsInt32(sizeID, 3);
	return number == 1 || number == 2 ? number : 3;
}

const char* eView::FindFontID()
{
	if (const char* font = AsCString(kTovarFontID, nullptr); font != nullptr)
		return font;
	eView* parent = Parent();
	return parent != nullptr ? parent->FindFontID() : nullptr;
}

int32_t eView::AddChildView(eView* child)
{
	if (child == nullptr)
		return -1;
	AddChild(child);
	eOSData data;
	GetOSData_Root(&data);
	// In a live window the child has to catch up at once, limits first, since the layout from the
	// root reads them through PinView. Outside a window this waits for AttachToWindow.
	if (data.IsInWindow()) {
		child->AttachToWindow();
		child->SetVisibility(true);
		eView* root = Root();
		root->Layout(root->Frame());
	}
	return 0;
}

eView* eView::ChildByName(const char* name, bool deep)
{
	if (name == nullptr)
		return nullptr;
	// Searches depth first: a child is tested before its own children, and its subtree before its
	// next sibling, so the first of several equal names wins. This view itself is not tested.
	for (zRecord* record : Children()) {
		eView* child = dynamic_cast<eView*>(record);
		if (child == nullptr)
			continue;
		if (std::strcmp(child->Name(), name) == 0)
			return child;
		if (deep)
			if (eView* found = child->ChildByName(name, true); found != nullptr)
				return found;
	}
	return nullptr;
}

eView* eView::ChildByPoint(const zPoint& point, bool deep)
{
	for (zRecord* record : Children()) {
		eView* child = dynamic_cast<eView*>(record);
		// The point goes down unchanged because child frames are not relative to the parent. A
		// hidden child hides its whole subtree from the search, and where siblings overlap the
		// first in child order is taken.
		if (child == nullptr || !child->Frame().Contains(point) || !child->IsVisible(false))
			continue;
		if (deep)
			if (eView* deeper = child->ChildByPoint(point, true); deeper != nullptr)
				return deeper;
		return child;
	}
	return nullptr;
}

void eView::AttachToWindow()
{
	// Children go first, because compute_min_max reads the limits they have just worked out.
	for (zRecord* record : Children())
		if (eView* child = dynamic_cast<eView*>(record))
			child->AttachToWindow();
	compute_min_max();
}

void eView::DetachFromWindow()
{
	for (zRecord* record : Children())
		if (eView* child = dynamic_cast<eView*>(record))
			child->DetachFromWindow();
}

void eView::SwitchLanguage(const char* language)
{
	for (zRecord* record : Children())
		if (eView* child = dynamic_cast<eView*>(record))
			child->SwitchLanguage(language);
}

int32_t eView::ObjectInfoByPoint(const zPoint&, int32_t&)
{
	return -1;
}

int32_t eView::Drag_InsertInfoByPoint(const zPoint&, int32_t&)
{
	return -1;
}

int32_t eView::TakeFocus(int32_t)
{
	return 0;
}

void eView::RequestResizeHierarchyBy(int32_t, int32_t)
{
}

int32_t eView::GetOSData_Root(eOSData* data)
{
	eView* parent = Parent();
	return parent != nullptr ? parent->GetOSData_Root(data) : 0;
}

int32_t eView::GetOSData_Parent(eOSData* data)
{
	eView* parent = Parent();
	return parent != nullptr ? parent->GetOSData_Parent(data) : -1;
}

void eView::ClipToVisible(zRect& rect)
{
	if (eView* parent = Parent())
		parent->ClipToVisible(rect);
}

void eView::GUI_LockWrite()
{
	if (eView* parent = Parent())
		parent->GUI_LockWrite();
}

void eView::GUI_UnlockWrite()
{
	if (eView* parent = Parent())
		parent->GUI_UnlockWrite();
}

void eView::GUI_LockRead()
{
	if (eView* parent = Parent())
		parent->GUI_LockRead();
}

void eView::GUI_UnlockRead()
{
	if (eView* parent = Parent())
		parent->GUI_UnlockRead();
}

void eView::Snapshot(const zRect& rect, const char* fileName, bool isWindow)
{
	if (eView* parent = Parent())
		parent->Snapshot(rect, fileName, isWindow);
}

void eView::SetFrame(const zRect& frame)
{
	zRect clamped = frame;
	pin_minmax(clamped);
	set_frame(clamped);
	Layout(clamped);
}

void eView::set_frame(const zRect& frame)
{
	if (frame == fFrame)
		return;
	fFrame = frame;
	SetRect(kRukFrame, frame);
}

void eView::Layout(const zRect& frame)
{
	zRect inner = frame;
	adjust_for_border(&inner);
	for (zRecord* record : Children()) {
		eView* child = dynamic_cast<eView*>(record);
		if (child == nullptr)
			continue;
		zRect out;
		PinView(child, &out, inner);
		child->SetFrame(out);
	}
}

void eView::MoveTo(int32_t left, int32_t top)
{
	if (left == fFrame.left && top == fFrame.top)
		return;
	const int64_t dx = int64_t(left) - fFrame.left;
	const int64_t dy = int64_t(top) - fFrame.top;
	SetFrame(zRect(left, top, clamp_to_int32(fFrame.right + dx), clamp_to_int32(fFrame.bottom + dy)));
}

void eView::ResizeTo(int32_t width, int32_t height)
{
	if (width == Width() && height == Height())
		return;
	SetFrame(zRect(fFrame.left, fFrame.top, clamp_to_int32(int64_t(fFrame.left) + width - 1),
		clamp_to_int32(int64_t(fFrame.top) + height - 1)));
}

void eView::ForceReLayout(int32_t dx, int32_t dy)
{
	eView* root = Root();
	// With a size change the root is asked first and the ancestors' limits follow; without one the
	// limits must be fresh before the layout that reads them.
	if (dx != 0 || dy != 0) {
		root->RequestResizeHierarchyBy(dx, dy);
		RecomputeMinMax();
		return;
	}
	RecomputeMinMax();
	root->Layout(root->Frame());
}

void eView::RecomputeMinMax()
{
	// Nearest ancestor first, since each reads the limits of its children. This view's own limits
	// are not recomputed.
	for (eView* view = Parent(); view != nullptr; view = view->Parent())
		view->compute_min_max();
}

void eView::PinView(eView* child, zRect* out, const zRect& container)
{
	if (child == nullptr || out == nullptr)
		return;
	*out = child->Frame();
	const float ratio = child->AsFloat(kRukProportional, 0.0f);
	// The ratio is width over height. The child takes the container's height if the width then
	// fits, else the full width: in 100 by 50, a ratio of 1 gives 50 by 50 and a ratio of 3 gives
	// 100 by 33. The clamps keep the double within range before it becomes an integer.
	if (ratio > 0.0f && std::isfinite(ratio)) {
		const int64_t containerHeight = int64_t(container.bottom) - container.top + 1;
		const int64_t containerWidth = int64_t(container.right) - container.left + 1;
		const int64_t byHeight = int64_t(std::clamp<double>(double(containerHeight) * ratio, 0, kViewUnlimited));
		int64_t width = byHeight;
		int64_t height = containerHeight;
		if (containerWidth - 1 <= byHeight) {
			width = containerWidth;
			height = int64_t(std::clamp<double>(double(containerWidth) / ratio, 0, kViewUnlimited));
		}
		out->right = clamp_to_int32(int64_t(out->left) + width - 1);
		out->bottom = clamp_to_int32(int64_t(out->top) + height - 1);
	}
	const zRect& limits = child->MinMax();
	// The size must be within the limits before the pinning, since clamp_width keeps the left
	// edge. A child of 200 with a maximum of 50, glued right in 0 to 99, is cut first and lands at
	// 50 to 99; cut afterwards it would land at -100 to -51.
	child->pin_minmax(*out);
	const uint32_t pins = child->PinFlags();
	pin_axis(out->left, out->right, container.left, container.right, pins & kPinLeft, pins & kPinRight);
	// Glue on both sides may have stretched the child past its limits. Centring comes after this
	// so that it uses the final width.
	clamp_width(*out, limits.left, limits.right);
	if (pins & kPinCenterH)
		center_axis(out->left, out->right, container.left, container.right);
	pin_axis(out->top, out->bottom, container.top, container.bottom, pins & kPinTop, pins & kPinBottom);
	clamp_height(*out, limits.top, limits.bottom);
	if (pins & kPinCenterV)
		center_axis(out->top, out->bottom, container.top, container.bottom);
}

void eView::pin_minmax(zRect& rect) const
{
	clamp_width(rect, fMinMax.left, fMinMax.right);
	clamp_height(rect, fMinMax.top, fMinMax.bottom);
}

void eView::adjust_for_border(zRect* rect) const
{
	rect->left = clamp_to_int32(int64_t(rect->left) + fBorder.left);
	rect->top = clamp_to_int32(int64_t(rect->top) + fBorder.top);
	rect->right = clamp_to_int32(int64_t(rect->right) - fBorder.right);
	rect->bottom = clamp_to_int32(int64_t(rect->bottom) - fBorder.bottom);
}
