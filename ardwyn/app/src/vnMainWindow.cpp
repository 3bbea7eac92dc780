/*
 * Builds the capture window and keeps its controls and the model's focus in step in both
 * directions. The user's choice reaches a slot, which writes the display, preset or window to the
 * model; GuiFillFromFocusManager() goes the other way, refilling the popups and showing the rows
 * that suit the focus. Code elsewhere that changes the focus calls it too. The lists behind the
 * popups live in the model and are looked up by popup index, so a list and its popup must be
 * filled together. Methods that hold the model's lock call others that take it again.
 */
#include "vnMainWindow.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

#include <cstring>

#include "vnFocusManager.h"
#include "vnPresenterModel.h"
#include "zRecord.h"

namespace {

QString main_window_localized(const char* text)
{
	return QCoreApplication::translate("loxeran", text);
}

int32_t child_count(const zRecord& record)
{
	return record.ChildCount();
}

// The child at a popup's index, null when the index names none.
const zRecord* child_at(const zRecord& record, int index)
{
	// A combo box without a selection reports -1, which the cast below would turn into a huge
	// index.
	if (index < 0 || index >= child_count(record))
		return nullptr;
	return record.Child(uint32_t(index));
}

// Must not exceed kRowHeight, since the row spacing is the difference between the two.
constexpr int kWidgetHeight = 22;
constexpr int kWindowWidth = 440;

}  // namespace

vnMainWindow::vnMainWindow(vnPresenterModel& model) : fModel(model)
{
	setWindowTitle("Loxeran");
	build_controls();
}

vnMainWindow::~vnMainWindow() = default;

// Each row is kRowHeight high (widget plus spacing), so a row that comes or
// goes changes the window's height by exactly that much.
void vnMainWindow::build_controls()
{
	auto* grid = new QGridLayout(this);
	// The window sets its own height as rows come and go; a layout constraint would impose a
	// minimum size and work against resize_window().
	grid->setSizeConstraint(QLayout::SetNoConstraint);
	grid->setVerticalSpacing(kRowHeight - kWidgetHeight);
	grid->setContentsMargins(12, 12, 12, 12);

	fDevicePopup = new QComboBox(this);
	fSelectLabel = new QLabel(main_window_localized("Selection:"), this);
	fSelectPopup = new QComboBox(this);
	fWindowLabel = new QLabel(main_window_localized("Window:"), this);
	fWindowPopup = new QComboBox(this);
	fWidthTitle = new QLabel(main_window_localized("Width:"), this);
	fWidthField = new QLineEdit(this);
	fHeightTitle = new QLabel(main_window_localized("Height:"), this);
	fHeightField = new QLineEdit(this);
	fRegionButton = new QPushButton(main_window_localized("Select Region..."), this);
	fMuteButton = new QPushButton("Pause", this);
	fAddressLabel = new QLabel(this);
	for (QWidget* w : std::initializer_list<QWidget*>{ fDevicePopup, fSelectLabel, fSelectPopup, fWindowLabel,
			 fWindowPopup, fWidthTitle, fWidthField, fHeightTitle, fHeightField, fRegionButton, fMuteButton,
			 fAddressLabel })
		w->setFixedHeight(kWidgetHeight);
	// Zero is accepted on purpose of the range: SetFocusRect() replaces it with the display's full
	// width. An empty field is not acceptable input, so it does not trigger editingFinished.
	fWidthField->setValidator(new QIntValidator(0, 1000000, fWidthField));
	fHeightField->setValidator(new QIntValidator(0, 1000000, fHeightField));

	int row = 0;
	grid->addWidget(new QLabel(main_window_localized("Source:"), this), row, 0);
	grid->addWidget(fDevicePopup, row++, 1, 1, 3);
	grid->addWidget(fSelectLabel, row, 0);
	grid->addWidget(fSelectPopup, row++, 1, 1, 3);
	grid->addWidget(fWindowLabel, row, 0);
	grid->addWidget(fWindowPopup, row++, 1, 1, 3);
	grid->addWidget(fWidthTitle, row, 0);
	grid->addWidget(fWidthField, row, 1);
	grid->addWidget(fHeightTitle, row, 2);
	grid->addWidget(fHeightField, row++, 3);
	grid->addWidget(fRegionButton, row++, 1, 1, 3);
	grid->addWidget(fMuteButton, row, 0);
	grid->addWidget(fAddressLabel, row++, 1, 1, 3);
	// By now row is 6, and 24 is the top and bottom margins of 12 each. The height is for all rows
	// being present, which is the state the hide and show methods start from.
	resize(kWindowWidth, 24 + row * kRowHeight);

	// activated is sent for a user's choice but not for setCurrentIndex(), so refilling the popups
	// from the model does not call these slots back.
	connect(fDevicePopup, &QComboBox::activated, this, &vnMainWindow::DeviceChanged);
	connect(fSelectPopup, &QComboBox::activated, this, &vnMainWindow::SelectChanged);
	connect(fWindowPopup, &QComboBox::activated, this, &vnMainWindow::WindowChanged);
	connect(fWidthField, &QLineEdit::editingFinished, this, &vnMainWindow::WidthOrHeightChanged);
	connect(fHeightField, &QLineEdit::editingFinished, this, &vnMainWindow::WidthOrHeightChanged);
	connect(fRegionButton, &QPushButton::clicked, this, &vnMainWindow::SelectRegionPressed);
	connect(fMuteButton, &QPushButton::clicked, this, &vnMainWindow::MuteClicked);
}

