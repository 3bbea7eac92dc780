/*
 * Builds rows of labelled controls from a widget description and tears them down again.
 * BuildParamViews turns position, slider and popup widgets into views, sets each beside a label in
 * a row, and watches the sliders and popups. A change comes back through param_view_changed to
 * ParamChanged, which calls ScreenToData. Building fills the list of handler names and
 * RemoveParamViews works from it, so removal has to come before the next build.
 */
#include "qoParamGlass.h"

#include <cmath>

#include "clTovar.h"
#include "ePatois.h"
#include "ePhoenix.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "zGUIAccessor.h"
#include "zObserverRouter.h"
#include "zQuonStrings.h"
#include "zRecord.h"

namespace {

constexpr int32_t kLabelWidth = 80;
constexpr int32_t kPopupMinWidth = 80;
constexpr int32_t kRowGap = 8;
const zColor kTitleGrey(128, 128, 128, 255);

// An in-memory view description of the kind, with its name when given.
zRecord description_of(const char* kind, const char* name)
{
	zRecord record;
	record.SetCString(kVarXMLTag, kind);
	if (name != nullptr)
		record.SetCString(kRukName, name);
	return record;
}

}  // namespace

qoParamGlass::qoParamGlass(ePurse& purse) : eDataGlass(purse) {}

qoParamGlass::~qoParamGlass() = default;

// Ignores its arguments, so the response is the same whichever control changed.
bool qoParamGlass::ParamChanged(uint32_t, zRecord*, zRecord*, zRecord*)
{
	ScreenToData();
	return true;
}

float qoParamGlass::SliderFraction(float min, float max, float value)
{
	// Min 0, max 10 and value 2.5 give 0.25. Equal bounds divide by zero, and the infinity or NaN
	// that results becomes 0. Nothing is clamped: value 15 gives 1.5.
	const float fraction = (value - min) / (max - min);
	return std::isfinite(fraction) ? fraction : 0.0f;
}

void qoParamGlass::BuildParamViews(ePhoenix& phoenix, eView* container, zRecord& description)
{
	if (container == nullptr)
		return;
	// Made before the loop because add_param_handler appends to it without a null check. Assigning
	// here drops an earlier list, and with it the names needed to remove those handlers.
	fHandlerNames = std::make_unique<std::vector<zString>>();
	const zGUIAccessor widgets(&description);
	const int32_t count = widgets.WidgetCount();
	for (int32_t i = 0; i < count; i++) {
		zString name;
		zString title;
		// Stays null for an unknown widget type or when the widget's details cannot be read; such
		// a widget gets no row and the loop goes on.
		eView* control = nullptr;
		uint32_t watched = 0;
		switch (widgets.WidgetType(i)) {
		case kWidgetPosition: {
			zString hint;
			if (widgets.GetPositionInfo(i, &name, &title, &hint, nullptr, nullptr, nullptr, nullptr) == 0)
				control = new_param_text(phoenix, name.String(), ePatois::Default()->Lookup(hint.String()));
			break;
		}
		case kWidgetSlider: {
			float min = 0.0f;
			float max = 0.0f;
			float value = 0.0f;
			// A range that is not a number is not empty: it shows at 0.
			if (widgets.GetSliderInfo(i, &name, &title, &min, &max, &value) == 0 && max - min != 0.0f) {
				control = new_param_slider(phoenix, name.String(), SliderFraction(min, max, value));
				watched = kRukValue;
			}
			break;
		}
		case kWidgetPopup: {
			int32_t selected = 0;
			if (widgets.GetPopupInfo(i, &name, &title, &selected) == 0) {
				control = new_param_popup(phoenix, name.String(), selected);
				watched = kRukSelected;
			}
			break;
		}
		default:
			break;
		}
		// When add_param_row fails it has already deleted the control, so nothing below may touch
		// it.
		if (control == nullptr || !add_param_row(phoenix, container, title.String(), control))
			continue;
		// Position texts leave watched at 0 and get no handler, as only sliders and popups report
		// changes.
		if (watched != 0)
			add_param_handler(name.String(), watched);
		control->ForceReLayout(0, 0);
	}
	// Tests the widgets described, not the rows made: if there are widgets but all were skipped,
	// no title appears.
	if (count == 0)
		AddTitleView(phoenix, *container, "no_properties");
}

void qoParamGlass::RemoveParamViews(eView* container)
{
	// Handlers go before the views they watch, and they go even when there is no container.
	if (fHandlerNames != nullptr) {
		for (const zString& name : *fHandlerNames)
			RemoveViewHandler(name.String());
		fHandlerNames.reset();
	}
	if (container == nullptr)
		return;
	// Takes child 0 each time because removal changes the list; the loop ends only as
	// RemoveChildPtr lowers the count. It empties the container completely, including a title from
	// AddTitleView or anything else placed there.
	while (container->ChildViewCount() > 0) {
		eView* child = container->ChildView(0);
		child->DetachFromWindow();
		container->RemoveChildPtr(child);
		delete child;
	}
}

