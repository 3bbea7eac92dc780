/*
 * Builds a layer's button from two parts in one widget, a check box for visibility and a text
 * button for selection. Clicks are reported as properties of the view, and Sync copies the view's
 * title, value and selection back to the parts.
 */
#include <QCheckBox>
#include <QHBoxLayout>
#include <QToolButton>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"

eView* ewLayerButton::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewLayerButton(purse, description);
}

QWidget* ewLayerButton::Qt_CreateWidget(QWidget* parent)
{
	auto* button = new QWidget(parent);
	auto* row = new QHBoxLayout(button);
	row->setContentsMargins(0, 0, 0, 0);
	row->setSpacing(2);
	auto* icon = new QCheckBox(button);
	auto* label = new QToolButton(button);
	label->setCheckable(true);
	label->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
	label->setToolButtonStyle(Qt::ToolButtonTextOnly);
	row->addWidget(icon);
	row->addWidget(label, 1);
	// Each part shows the window's answer, not its own toggle: the click is
	// reported, then the part shows the state the window has written.
	QObject::connect(icon, &QCheckBox::clicked, icon, [this] {
		Set4CCCC(kRukPartClick, kIconPart, kNotifyAlways);
		Sync(kRukValue);
	});
	QObject::connect(label, &QToolButton::clicked, label, [this] {
		Set4CCCC(kRukPartClick, kLabelPart, kNotifyAlways);
		Sync(kRukSelected);
	});
	return button;
}

void ewLayerButton::SyncAll()
{
	Sync(kTovarTitle);
	Sync(kRukValue);
	Sync(kRukSelected);
}

void ewLayerButton::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QWidget>([text](QWidget* button) {
			// Parts are found by type, so a second QToolButton or QCheckBox in this widget would
			// make the lookup ambiguous.
			if (auto* label = button->findChild<QToolButton*>())
				label->setText(text);
		});
	} else if (id == kRukValue) {
		// A layer shows until the window says otherwise.
		const bool visible = AsBool(kRukValue, true);
		OnWidget<QWidget>([visible](QWidget* button) {
			if (auto* icon = button->findChild<QCheckBox*>()) {
				// Setting the state from code must not send out toggle signals as if the user had
				// acted.
				const QSignalBlocker quiet(icon);
				icon->setChecked(visible);
			}
		});
	} else if (id == kRukSelected) {
		// Any number other than 0 counts as selected.
		const bool selected = AsInt32(kRukSelected, 0) != 0;
		OnWidget<QWidget>([selected](QWidget* button) {
			if (auto* label = button->findChild<QToolButton*>()) {
				const QSignalBlocker quiet(label);
				label->setChecked(selected);
			}
		});
	}
}