void vnMainWindow::FillDevicePopup()
{
	// Displays are added in device order from the top, so a popup index below the separator is
	// also the device index.
	fDevicePopup->clear();
	const zRecord& devices = fModel.Devices();
	for (const zRecord* device : devices.Children())
		fDevicePopup->addItem(QString::fromUtf8(device->AsCString("title", "")));
	zCriticalLocker hold(fModel.Lock());
	if (fModel.Focus().CanFocusOn(vnFocusManager::kModeWindow))
		add_window_item();
}

// The separator and "Window" follow the displays.
void vnMainWindow::add_window_item()
{
	if (has_window_item())
		return;
	fDevicePopup->insertSeparator(fDevicePopup->count());
	fDevicePopup->addItem(main_window_localized("Window"));
}

bool vnMainWindow::has_window_item() const
{
	// With two displays the popup holds 2 items, or 4 once the separator and "Window" are added.
	// The test is then 4 > 3, while 2 > 3 fails.
	return fDevicePopup->count() > fModel.DeviceCount() + 1;
}

void vnMainWindow::SetAddress(const QString& address)
{
	fAddressLabel->setText(main_window_localized("TCP/IP Address: %1").arg(address));
}

void vnMainWindow::DeviceChanged(int index)
{
	zCriticalLocker hold(fModel.Lock());
	vnFocusManager& focus = fModel.Focus();
	// The item past the displays' separator is "Window", there either
	// because windows could be captured at start-up or because a window
	// was chosen elsewhere since.
	if (has_window_item() && index == fDevicePopup->count() - 1) {
		fModel.Snapshot().SetCurrentDeviceByIndex(-1);
		focus.SetFocus(vnFocusManager::kModeWindow);
		update_application_popup();
	} else {
		focus.SetFocus(vnFocusManager::kModeRect);
		fModel.Snapshot().SetCurrentDeviceByIndex(index);
		// Loads the presets of the new display and applies the one the popup lands on, which is
		// the first.
		UpdateSelectionPopup();
	}
	// The window branch above sets the focus without touching the rows or labels, so they are
	// brought up to date here.
	GuiFillFromFocusManager();
}

void vnMainWindow::SelectChanged(int)
{
	// The same popup lists applications while a window is the focus and presets otherwise, so the
	// focus mode decides what the new choice means.
	if (fModel.Focus().Focused() == vnFocusManager::kModeWindow)
		update_window_popup();
	else
		focus_using_select_popup();
}

void vnMainWindow::WindowChanged(int)
{
	update_focus_from_popups();
}

void vnMainWindow::WidthOrHeightChanged()
{
	const int32_t w = fWidthField->text().toInt();
	const int32_t h = fHeightField->text().toInt();
	// Right and bottom are inclusive: 640 by 480 becomes (0, 0, 639, 479).
	zRect r(0, 0, w - 1, h - 1);
	SetFocusRect(r);
	// SetFocusRect() corrects the rectangle it is given, so the fields now show the size in use
	// and not the one typed.
	show_size(r);
}

void vnMainWindow::MuteClicked()
{
	vnConfigurableSnapshot& snapshot = fModel.Snapshot();
	snapshot.Mute(!snapshot.IsMuted());
	// The button names what the next click does, not the present state.
	fMuteButton->setText(snapshot.IsMuted() ? "Resume" : "Pause");
}

