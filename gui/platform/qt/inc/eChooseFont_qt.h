#pragma once
#include <QFontDialog>
#include <QPointer>

#include "eChooseFont.h"

// The application's one font panel on Qt: a modeless, non-native
// QFontDialog without buttons, made on first use and shown with show().
// Every font the user picks goes to eChooseFont as family, style letters
// (b, i, u) and whole point size. Main thread.
class eChooseFont_qt : public eChooseFont::Panel {
public:
	static void Install();
	static void Uninstall();  // deletes the panel
	// The panel, once made; for tests.
	static QFontDialog* Dialog();

	bool IsVisible() override;
	bool IsActive() override;
	void SetVisible(bool visible) override;
	void SetSelection(const zRecord& font) override;

private:
	QFontDialog* dialog();

	QPointer<QFontDialog> fDialog;
};
