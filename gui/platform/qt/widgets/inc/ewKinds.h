#pragma once
#include <QString>

#include "ewControl.h"

class QLineEdit;

// The view kinds of the widget plug-in. Each is made by its Make, the
// factory the description reader calls for its tag.

// "eStaticText": a label showing the localised title, with
// "justification" (left, center, right) and the text in `color` when the
// view has one. With "max_width" the text wraps at that width and the
// label measures the lines it takes; with "icon" the label shows that
// icon's picture at its own size instead of the title.
class ewStaticText : public ewControl {
public:
	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;
	void calculate_os_widget_min_max(zRect* widget) override;
};

// "eButton": a push button. Each click adds one to 'clks' and sends the
// view's command; "default_button" makes it the window's default; "icon"
// names an icon group whose pictures (normal, over, down, disabled, on,
// off) make the button's icon.
class ewButton : public ewControl {
public:
	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;
};

// "eCheckBox" and "eRadioButton": 'valu' as a bool. A click on a radio
// button turns it on and every other view of its "radio_group" off. A
// click then adds one to 'clks' (always notified) and sends the view's
// command.
class ewCheckBox : public ewControl {
public:
	ewCheckBox(ePurse& purse, const zRecord& description, bool radio);
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;

private:
	void clicked(bool checked);
	void report_click();
	bool fRadio;
};

// "eTabCheckBox": a layer tab, a check box joined to a tab item. The box
// is 'valu' as a bool and sends the view's command when clicked; the item
// shows the localised title, looks pressed while 'sele' is not 0, and a
// click on it adds one to 'pclk' (always notified), the part click the
// window selects the tab by.
class ewTabCheckBox : public ewControl {
public:
	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;
};

// "eLayerButton": a layer of the main window's shot grid, an icon part
// joined to a label. The icon part shows 'valu' (the layer is visible),
// the label the localised title, pressed while 'sele' is not 0. A click
// sets 'pclk' (always notified) to the code 'icon' on the icon part and
// 'labl' on the label; neither part changes its look by itself: the
// window decides what the layer shows and whether it is selected.
class ewLayerButton : public ewControl {
public:
	static constexpr uint32_t kIconPart = 'icon';
	static constexpr uint32_t kLabelPart = 'labl';
	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;
};

// "eSlider": 'valu' a double between "range_min" and "range_max"
// (defaults 0 and 1), in "range_ticks" - 1 steps when there are two ticks
// or more, else in fine steps; "vertical" stands it upright, its lowest
// value at the bottom. A drag writes 'trkB' once at its start
// (one undo mark), 'trkP' and 'valu' as it moves and 'trkE' at its end,
// each with 'mods'.
class ewSlider : public ewControl {
public:
	static constexpr int32_t kFineSteps = 1000;
	using ewControl::ewControl;
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;

private:
	int32_t steps() const;
	int position_of(double value) const;
	double value_of(int position) const;
	void track(zVarID id);
	void moved(int position);
};

// "eTextField" (and "eSearchField", the same with a clear button): 'text'
// written as the user types, never longer than "text_limit" characters
// (0: no limit), whatever is typed, pasted or set; "numeric" accepts
// numbers only; "password" hides the text.
class ewTextField : public ewControl {
public:
	ewTextField(ePurse& purse, const zRecord& description, bool search);
	QWidget* Qt_CreateWidget(QWidget* parent) override;
	static eView* Make(ePurse& purse, const char* kind, const zRecord& description);
	// The text cut to the limit in characters (0: no limit).
	static QString Limit(const QString& text, int32_t limit);

protected:
	void Sync(zVarID id) override;
	void SyncAll() override;

private:
	void edited(const QString& text);
	bool fSearch;
	bool fTrimming = false;
};
