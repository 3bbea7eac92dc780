/*
 * Shows open, save and folder panels as a Qt dialog and reports the outcome as a notification. The
 * three entry methods go through start, which replaces an earlier dialog, sets up the new one and
 * returns at once. The choice arrives later, when the dialog's signal calls finished. A panel
 * holds at most one dialog, in fDialog, and drop_dialog takes it down.
 */
#include "eFilePanel_qt.h"

#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSortFilterProxyModel>
#include <memory>

#include "eMacUtils.h"
#include "ePatois.h"
#include "zRecord.h"

namespace {

// The open panel's filter over the dialog's file-system model.
class FilterProxy : public QSortFilterProxyModel {
public:
	FilterProxy(const zRecord& filters, QObject* parent) : QSortFilterProxyModel(parent)
	{
		// The proxy lives as long as the dialog, so it keeps a record of its own instead of a
		// reference to the caller's.
		fFilters.Copy(filters, true, true);
	}

protected:
	bool filterAcceptsRow(int row, const QModelIndex& parent) const override
	{
		auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
		if (files == nullptr)
			return true;
		// The row and parent are given in the source model's terms, so the index comes from files
		// and not from the proxy.
		const QModelIndex index = files->index(row, 0, parent);
		const QByteArray path = files->filePath(index).toUtf8();
		return eFilePanel::Accepts(fFilters, path.constData(), files->isDir(index));
	}

private:
	zRecord fFilters;
};

bool given(const char* text)
{
	return text != nullptr && text[0] != '\0';
}

QWidget* owner_widget(const eOSData* owner)
{
	return owner != nullptr ? reinterpret_cast<QWidget*>(owner->words[0]) : nullptr;
}

}  // namespace

eFilePanel* eFilePanel_qt::Make(int32_t observerID, const eOSData* owner)
{
	return new eFilePanel_qt(observerID, owner);
}

eFilePanel_qt::eFilePanel_qt(int32_t observerID, const eOSData* owner) : eFilePanel(observerID, owner)
{
}

eFilePanel_qt::~eFilePanel_qt()
{
	drop_dialog();
}

void eFilePanel_qt::drop_dialog()
{
	if (fDialog == nullptr)
		return;
	// The signals are cut first, so that hiding the dialog cannot send a notification. The
	// deletion is deferred in case this runs inside one of the dialog's own signals.
	QObject::disconnect(fDialog.data(), nullptr, nullptr, nullptr);
	fDialog->hide();
	fDialog->deleteLater();
	fDialog.clear();
	SetPanelOpen(false);
}

int32_t eFilePanel_qt::OpenFile(const zRecord& request, const char*, const char* messageKey, const char* folder)
{
	return start(Kind::kOpenFile, request, nullptr, messageKey, folder);
}

int32_t eFilePanel_qt::SaveFile(const zRecord& request, const char* defaultName, const char* messageKey,
	const char* folder)
{
	return start(Kind::kSaveFile, request, defaultName, messageKey, folder);
}

int32_t eFilePanel_qt::OpenDir(const zRecord& request, const char*, const char* messageKey, const char* folder)
{
	return start(Kind::kOpenDir, request, nullptr, messageKey, folder);
}

int32_t eFilePanel_qt::start(Kind kind, const zRecord& request, const char* defaultName, const char* messageKey,
	const char* folder)
{
	AssignTemplate(request);
	drop_dialog();
	QWidget* parent = owner_widget(Owner());
	// An open panel over a modal owner gets no parent and is made application-modal below.
	// Otherwise a parent makes the panel modal to that window, and without one it is not modal.
	const bool ownerIsModal = parent != nullptr && kind == Kind::kOpenFile && parent->isModal();
	fDialog = new QFileDialog(ownerIsModal ? nullptr : parent);
	// The filtering needs Qt's own dialog, since native ones do not support a proxy model.
	fDialog->setOption(QFileDialog::DontUseNativeDialog);
	if (given(messageKey))
		fDialog->setWindowTitle(QString::fromUtf8(ePatois::Default()->Lookup(messageKey)));
	// A folder that does not exist is passed over, and the dialog opens in its default place.
	if (given(folder) && QDir(QString::fromUtf8(folder)).exists())
		fDialog->setDirectory(QString::fromUtf8(folder));
	switch (kind) {
	case Kind::kOpenFile:
		fDialog->setFileMode(QFileDialog::ExistingFiles);
		// The dialog is the proxy's parent and deletes it along with itself.
		fDialog->setProxyModel(new FilterProxy(Filters(), fDialog));
		break;
	case Kind::kSaveFile:
		fDialog->setAcceptMode(QFileDialog::AcceptSave);
		fDialog->setFileMode(QFileDialog::AnyFile);
		if (given(defaultName))
			fDialog->selectFile(QString::fromUtf8(defaultName));
		break;
	case Kind::kOpenDir:
		fDialog->setFileMode(QFileDialog::Directory);
		fDialog->setOption(QFileDialog::ShowDirsOnly);
		break;
	}
	// The lambda holds a bare this, so the dialog must be cut off before the panel goes; the
	// destructor does that through drop_dialog.
	QObject::connect(fDialog.data(), &QDialog::finished, [this, kind](int result) { finished(kind, result); });
	SetPanelOpen(true);
	if (ownerIsModal) {
		fDialog->setWindowModality(Qt::ApplicationModal);
		fDialog->show();
	} else if (parent != nullptr) {
		fDialog->open();
	} else {
		fDialog->show();
	}
	// The menus dim while the panel is open.
	if (kind != Kind::kOpenDir)
		eMacUtils::PostMenuRebuildEventToApp();
	return 0;
}

void eFilePanel_qt::finished(Kind kind, int result)
{
	zRecord& note = *GetNotificationRecord();
	if (result != QDialog::Accepted) {
		eFilePanelRecord::SetType(note, eFilePanelRecord::kCancel);
	} else {
		for (const QString& path : fDialog->selectedFiles())
			eFilePanelRecord::AppendFile(note, path.toUtf8().constData());
		// A folder panel also reports as an open, but without a location.
		eFilePanelRecord::SetType(note, kind == Kind::kSaveFile ? eFilePanelRecord::kSave : eFilePanelRecord::kOpen);
		if (kind != Kind::kOpenDir)
			eFilePanelRecord::SetLocation(note, fDialog->directory().absolutePath().toUtf8().constData());
	}
	SetPanelOpen(false);
	// The menus dimmed for the panel come back.
	if (kind != Kind::kOpenDir)
		eMacUtils::PostMenuRebuildEventToApp();
	// Sent last, so that observers find the record filled and the panel already closed.
	SendNotification();
}
