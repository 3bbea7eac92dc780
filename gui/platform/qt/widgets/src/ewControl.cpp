/*
 * Keeps a native widget in step with its view's variables: MakeWindow pushes the whole state once,
 * and later changes go through Sync one by one.
 */
#include "ewControl.h"

#include <QGuiApplication>
#include <string>

#include "eKeyBoard.h"
#include "eRukVocabulary.h"

int32_t ewControl::CurrentModifiers()
{
	return eKeyBoard::Convert_OsToRuk(int32_t(QGuiApplication::keyboardModifiers()));
}

void ewControl::variable_changing(zVarID id, bool before, bool changed)
{
	eCommon_qt::variable_changing(id, before, changed);
	// Sync reads the variable itself, so it has to wait until the new value is stored.
	if (!before && changed)
		Sync(id);
}

void ewControl::MakeWindow()
{
	fMailbox = nullptr;
	eCommon_qt::MakeWindow();
	if (QWidget* widget = Control().GetMacControl())
		fMailbox = new eQtMailbox(widget);
	SyncAll();
}

void ewControl::DetachFromWindow()
{
	fMailbox = nullptr;
	eCommon_qt::DetachFromWindow();
}

void ewControl::SendCommand(const char* command)
{
	if (command == nullptr || command[0] == '\0')
		return;
	// Copied before the write replaces it. With own "a" and command "b", listeners see "b", then
	// "a" returns silently.
	const std::string own = AsCString(kRukCommand, "");
	SetCString(kRukCommand, command, kNotifyAlways);
	if (own != command)
		SetCString(kRukCommand, own.c_str(), kNotifyNever);
}
