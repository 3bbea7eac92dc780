/*
 * Joins a view to a QPushButton in both directions: a click is written to the view's variables and
 * sent as its command, while a changed variable passes through Sync to the widget.
 */
#include <QPushButton>
#include <string>

#include "clTovar.h"
#include "ePurse.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"
#include "ewPictures.h"

eView* ewButton::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewButton(purse, description);
}

QWidget* ewButton::Qt_CreateWidget(QWidget* parent)
{
	auto* button = new QPushButton(parent);
	QObject::connect(button, &QPushButton::clicked, button, [this] {
		// The count is written before the command goes, so whoever handles the command already
		// reads the new count.
		SetInt32(kRukClicks, AsInt32(kRukClicks, 0) + 1, kNotifyAlways);
		SendCommand(AsCString(kRukCommand, ""));
	});
	return button;
}

void ewButton::SyncAll()
{
	Sync(kRukDefaultButton);
	Sync(kRukIcon);
}

void ewButton::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		// Converted here and captured by value, so the lambda does not depend on the view's
		// string.
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QPushButton>([text](QPushButton* button) { button->setText(text); });
	} else if (id == kRukDefaultButton) {
		const bool isDefault = AsBool(kRukDefaultButton, false);
		OnWidget<QPushButton>([isDefault](QPushButton* button) { button->setDefault(isDefault); });
	} else if (id == kRukIcon) {
		// The icon groups belong to the main thread: looked up there.
		const ePurse* purse = &Purse();
		const std::string group = AsCString(kRukIcon, "");
		OnWidget<QPushButton>([purse, group](QPushButton* button) { button->setIcon(ewIconOf(*purse, group)); });
	}
}