void qoParamGlass::AddTitleView(ePhoenix& phoenix, eView& container, const char* text)
{
	zRecord record = description_of("eStaticText", nullptr);
	record.SetCString(kTovarFontID, "large");
	record.SetCString(kRukPin, "hv");
	record.SetInt32(kRukWeight, 1);
	record.SetColor(kVarColor, kTitleGrey);
	record.SetCString(kTovarTitle, text != nullptr ? text : "");
	eView* title = new_view(phoenix, record);
	if (title == nullptr)
		return;
	// Attaches the title to the window when the container is in one.
	container.AddChildView(title);
}

// Takes over the control in either case: on success it belongs to the row, on failure it is
// deleted here.
bool qoParamGlass::add_param_row(ePhoenix& phoenix, eView* container, const char* title, eView* control)
{
	zRecord rowRecord = description_of("eFlow", nullptr);
	rowRecord.SetCString(kRukDirection, "h");
	rowRecord.SetInt32(kRukWeight, 0);
	rowRecord.SetInt32(kRukGap, kRowGap);
	zRecord labelRecord = description_of("eStaticText", nullptr);
	labelRecord.SetCString(kVarSize, "small");
	labelRecord.SetCString(kTovarFontID, "small");
	labelRecord.SetCString(kRukPin, "v");
	// The widget plug-in's word for right-aligned text.
	labelRecord.SetCString(kRukJustification, "right");
	labelRecord.SetInt32(kRukWidth, kLabelWidth);
	labelRecord.SetInt32(kRukWeight, 0);
	labelRecord.SetCString(kTovarTitle, title);
	eView* row = new_view(phoenix, rowRecord);
	eView* label = new_view(phoenix, labelRecord);
	// Either view may have failed alone, and deleting a null pointer does nothing, so one branch
	// covers each case.
	if (row == nullptr || label == nullptr) {
		delete row;
		delete label;
		delete control;
		return false;
	}
	row->AddChildView(label);
	row->AddChildView(control);
	// Attaches the row to the window when the container is in one.
	container->AddChildView(row);
	if (row->IsVisible(true))
		row->VisibilityChanged();
	return true;
}

eView* qoParamGlass::new_param_slider(ePhoenix& phoenix, const char* name, float fraction)
{
	zRecord record = description_of("eSlider", name);
	record.SetCString(kVarSize, "small");
	// The plug-in's slider reads 'valu' in units of its range, so the
	// range is the fraction's own.
	record.SetDouble(kRukRangeMin, 0.0);
	record.SetDouble(kRukRangeMax, 1.0);
	record.SetFloat(kRukValue, fraction);
	record.SetCString(kRukPin, "v");
	return new_view(phoenix, record);
}

eView* qoParamGlass::new_param_popup(ePhoenix& phoenix, const char* name, int32_t selected)
{
	zRecord record = description_of("ePopup", name);
	record.SetCString(kVarSize, "small");
	record.SetCString(kRukDirection, "v");
	record.SetCString(kTovarFontID, "small");
	record.SetInt32(kRukMinWidth, kPopupMinWidth);
	record.SetInt32(kRukSelected, selected);
	record.SetCString(kRukPin, "v");
	return new_view(phoenix, record);
}

eView* qoParamGlass::new_param_text(ePhoenix& phoenix, const char* name, const char* text)
{
	zRecord record = description_of("eStaticText", name);
	record.SetCString(kVarSize, "small");
	record.SetCString(kTovarFontID, "small");
	record.SetCString(kTovarTitle, text != nullptr ? text : "");
	record.SetCString(kRukPin, "v");
	return new_view(phoenix, record);
}

// The caller owns the returned view until it adds it to a parent; null means it could not be made.
eView* qoParamGlass::new_view(ePhoenix& phoenix, const zRecord& description)
{
	// Starts null so that the delete below is harmless when the call fails without setting it.
	eView* view = nullptr;
	if (phoenix.NewGUIFromXMLRecord(*Purse(), description, &view) != 0) {
		delete view;
		return nullptr;
	}
	view->SetVisibility(true);
	return view;
}

void qoParamGlass::add_param_handler(const char* name, uint32_t variable)
{
	// The same string, "" for a null name, goes to AddViewHandler and into the list, so that
	// RemoveViewHandler is later called with the name used here.
	const char* viewName = name != nullptr ? name : "";
	AddViewHandler(new zObserverRouterFunctor<qoParamGlass>(this, &qoParamGlass::param_view_changed), viewName,
		variable);
	fHandlerNames->emplace_back(viewName);
}

bool qoParamGlass::param_view_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues)
{
	return ParamChanged(what, message, newValues, oldValues);
}
