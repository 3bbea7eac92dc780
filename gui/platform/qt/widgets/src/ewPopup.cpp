#include "ewPopup.h"

#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QStandardItemModel>
#include <QPushButton>
#include <cstring>
#include <string>
#include <vector>

#include "clTovar.h"
#include "eOSMenu_qt.h"
#include "eRukVocabulary.h"

namespace {

const zRecord* item_at(const zRecord* menu, int32_t index)
{
	if (menu == nullptr || index < 0 || index >= menu->ChildCount())
		return nullptr;
	return menu->Child(uint32_t(index));
}

// One row of a combo box: an item of the menu, or a separator.
struct ComboRow {
	QString title;
	int32_t index;  // in the menu
	bool separator;
	bool enabled;
};

// The rows carry their menu index: separators are rows of the box too.
void fill_combo(QComboBox* combo, const std::vector<ComboRow>& rows, int32_t selected)
{
	combo->clear();
	for (const ComboRow& row : rows) {
		if (row.separator) {
			combo->insertSeparator(combo->count());
			combo->setItemData(combo->count() - 1, row.index);
			continue;
		}
		combo->addItem(row.title, row.index);
		if (auto* model = qobject_cast<QStandardItemModel*>(combo->model()); model != nullptr && !row.enabled)
			model->item(combo->count() - 1)->setEnabled(false);
	}
	combo->setCurrentIndex(combo->findData(selected));
}

// The menu's items as actions, each carrying the index of its top-level
// item and its own record; an item with children opens a submenu of them.
// The active action is the current top-level item's.
void add_actions(QMenu& menu, const zRecord& items, int32_t topIndex, int32_t current, QAction** active)
{
	for (int32_t i = 0; i < items.ChildCount(); i++) {
		const zRecord* item = items.Child(uint32_t(i));
		const int32_t index = topIndex >= 0 ? topIndex : i;
		const char* title = item->AsCString(kTovarTitle, "");
		if (eOSMenu_qt::IsSeparator(title)) {
			menu.addSeparator();
			continue;
		}
		QAction* action = nullptr;
		if (item->ChildCount() > 0) {
			QMenu* submenu = menu.addMenu(eOSMenu_qt::Localized(title));
			add_actions(*submenu, *item, index, -1, nullptr);
			action = submenu->menuAction();
		} else {
			action = menu.addAction(eOSMenu_qt::Localized(title));
			action->setData(QVariantList{index, QVariant::fromValue(reinterpret_cast<quintptr>(item))});
			action->setCheckable(item->ExistsID(kRukChecked));
			action->setChecked(item->AsBool(kRukChecked, false));
		}
		action->setEnabled(!item->AsBool(kRukDimmed, false));
		if (active != nullptr && i == current)
			*active = action;
	}
}

}  // namespace

eView* ewPopup::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewPopup(purse, description);
}

int32_t ewPopup::QueryInterface(const char* name, void** out)
{
	if (name == nullptr || out == nullptr || std::strcmp(name, "ePopup_XI") != 0)
		return ewControl::QueryInterface(name, out);
	AddRef();
	*out = static_cast<ePopup_XI*>(static_cast<ewPopup_XI*>(this));
	return 0;
}

QWidget* ewPopup::Qt_CreateWidget(QWidget* parent)
{
	if (AsBool(kComboBox, false)) {
		auto* combo = new QComboBox(parent);
		QObject::connect(combo, &QComboBox::activated, combo, [this, combo](int row) {
			const std::shared_ptr<zRecord> items = menu();
			const zRecord* item = item_at(items.get(), combo->itemData(row).toInt());
			if (item != nullptr)
				choose(*item, combo->itemData(row).toInt());
		});
		return combo;
	}
	auto* button = new QPushButton(parent);
	QObject::connect(button, &QPushButton::clicked, button, [this, button] {
		// A click leaves the button as its value says (only a choice turns
		// the popup on) and counts in 'clks', where a glass that builds the
		// menu on demand hears it; a menu already there pops up.
		{
			const QSignalBlocker quiet(button);
			button->setChecked(AsBool(kRukValue, false));
		}
		SetInt32(kRukClicks, AsInt32(kRukClicks, 0) + 1, kNotifyAlways);
		const std::shared_ptr<zRecord> items = menu();
		if (items != nullptr && items->ChildCount() > 0)
			PopUp();
	});
	return button;
}

std::vector<std::string> ewPopup::Qt_ItemTitles()
{
	std::vector<std::string> titles;
	const std::shared_ptr<zRecord> items = menu();
	for (int32_t i = 0; items != nullptr && i < items->ChildCount(); i++) {
		const char* title = items->Child(uint32_t(i))->AsCString(kTovarTitle, "");
		titles.push_back(eOSMenu_qt::IsSeparator(title) ? std::string() : eOSMenu_qt::Localized(title).toStdString());
	}
	return titles;
}

void ewPopup::FillFromMenu(const zRecord& menu)
{
	auto copy = std::make_shared<zRecord>();
	copy->Copy(menu, true, true);
	std::atomic_store(&fMenu, std::shared_ptr<zRecord>(std::move(copy)));
	Sync(kRukSelected);
}

bool ewPopup::HasMenu()
{
	return menu() != nullptr;
}

