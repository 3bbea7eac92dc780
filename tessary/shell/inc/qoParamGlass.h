#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "eDataGlass.h"
#include "zString.h"

class ePhoenix;
class eView;

// The record-bound glass most of the application's window and panel
// controllers descend from: a data glass that can turn a parameter
// description (widget records read through zGUIAccessor: sliders,
// popups, positions) into rows of live controls inside a container view,
// and reports every change of those controls through one hook,
// ParamChanged. A glass that builds no parameter views pays nothing.
//
// Rows are made from in-memory view descriptions of the kinds "eFlow"
// (the row), "eStaticText" (label, position text, grey title), "eSlider"
// and "ePopup". A slider's 'valu' is the fraction of the parameter's
// range (0 at its min, 1 at its max) on a slider of range 0 to 1; a range
// or value that gives no finite fraction shows 0. Readers map a value v
// back to min + (max - min) * v.
//
// Main thread, as every glass. Callers hold the glass's GUI write lock
// around BuildParamViews, RemoveParamViews and AddTitleView.
class qoParamGlass : public eDataGlass {
public:
	explicit qoParamGlass(ePurse& purse);
	~qoParamGlass() override;

	// Appends one row per usable widget of the description to the
	// container and watches each slider ('valu') and popup ('sele'); a
	// description without widgets gets the grey title "no_properties".
	// Widgets of other types, with an empty range (max = min), that cannot
	// be read or whose views cannot be made get no row. Best effort: it
	// reports nothing. RemoveParamViews comes first when rows were built.
	void BuildParamViews(ePhoenix& phoenix, eView* container, zRecord& description);
	// Stops watching the controls of the last build, then detaches and
	// deletes every child of the container, also those others added.
	void RemoveParamViews(eView* container);
	// Appends a grey title with the text (a localisation key or text) to
	// the container.
	void AddTitleView(ePhoenix& phoenix, eView& container, const char* text);

	// A parameter control changed, with the view notification's arguments.
	// The default moves the screen into the data (ScreenToData) and
	// answers true: handled.
	virtual bool ParamChanged(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);

	// The slider value of a parameter: (value - min) / (max - min), 0 when
	// that is not a finite number.
	static float SliderFraction(float min, float max, float value);

private:
	// Takes the control; false (the control deleted) when no row was made.
	bool add_param_row(ePhoenix& phoenix, eView* container, const char* title, eView* control);
	eView* new_param_slider(ePhoenix& phoenix, const char* name, float fraction);
	eView* new_param_popup(ePhoenix& phoenix, const char* name, int32_t selected);
	eView* new_param_text(ePhoenix& phoenix, const char* name, const char* text);
	eView* new_view(ePhoenix& phoenix, const zRecord& description);  // visible; null when not made
	void add_param_handler(const char* name, uint32_t variable);
	bool param_view_changed(uint32_t what, zRecord* message, zRecord* newValues, zRecord* oldValues);

	// The view names of the watched controls; absent until a build and
	// after RemoveParamViews.
	std::unique_ptr<std::vector<zString>> fHandlerNames;
};
