#include "eDialog_qt.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

#include "eChooseFont.h"
#include "eChooseColor_qt.h"
#include "eChooseFont_qt.h"
#include "eFilePanel.h"
#include "eFilePanel_qt.h"
#include "ePatois.h"
#include "eSash.h"

namespace {

QString localized(const zString& key)
{
	const char* text = key.Length() > 0 ? ePatois::Default()->Lookup(key.String()) : "";
	return QString::fromUtf8(text != nullptr ? text : key.String());
}

// The button a number names: 1, 2 or 4; none for 0 or any other.
QAbstractButton* numbered(QAbstractButton* const places[3], int32_t number)
{
	switch (number) {
	case eDialogOptions::kButtonFirst:
		return places[0];
	case eDialogOptions::kButtonSecond:
		return places[1];
	case eDialogOptions::kButtonThird:
		return places[2];
	default:
		return nullptr;
	}
}

}  // namespace

void eDialog_qt::Install()
{
	// A window refuses to close with a beep while its dialogs are queued.
	eSash::SetBeepHook(QApplication::beep);
	eDialog::SetPlatformMaker(Make);
	eFilePanel::SetPlatformMaker(eFilePanel_qt::Make);
	eChooseColor::SetPicker(eChooseColor_qt::AskUser);
	eChooseFont_qt::Install();
}

void eDialog_qt::Uninstall()
{
	eChooseFont_qt::Uninstall();
	eChooseColor::SetPicker(nullptr);
	eFilePanel::SetPlatformMaker(nullptr);
	eDialog::SetPlatformMaker(nullptr);
	eSash::SetBeepHook(nullptr);
}

eDialog* eDialog_qt::Make(ePurse& purse, int32_t windowID, const eOSData& data, int32_t observerID)
{
	return new eDialog_qt(purse, windowID, data, observerID);
}

// The reference taken here keeps the dialog alive until its start has
// run, even when the asking window's queue lets go of it first.
void eDialog_qt::Start()
{
	QCoreApplication* app = QCoreApplication::instance();
	AddRef();
	if (app == nullptr || !QMetaObject::invokeMethod(app, [this] {
			start_now();
			Release();
		}, Qt::QueuedConnection)) {
		start_now();
		Release();
	}
}

int32_t eDialog_qt::AppModalAlert(eDialogOptions& options)
{
	QMessageBox box(QMessageBox::Information, QString(), localized(options.message));
	if (options.secondMessage.Length() > 0)
		box.setInformativeText(localized(options.secondMessage));
	// A message may carry a reply's or a document's text: shown as the
	// text it is, never as a page whose links and pictures would load.
	for (QLabel* label : box.findChildren<QLabel*>())
		label->setTextFormat(Qt::PlainText);
	QAbstractButton* places[3] = {nullptr, nullptr, nullptr};
	const QMessageBox::ButtonRole roles[3] = {QMessageBox::AcceptRole, QMessageBox::RejectRole,
		QMessageBox::DestructiveRole};
	for (int i = 0; i < 3; i++) {
		if (options.buttons[i].Length() > 0)
			places[i] = box.addButton(localized(options.buttons[i]), roles[i]);
	}
	const bool helpInThird = places[2] == nullptr && options.helpCommand.Length() > 0;
	if (helpInThird)
		places[2] = box.addButton(localized(zString("dialog_help")), QMessageBox::HelpRole);
	if (QAbstractButton* button = numbered(places, options.defaultButton))
		box.setDefaultButton(qobject_cast<QPushButton*>(button));
	box.setEscapeButton(numbered(places, options.cancelButton));
	box.exec();
	QAbstractButton* clicked = box.clickedButton();
	if (clicked == nullptr)
		return 0;
	if (clicked == places[0])
		return eDialogOptions::kButtonFirst;
	if (clicked == places[1])
		return eDialogOptions::kButtonSecond;
	if (clicked != places[2])
		return 0;
	if (helpInThird)
		RunAppCommand(options.helpCommand.String());
	return eDialogOptions::kButtonThird;
}
