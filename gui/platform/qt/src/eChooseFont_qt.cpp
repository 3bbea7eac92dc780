/*
 * Connects the application's font panel to a single Qt font dialog, which is made on first use and
 * then kept. What the user picks goes out through the dialog's signal to eChooseFont::FontChosen.
 * What the application has selected comes in through SetSelection, with that signal silenced.
 * Install must come before the panel is used, and Uninstall withdraws it before destroying it.
 */
#include "eChooseFont_qt.h"

#include <QApplication>
#include <QFontDialog>
#include <QSignalBlocker>
#include <memory>
#include <string>

#include "clTovar.h"
#include "zRecord.h"

namespace {

std::unique_ptr<eChooseFont_qt> gPanel;  // main thread

// Bold and underlined gives "bu", a plain font the empty string. SetSelection reads the same
// letters back.
std::string style_letters(const QFont& font)
{
	std::string letters;
	if (font.bold())
		letters += 'b';
	if (font.italic())
		letters += 'i';
	if (font.underline())
		letters += 'u';
	return letters;
}

}  // namespace

void eChooseFont_qt::Install()
{
	if (gPanel == nullptr)
		gPanel = std::make_unique<eChooseFont_qt>();
	eChooseFont::SetPanel(gPanel.get());
}

void eChooseFont_qt::Uninstall()
{
	// The panel is withdrawn first, so that eChooseFont no longer points at it when it goes.
	eChooseFont::SetPanel(nullptr);
	// The dialog has no parent widget that would delete it, so it is deleted here.
	if (gPanel != nullptr)
		delete gPanel->fDialog.data();
	gPanel.reset();
}

QFontDialog* eChooseFont_qt::Dialog()
{
	return gPanel != nullptr ? gPanel->fDialog.data() : nullptr;
}

QFontDialog* eChooseFont_qt::dialog()
{
	if (fDialog == nullptr) {
		fDialog = new QFontDialog();
		fDialog->setOptions(QFontDialog::DontUseNativeDialog | QFontDialog::NoButtons);
		// Shown back with its window, it must not take the activation away.
		fDialog->setAttribute(Qt::WA_ShowWithoutActivating);
		// The lambda captures nothing and so doesn't depend on the panel object's lifetime.
		QObject::connect(fDialog.data(), &QFontDialog::currentFontChanged, [](const QFont& font) {
			const std::string family = font.family().toStdString();
			eChooseFont::FontChosen(family.c_str(), style_letters(font).c_str(), int32_t(font.pointSize()));
		});
	}
	return fDialog;
}

bool eChooseFont_qt::IsVisible()
{
	return fDialog != nullptr && fDialog->isVisible();
}

// The application makes the new window active before the old one hears
// of its deactivation.
bool eChooseFont_qt::IsActive()
{
	return fDialog != nullptr && QApplication::activeWindow() == fDialog.data();
}

void eChooseFont_qt::SetVisible(bool visible)
{
	if (visible)
		dialog()->show();
	else if (fDialog != nullptr)
		fDialog->hide();
}

// Telling the panel the selection is no choice of the user's.
void eChooseFont_qt::SetSelection(const zRecord& font)
{
	QFont selection(QString::fromUtf8(font.AsCString(kTovarFontFamily, "")));
	const int32_t size = font.AsInt32(kTovarFontSize, 0);
	// Without a positive size the font keeps Qt's default, as setPointSize accepts only sizes
	// above zero.
	if (size > 0)
		selection.setPointSize(size);
	const std::string style = font.AsCString(kTovarFontStyle, "");
	selection.setBold(style.find('b') != std::string::npos);
	selection.setItalic(style.find('i') != std::string::npos);
	selection.setUnderline(style.find('u') != std::string::npos);
	// This may create the dialog, but doesn't show it.
	QFontDialog* panel = dialog();
	// Without the blocker setCurrentFont would emit currentFontChanged, and the selection would
	// come back through FontChosen.
	const QSignalBlocker quiet(panel);
	panel->setCurrentFont(selection);
}
