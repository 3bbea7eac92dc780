#include <QPushButton>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"

eView* ewButton::Make(ePurse& purse, const char*, const zRecord& description)
{
	return new ewButton(purse, description);
}

QWidget* ewButton::Qt_CreateWidget(QWidget* parent)
{
	auto* button = new QPushButton(parent);
	QObject::connect(button, &QPushButton::clicked, button, [this] {
		SetInt32(kRukClicks, AsInt32(kRukClicks, 0) + 1, kNotifyAlways);
		SendCommand(AsCString(kRukCommand, ""));
	});
	return button;
}

void ewButton::SyncAll()
{
	Sync(kRukDefaultButton);
}

void ewButton::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QPushButton>([text](QPushButton* button) { button->setText(text); });
	} else if (id == kRukDefaultButton) {
		const bool isDefault = AsBool(kRukDefaultButton, false);
		OnWidget<QPushButton>([isDefault](QPushButton* button) { button->setDefault(isDefault); });
	}
}
