#include <QCheckBox>
#include <QRadioButton>
#include <cstring>

#include "clTovar.h"
#include "eRukVocabulary.h"
#include "ewKinds.h"
#include "zList.h"

ewCheckBox::ewCheckBox(ePurse& purse, const zRecord& description, bool radio)
	: ewControl(purse, description), fRadio(radio)
{
}

eView* ewCheckBox::Make(ePurse& purse, const char* kind, const zRecord& description)
{
	return new ewCheckBox(purse, description, kind != nullptr && std::strcmp(kind, "eRadioButton") == 0);
}

QWidget* ewCheckBox::Qt_CreateWidget(QWidget* parent)
{
	QAbstractButton* button = nullptr;
	if (fRadio) {
		// Groups follow "radio_group" across the whole window, not Qt's
		// siblings.
		button = new QRadioButton(parent);
		button->setAutoExclusive(false);
	} else {
		button = new QCheckBox(parent);
	}
	QObject::connect(button, &QAbstractButton::clicked, button, [this](bool checked) { clicked(checked); });
	return button;
}

// A click counts in 'clks' and sends the box's command, as a button's does:
// windows and panels act on either.
void ewCheckBox::clicked(bool checked)
{
	if (!fRadio) {
		SetBool(kRukValue, checked);
		report_click();
		return;
	}
	const char* group = AsCString(kRukRadioGroup, "");
	if (group[0] != '\0') {
		zList<zRecord*> members;
		Root()->FindChildByStrVariable(members, kRukRadioGroup, group, true, 0xFFFFFFFF, zRecord::kMatchEqual);
		for (uint32_t i = 0; i < members.Count(); i++)
			if (members.ItemAt(i) != this)
				members.ItemAt(i)->SetBool(kRukValue, false);
	}
	// A radio button is turned off only through its group.
	SetBool(kRukValue, true);
	if (!checked)
		Sync(kRukValue);
	report_click();
}

void ewCheckBox::report_click()
{
	SetInt32(kRukClicks, AsInt32(kRukClicks, 0) + 1, kNotifyAlways);
	SendCommand(AsCString(kRukCommand, ""));
}

void ewCheckBox::SyncAll()
{
	Sync(kRukValue);
}

void ewCheckBox::Sync(zVarID id)
{
	if (id == kTovarTitle) {
		const QString text = QString::fromUtf8(LocalizedTitle().String());
		OnWidget<QAbstractButton>([text](QAbstractButton* button) { button->setText(text); });
	} else if (id == kRukValue) {
		const bool on = AsBool(kRukValue, false);
		OnWidget<QAbstractButton>([on](QAbstractButton* button) { button->setChecked(on); });
	}
}