void vnMainWindow::SelectRegionPressed()
{
	// Created on first use and then kept for later selections.
	if (fRegionSelector == nullptr) {
		fRegionSelector = std::make_unique<vnRegionSelector>();
		fRegionSelector->SetDelegate(this);
	}
	QScreen* screen = fModel.CurrentScreen();
	if (screen == nullptr)
		return;
	const zRect r = CurrentScreenRegionRect();
	const QRect frame = screen->geometry();
	// The overlay measures from its display's bottom-left corner, y upwards;
	// the region is global, y downwards.
	const double width = double(vnWidth64(r));
	const double height = double(vnHeight64(r));
	const double x = double(r.left) - frame.x();
	// The y axis is turned over. On a display 1080 high with its top at 0, a region 600 high with
	// its top at 100 gets y = 1080 - 600 - 100 = 380.
	const double y = double(frame.height()) - height - (double(r.top) - frame.y());
	fRegionSelector->SetScreen(screen);
	fRegionSelector->SetSelection(QRectF(x, y, width, height));
	// Returns while the overlay is still open; the result comes later through
	// RegionSelectionComplete().
	fRegionSelector->Show();
}

// Stores the rectangle in the preset chosen in the popup and makes that preset the focus. The
// caller's rectangle is corrected in place; without a display or a chosen preset it is left alone
// and nothing is stored.
void vnMainWindow::SetFocusRect(zRect& r)
{
	zCriticalLocker hold(fModel.Lock());
	vnSnapshot* display = fModel.CurrentDisplay();
	const zRecord* chosen = child_at(fModel.RectPopupData(), fSelectPopup->currentIndex());
	if (display == nullptr || chosen == nullptr)
		return;
	const zRect m = display->MaximumRect();
	const int64_t maxWidth = vnWidth64(m);
	const int64_t maxHeight = vnHeight64(m);
	// A width of 1 or less, or one beyond the display, becomes the display's full width with the
	// left edge kept. On a display 1920 wide, an entry of 0 gives right = 0 + 1920 - 1 = 1919. The
	// height is treated the same way on its own.
	if (vnWidth64(r) <= 1 || vnWidth64(r) > maxWidth)
		r.right = int32_t(int64_t(r.left) + maxWidth - 1);
	if (vnHeight64(r) <= 1 || vnHeight64(r) > maxHeight)
		r.bottom = int32_t(int64_t(r.top) + maxHeight - 1);

	vnFocusPreset preset = vnFocusPreset::FromRecord(*chosen);
	preset.SetRect(r);
	zRecord* stored = fModel.RectPopupData().Child(uint32_t(fSelectPopup->currentIndex()));
	// Written back to the popup's own list as well, because focus_using_select_popup() applies the
	// preset from there and would otherwise bring back the old size.
	preset.ToRecord(*stored);

	vnFocusRect* focusRect = fModel.Focus().FocusRect();
	focusRect->SetMaximumRect(display->MaximumRect());
	focusRect->ChangePreset(preset);
	focusRect->SetCurrent(preset);
	fModel.Focus().SetFocus(vnFocusManager::kModeRect);
}

zRect vnMainWindow::CurrentScreenRegionRect()
{
	zCriticalLocker hold(fModel.Lock());
	vnSnapshot* display = fModel.CurrentDisplay();
	if (display == nullptr)
		return zRect(0, 0, 1024, 1024);
	const zRect m = display->MaximumRect();
	const vnFocusPreset& current = fModel.Focus().FocusRect()->Current();
	const zRect& r = current.rect;
	// A region kept from another display would put the selection off this
	// one; it is offered the default rectangle instead.
	const bool onDisplay = r.left >= m.left && r.top >= m.top && r.right <= m.right && r.bottom <= m.bottom;
	// The default of 800 by 600, centred, is offered when there is no rectangle, when a side is 10
	// or less, or when the region is the whole display or reaches outside it.
	if (!current.hasRect || vnWidth64(r) <= 10 || vnHeight64(r) <= 10 || r == m || !onDisplay) {
		zRect centred(800, 600);
		centred.CenterInParent(m);
		return centred;
	}
	return r;
}

void vnMainWindow::RegionSelectionComplete(vnRegionSelector*, const QRectF& selection)
{
	zRect m;
	{
		// Held just long enough to copy the display's rectangle; SetFocusRect() takes the lock for
		// itself.
		zCriticalLocker hold(fModel.Lock());
		vnSnapshot* display = fModel.CurrentDisplay();
		if (display == nullptr)
			return;
		m = display->MaximumRect();
	}
	const int64_t x = int64_t(selection.x());
	const int64_t y = int64_t(selection.y());
	const int64_t w = int64_t(selection.width());
	const int64_t h = int64_t(selection.height());
	// A cancelled selection arrives as an empty rectangle, so the focus is left as it was. Sizes
	// below one pixel are cut to 0 above and end here too.
	if (w == 0 || h == 0)
		return;
	// Back to global coordinates, y downwards; an odd width grows by one
	// pixel so that the width is even.
	const int64_t displayHeight = vnHeight64(m);
	// The reverse of the step in SelectRegionPressed(): y = 380 and a height of 600 on a display
	// 1080 high with its top at 0 give 1080 - 600 - 380 = 100.
	const int64_t top = m.top + displayHeight - h - y;
	const int64_t left = m.left + x;
	// A width of 801 gives right = left + 801, which is 802 pixels counted inclusively; 800 stays
	// 800.
	zRect r(int32_t(left), int32_t(top), int32_t(left + w - 1 + (w % 2)), int32_t(top + h - 1));
	SetFocusRect(r);
}

