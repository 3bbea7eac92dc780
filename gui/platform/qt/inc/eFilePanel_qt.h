#pragma once
#include <QFileDialog>
#include <QPointer>

#include "eFilePanel.h"

// The file panels on Qt: a non-native QFileDialog (the same on every
// desktop, no portal), opened with open() as a window-modal panel of the
// owner window. An open panel for an owner that is itself modal has no
// parent and is application-modal; a panel without owner is modeless.
// Open panels show what eFilePanel::Accepts lets through. The save panel
// keeps the dialog's confirmation before replacing an existing file.
// When the dialog finishes, the completed request is posted to the
// observer. Main thread.
class eFilePanel_qt : public eFilePanel {
public:
	static eFilePanel* Make(int32_t observerID, const eOSData* owner);

	eFilePanel_qt(int32_t observerID, const eOSData* owner);
	// A panel still open sends nothing.
	~eFilePanel_qt() override;

	int32_t OpenFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) override;
	int32_t SaveFile(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) override;
	int32_t OpenDir(const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder) override;
	// The current panel's dialog (kept after it closes until the next).
	QFileDialog* Dialog() const { return fDialog.data(); }

private:
	enum class Kind { kOpenFile, kSaveFile, kOpenDir };

	int32_t start(Kind kind, const zRecord& request, const char* defaultName, const char* messageKey,
		const char* folder);
	void finished(Kind kind, int result);
	void drop_dialog();

	QPointer<QFileDialog> fDialog;
};
