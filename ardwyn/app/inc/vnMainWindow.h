#pragma once
#include <cstdint>
#include <memory>

#include <QRectF>
#include <QWidget>

#include "vnRegionSelector.h"
#include "zRect.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class zRecord;
class vnPresenterModel;

// The presenter's main window: what is captured (a display with a preset
// or custom rectangle, a region drawn on the screen, or one window of an
// application) and the pause button. Every change goes into the model's
// focus and configurable source under its lock; afterwards the controls
// show the focus again. Main thread only.
class vnMainWindow : public QWidget, public vnRegionSelectorDelegate {
	Q_OBJECT
public:
	static constexpr int kRowHeight = 30;  // what the window grows or shrinks by per row

	explicit vnMainWindow(vnPresenterModel& model);
	~vnMainWindow() override;

	// Start-up: one item per display, then, when windows can be captured,
	// a separator and "Window".
	void FillDevicePopup();
	void SetAddress(const QString& address);

	// The controls' actions, also callable directly.
	void DeviceChanged(int index);
	void SelectChanged(int index);
	void WindowChanged(int index);
	void WidthOrHeightChanged();
	void MuteClicked();
	void SelectRegionPressed();

	// Sizes r to the current display (a width or height of 1 or less, or one
	// larger than the display, becomes the display's) and makes it the
	// rectangle of the preset chosen in the select popup, which becomes
	// current. Nothing without a current display or such a preset.
	void SetFocusRect(zRect& r);
	// The region offered to the region selector, in global coordinates.
	zRect CurrentScreenRegionRect();
	// The controls from the focus, with the show/hide rules.
	void GuiFillFromFocusManager();
	void UpdateSelectionPopup();

	// The selector's result, in its view coordinates; becomes a global
	// rectangle on the current display.
	void RegionSelectionComplete(vnRegionSelector* selector, const QRectF& selection) override;
	vnRegionSelector* RegionSelector() const { return fRegionSelector.get(); }  // null before first use

	QComboBox* DevicePopup() const { return fDevicePopup; }
	QComboBox* SelectPopup() const { return fSelectPopup; }
	QComboBox* WindowPopup() const { return fWindowPopup; }
	QLineEdit* WidthField() const { return fWidthField; }
	QLineEdit* HeightField() const { return fHeightField; }
	QPushButton* RegionButton() const { return fRegionButton; }
	QPushButton* MuteButton() const { return fMuteButton; }
	QLabel* SelectLabel() const { return fSelectLabel; }
	QLabel* AddressLabel() const { return fAddressLabel; }

private:
	void build_controls();
	void add_window_item();
	bool has_window_item() const;
	void focus_using_select_popup();
	void update_application_popup();
	void update_window_popup();
	void update_focus_from_popups();
	void gui_hide_show_from_focus_manager();
	void set_width_height_hidden(bool hidden);
	void set_region_button_hidden(bool hidden);
	void set_window_popup_hidden(bool hidden);
	void resize_window(bool hidden);
	void show_size(const zRect& rect);
	static void fill_popup(QComboBox* popup, const zRecord& record);
	static void select_titled(QComboBox* popup, const char* title);
	// Appends a copy of entry (without children) unless a child has its title.
	static void add_unless_listed(zRecord& list, const zRecord& entry);

	vnPresenterModel& fModel;
	QComboBox* fDevicePopup = nullptr;
	QLabel* fSelectLabel = nullptr;
	QComboBox* fSelectPopup = nullptr;
	QLabel* fWindowLabel = nullptr;
	QComboBox* fWindowPopup = nullptr;
	QLabel* fWidthTitle = nullptr;
	QLineEdit* fWidthField = nullptr;
	QLabel* fHeightTitle = nullptr;
	QLineEdit* fHeightField = nullptr;
	QPushButton* fRegionButton = nullptr;
	QPushButton* fMuteButton = nullptr;
	QLabel* fAddressLabel = nullptr;
	std::unique_ptr<vnRegionSelector> fRegionSelector;
};