void vnMainWindow::UpdateSelectionPopup()
{
	zCriticalLocker hold(fModel.Lock());
	fModel.Focus().FocusRect()->Presets(fModel.RectPopupData());
	fill_popup(fSelectPopup, fModel.RectPopupData());
	focus_using_select_popup();
}

void vnMainWindow::focus_using_select_popup()
{
	zCriticalLocker hold(fModel.Lock());
	vnSnapshot* display = fModel.CurrentDisplay();
	const zRecord* preset = child_at(fModel.RectPopupData(), fSelectPopup->currentIndex());
	if (display == nullptr || preset == nullptr)
		return;
	vnFocusRect* focusRect = fModel.Focus().FocusRect();
	// The limits of the current display are set before the preset, so the preset is not taken up
	// against those of an earlier display.
	focusRect->SetMaximumRect(display->MaximumRect());
	focusRect->SetCurrent(*preset);
	fModel.Focus().SetFocus(vnFocusManager::kModeRect);
	GuiFillFromFocusManager();
}

void vnMainWindow::update_application_popup()
{
	zCriticalLocker hold(fModel.Lock());
	fModel.Focus().FocusWindow()->Applications(fModel.AppPopupData());
	fill_popup(fSelectPopup, fModel.AppPopupData());
	// Filling the popup has selected its first application, so the window list must follow it.
	update_window_popup();
}

void vnMainWindow::update_window_popup()
{
	zCriticalLocker hold(fModel.Lock());
	const zRecord* application = child_at(fModel.AppPopupData(), fSelectPopup->currentIndex());
	if (application == nullptr)
		return;
	fModel.Focus().FocusWindow()->WindowsForApplication(*application, fModel.WinPopupData());
	fill_popup(fWindowPopup, fModel.WinPopupData());
	update_focus_from_popups();
}

void vnMainWindow::update_focus_from_popups()
{
	zCriticalLocker hold(fModel.Lock());
	const zRecord* application = child_at(fModel.AppPopupData(), fSelectPopup->currentIndex());
	const zRecord* window = child_at(fModel.WinPopupData(), fWindowPopup->currentIndex());
	// Either popup may be empty, for instance when an application has no windows; the previous
	// focus is then kept.
	if (application == nullptr || window == nullptr)
		return;
	fModel.Focus().FocusWindow()->FocusOnWindow(*application, *window);
	fModel.Focus().SetFocus(vnFocusManager::kModeWindow);
}

void vnMainWindow::GuiFillFromFocusManager()
{
	zCriticalLocker hold(fModel.Lock());
	vnFocusManager& focus = fModel.Focus();
	vnSnapshot* display = fModel.CurrentDisplay();
	if (focus.Focused() == vnFocusManager::kModeRect) {
		const vnFocusPreset current = focus.FocusRect()->Current();
		const int32_t index = fModel.Snapshot().CurrentDeviceIndex();
		// Without a valid current device the source popup keeps its selection.
		if (index >= 0 && index < fModel.DeviceCount())
			fDevicePopup->setCurrentIndex(index);
		focus.FocusRect()->Presets(fModel.RectPopupData());
		fill_popup(fSelectPopup, fModel.RectPopupData());
		// Refilling has moved the popup to its first item, so the preset in force is selected
		// again by its title.
		select_titled(fSelectPopup, current.title);
		zRect shown = current.hasRect ? current.rect : zRect(0, 0, -1, -1);
		if (display != nullptr && (vnWidth64(shown) <= 1 || vnHeight64(shown) <= 1))
			shown = display->MaximumRect();
		show_size(shown);
		fSelectLabel->setText(main_window_localized("Selection:"));
	} else if (focus.Focused() == vnFocusManager::kModeWindow) {
		zRecord application;
		zRecord window;
		focus.FocusWindow()->GetFocus(application, window);
		focus.FocusWindow()->Applications(fModel.AppPopupData());
		focus.FocusWindow()->WindowsForApplication(application, fModel.WinPopupData());
		// A source chosen elsewhere (the remote menus) need not be one these
		// lists hold: it joins them, so the popups show what is captured.
		add_unless_listed(fModel.AppPopupData(), application);
		add_unless_listed(fModel.WinPopupData(), window);
		// Without a window manager at start-up the source popup has no
		// "Window" item yet.
		add_window_item();
		// The separator sits at DeviceCount(), so "Window" is one further: index 3 with two
		// displays.
		fDevicePopup->setCurrentIndex(fModel.DeviceCount() + 1);
		fill_popup(fSelectPopup, fModel.AppPopupData());
		fill_popup(fWindowPopup, fModel.WinPopupData());
		select_titled(fSelectPopup, application.AsCString("title", ""));
		select_titled(fWindowPopup, window.AsCString("title", ""));
		fSelectLabel->setText(main_window_localized("Application:"));
	}
	gui_hide_show_from_focus_manager();
}