zRecord* ewPopup::CurrentItem()
{
	const zRecord* item = item_at(menu().get(), AsInt32(kRukSelected, 0));
	return const_cast<zRecord*>(item);
}

int32_t ewPopup::IndexForTitle(int32_t* index, const char* title, bool flag)
{
	const std::shared_ptr<zRecord> items = menu();
	if (index == nullptr || title == nullptr || items == nullptr)
		return -1;
	const QString wanted = QString::fromUtf8(title);
	const Qt::CaseSensitivity mode = flag == kIgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
	for (int32_t i = 0; i < items->ChildCount(); i++) {
		if (QString::fromUtf8(items->Child(uint32_t(i))->AsCString(kTovarTitle, "")).compare(wanted, mode) == 0) {
			*index = i;
			return 0;
		}
	}
	return -1;
}

int32_t ewPopup::SelectItemWhere(zVarID variable, const char* text)
{
	const std::shared_ptr<zRecord> items = menu();
	if (text == nullptr || items == nullptr)
		return -1;
	for (int32_t i = 0; i < items->ChildCount(); i++) {
		zVariable::TextBuffer buffer;
		const char* value = items->Child(uint32_t(i))->AsCString(variable, nullptr, &buffer);
		if (value != nullptr && std::strcmp(value, text) == 0) {
			SetInt32(kRukSelected, i, kNotifyNever);
			Sync(kRukSelected);
			return 0;
		}
	}
	return -1;
}

int32_t ewPopup::SetItemText(int32_t index, const char* text)
{
	const std::shared_ptr<zRecord> items = menu();
	if (text == nullptr || items == nullptr || index < 0 || index >= items->ChildCount())
		return -1;
	// A fresh copy, so a menu on screen keeps the record it shows.
	auto copy = std::make_shared<zRecord>();
	copy->Copy(*items, true, true);
	copy->Child(uint32_t(index))->SetCString(kTovarTitle, text);
	std::atomic_store(&fMenu, std::shared_ptr<zRecord>(std::move(copy)));
	Sync(kRukSelected);
	return 0;
}

int32_t ewPopup::PopUp()
{
	// Held until the choice is made: a menu replaced meanwhile stays alive.
	const std::shared_ptr<zRecord> items = menu();
	QWidget* widget = Control().GetMacControl();
	if (items == nullptr || widget == nullptr)
		return -1;
	// The menu is not the widget's child: a window closed while it is open
	// deletes the widget, which must not take the menu on this stack along.
	QPointer<QWidget> alive(widget);
	QMenu menu;
	QAction* active = nullptr;
	add_actions(menu, *items, -1, AsInt32(kRukSelected, 0), &active);
	if (active != nullptr)
		menu.setActiveAction(active);
	QAction* chosen = menu.exec(widget->mapToGlobal(QPoint(0, 0)), active);
	// The view owns its widget: with the widget gone the view may be too.
	if (alive == nullptr)
		return -1;
	const QVariantList choice = chosen != nullptr ? chosen->data().toList() : QVariantList();
	if (choice.size() != 2)
		return 1;
	// The record lives in items, held until here.
	choose(*reinterpret_cast<const zRecord*>(choice[1].value<quintptr>()), choice[0].toInt());
	return 0;
}

void ewPopup::choose(const zRecord& item, int32_t index)
{
	SetInt32(kRukSelected, index);
	if (ExistsID(kRukValue))
		SetBool(kRukValue, true);
	const char* command = item.AsCString(kRukCommand, "");
	const char* subCommand = item.AsCString(kRukSubCommand, "");
	if (subCommand[0] != '\0')
		SetCString(kRukSubCommand, subCommand, kNotifyAlways);
	if (command[0] != '\0')
		SendCommand(command);
	else if (subCommand[0] != '\0')
		SendCommand(AsCString(kRukCommand, ""));
}

void ewPopup::SyncAll()
{
	Sync(kRukSelected);
	if (ExistsID(kRukValue))
		Sync(kRukValue);
}

void ewPopup::Sync(zVarID id)
{
	if (id == kRukValue) {
		const bool on = AsBool(kRukValue, false);
		OnWidget<QPushButton>([on](QPushButton* button) {
			button->setCheckable(true);
			button->setChecked(on);
		});
		return;
	}
	if (id != kRukSelected)
		return;
	const std::shared_ptr<zRecord> items = menu();
	const int32_t selected = AsInt32(kRukSelected, 0);
	const zRecord* item = item_at(items.get(), selected);
	const QString title = item != nullptr ? eOSMenu_qt::Localized(item->AsCString(kTovarTitle, "")) : QString();
	OnWidget<QPushButton>([title](QPushButton* button) { button->setText(title); });
	if (!AsBool(kComboBox, false))
		return;
	std::vector<ComboRow> rows;
	for (int32_t i = 0; items != nullptr && i < items->ChildCount(); i++) {
		const zRecord* r = items->Child(uint32_t(i));
		const char* text = r->AsCString(kTovarTitle, "");
		rows.push_back({eOSMenu_qt::Localized(text), i, eOSMenu_qt::IsSeparator(text), !r->AsBool(kRukDimmed, false)});
	}
	OnWidget<QComboBox>([rows, selected](QComboBox* combo) { fill_combo(combo, rows, selected); });
}
