/*
 * Builds a tab that carries a check box beside its title, as one plain widget holding a QCheckBox
 * and a checkable QToolButton. The two parts report separately: the box stores the value and sends
 * the command, the title only counts a click. Sync finds each part again by its type, so the
 * widget must hold just one of each.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"

eView* ewTabCheckBox::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewTabCheckBox(purse, description);
}

QWidget* ewTabCheckBox::Qt_CreateWidget(QWidget* parent)
{
	auto* tab = new QWidget(parent);
	auto* row = new QHBoxLayout(tab);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(2);
	auto* box = new QCheckBox(tab);
	auto* item = new QToolButton(tab);
	item->setCheckable(true);
	item->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	item->setToolButtonStyle(Qt::ToolButtonTextOnly);
	row->addWidget(box);
	row->addWidget(item, 1);
	// Connected to clicked, which setChecked does not emit, so a value set by Sync sends no
	// command.
	QObject::connect(box, &QCheckBox::clicked, box, [this](bool checked) {
		SetBool(kRukValue, checked);
		SendCommand(AsCString(kRukCommand, ""));
	});
	// A checkable button flips itself when clicked; the Sync at the end puts back the state the
	// variable holds.
	QObject::connect(item, &QToolButton::clicked, item, [this] {
		SetInt32(kRukPartClick, AsInt32(kRukPartClick, 0) + 1, kNotifyAlways);
		// The window decides which tab is selected: the item shows 'sele'.
		Sync(kRukSelected);
	});
	return tab;
}

void ewTabCheckBox::SyncAll()
{
	Sync(kTovarTitle);
	Sync(kRukValue);
	Sync(kRukSelected);
}

void ewTabCheckBox::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QWidget>([text](QWidget* tab) {
			if (auto* item = tab->findChild<QToolButton*>())
				item->setText(text);
		});
	} else if (id == kRukValue) {
		const bool on = AsBool(kRukValue, false);
		OnWidget<QWidget>([on](QWidget* tab) {
			if (auto* box = tab->findChild<QCheckBox*>()) {
				const QSignalBlocker quiet(box);
				box->setChecked(on);
			}
		});
	} else if (id == kRukSelected) {
		const bool selected = AsInt32(kRukSelected, 0) != 0;
		OnWidget<QWidget>([selected](QWidget* tab) {
			if (auto* item = tab->findChild<QToolButton*>()) {
				const QSignalBlocker quiet(item);
				item->setChecked(selected);
			}
		});
	}
}