// Leaves at most one of the three optional rows visible: the window popup, the size fields or the
// region button. In each case the unwanted rows are hidden before the wanted one is shown.
void vnMainWindow::gui_hide_show_from_focus_manager()
{
	vnFocusManager& focus = fModel.Focus();
	const vnFocusPreset& current = focus.FocusRect()->Current();
	if (focus.Focused() != vnFocusManager::kModeRect) {
		set_width_height_hidden(true);
		set_region_button_hidden(true);
		set_window_popup_hidden(false);
	} else if (current.IsCustomCentered()) {
		set_window_popup_hidden(true);
		set_region_button_hidden(true);
		set_width_height_hidden(false);
	} else if (current.IsRegionSelection()) {
		set_window_popup_hidden(true);
		set_width_height_hidden(true);
		set_region_button_hidden(false);
	} else {
		set_window_popup_hidden(true);
		set_width_height_hidden(true);
		set_region_button_hidden(true);
	}
}

void vnMainWindow::set_width_height_hidden(bool hidden)
{
	// Needed for the height to stay right: a repeated call would otherwise resize the window
	// although no row had changed. isHidden() gives the row's own state even while the whole
	// window is not on screen.
	if (fWidthTitle->isHidden() == hidden)
		return;
	for (QWidget* w : { static_cast<QWidget*>(fWidthTitle), static_cast<QWidget*>(fWidthField),
			 static_cast<QWidget*>(fHeightTitle), static_cast<QWidget*>(fHeightField) })
		w->setHidden(hidden);
	resize_window(hidden);
}

void vnMainWindow::set_region_button_hidden(bool hidden)
{
	if (fRegionButton->isHidden() == hidden)
		return;
	fRegionButton->setHidden(hidden);
	resize_window(hidden);
}

void vnMainWindow::set_window_popup_hidden(bool hidden)
{
	if (fWindowPopup->isHidden() == hidden)
		return;
	fWindowPopup->setHidden(hidden);
	// The label follows the popup, whose state alone is tested above.
	fWindowLabel->setHidden(hidden);
	resize_window(hidden);
}

// The top edge stays where it is; the bottom edge moves by one row.
void vnMainWindow::resize_window(bool hidden)
{
	resize(width(), height() + (hidden ? -kRowHeight : kRowHeight));
}

void vnMainWindow::show_size(const zRect& rect)
{
	fWidthField->setText(QString::number(vnWidth64(rect)));
	fHeightField->setText(QString::number(vnHeight64(rect)));
}

// Callers use the popup's index as the index of a child in the record. The two agree as long as
// each child has a title, since untitled ones are skipped.
void vnMainWindow::fill_popup(QComboBox* popup, const zRecord& record)
{
	popup->clear();
	for (const zRecord* child : record.Children()) {
		if (child->ExistsName("title"))
			popup->addItem(QString::fromUtf8(child->AsCString("title", "")));
	}
}

void vnMainWindow::add_unless_listed(zRecord& list, const zRecord& entry)
{
	const char* title = entry.AsCString("title", "");
	// An entry without a title could not be selected by title afterwards, so it is not added.
	if (title[0] == '\0')
		return;
	for (const zRecord* child : list.Children()) {
		if (std::strcmp(child->AsCString("title", ""), title) == 0)
			return;
	}
	auto* copy = new zRecord();
	copy->Copy(entry, false, false);
	list.AddChild(copy);
}

void vnMainWindow::select_titled(QComboBox* popup, const char* title)
{
	// An empty title clears the selection, and so does one the popup does not hold, as findText()
	// then returns -1. Among equal titles the first is selected.
	popup->setCurrentIndex(title != nullptr && title[0] != '\0' ? popup->findText(QString::fromUtf8(title)) : -1);
}
