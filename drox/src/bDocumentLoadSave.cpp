/*
 * Loads and saves a document by passing a bDocumentFile between the file on disk and the
 * document's own records. Loading reads the header, upgrades an older tree if the caller allows
 * it, reads the body, and then takes over settings and table state. Saving gathers settings and
 * state into a fresh bDocumentFile, writes it, and only then marks the document clean. Output
 * passwords follow the same path: brought back once the outputs are read, put away while they are
 * written, and confirmed after the file is in place.
 */
#include "bDocument.h"

#include "bAssetManager.h"
#include "bDocumentFile.h"
#include "bShotModel.h"
#include "bTableLocks.h"
#include "zFileStream.h"
#include "zQuonStrings.h"
#include "zTable.h"

namespace {

constexpr const char* kPrefsElement = "document_prefs";
constexpr const char* kOutputElement = "output";
constexpr const char* kOpenWindowsElement = "open_windows";
constexpr const char* kWindowInfoElement = "window_information";
constexpr const char* kPresetAttribute = "preset";

// A settings-only load keeps the document's assets and shots: the file's
// own are replaced by empty elements before the body is read.
void drop_assets_and_shots(zRecord* root)
{
	for (const char* name : { "assets", "shots" }) {
		if (zRecord* found = root->FindChildByStrVariable(kVarXMLTag, name, false, 1, zRecord::kMatchEqual))
			delete root->RemoveChildPtr(found);
		// The empty element matters: bUpgradeFromVersion3 fails with -1 when the tree has no
		// "assets" element at all.
		root->AddChild(new zRecord(name));
	}
}

}  // namespace

int32_t bDocument::Load(const char* path, uint32_t flags, int32_t* fileVersion, std::vector<int32_t>* newDevices)
{
	zFileStream stream(path);
	if (const int32_t err = stream.Open(); err != 0)
		return err;
	// Stays 0 until the header has been accepted and any upgrade is done, so an earlier failure
	// does not leave a version behind.
	if (fileVersion != nullptr)
		*fileVersion = 0;
	bDocumentFile file(fAssets.get(), fLiveModel.get());
	PrepareFile(file);
	zRecord header;
	BeforeRead(header);
	int32_t result = file.ReadHeader(&stream, DocumentVersion(), header);
	// An older version is not yet a failure here, because the tree is readable and the flags below
	// decide whether it gets upgraded.
	if (result != 0 && result != bDocumentFile::kErrOlderVersion)
		return result;
	// Done before the upgrade, so that the upgrade steps and ReadBody both work on the emptied
	// elements.
	if ((flags & kLoadSettingsOnly) != 0)
		drop_assets_and_shots(file.Root());
	bool upgraded = false;
	const int32_t version = file.FileVersion(0);
	if (result == bDocumentFile::kErrOlderVersion) {
		if ((flags & kLoadUpgrade) == 0)
			return result;
		result = UpgradeDocument(file.Root(), version);
		if (result != 0)
			return result;
		upgraded = true;
	}
	if (fileVersion != nullptr)
		*fileVersion = version;
	if (const int32_t err = file.ReadBody(version); err != 0)
		return err;
	read_settings(file);
	// Needs the outputs that read_settings has just filled in. A true result asks for the document
	// to be saved again.
	bool saveAgain = fOutputPasswords.BringBack(&fOutputs);
	{
		// ReadTableRecord takes no lock of its own, so the write lock is held around the whole of
		// ReadState.
		bWriteLock lock(fTable.get());
		if (const int32_t err = ReadState(file); err != 0)
			return err;
		// NeedsSaveAfterLoad stands first so that it is called even when saveAgain is already
		// true.
		saveAgain = NeedsSaveAfterLoad() || saveAgain;
	}
	SetPath(path);
	// An upgraded document starts out dirty, since the file on disk still has the old version.
	SetDirty(saveAgain || upgraded);
	// The result is ignored: the document has loaded, whether or not the new devices could be
	// listed.
	if (newDevices != nullptr)
		file.CollectNewDevices(newDevices);
	return 0;
}

// Takes over the settings elements that the file has. It mirrors write_settings, where the output
// element carries the preset name as an attribute and the outputs as its first child.
void bDocument::read_settings(bDocumentFile& file)
{
	file.ReadRecord(kPrefsElement, fPrefs);
	if (zRecord output; file.ReadRecord(kOutputElement, output) == 0) {
		// A missing attribute keeps the current preset, while one that is present but empty clears
		// it.
		if (output.ExistsName(kPresetAttribute))
			fOutputPreset = output.AsCString(kPresetAttribute, "");
		if (const zRecord* first = output.Child(0))
			fOutputs.Copy(*first, true, true);
	}
	// A file without window elements leaves the window records as they are.
	if (zRecord windows; file.ReadRecord(kOpenWindowsElement, windows) == 0)
		fOpenWindows.Copy(windows, true, true);
	if (zRecord info; file.ReadRecord(kWindowInfoElement, info) == 0)
		fWindowInfo.Copy(info, true, true);
}

int32_t bDocument::Save()
{
	if (!HasPath())
		return -1;
	return save_to(fPath->String());
}

// Leaves the document's path alone, so that SaveAs can change it after success.
int32_t bDocument::save_to(const char* path)
{
	bDocumentFile file(fAssets.get(), fLiveModel.get());
	PrepareFile(file);
	write_settings(file);
	{
		// Held only while the state is gathered. The file is written after the lock is gone, from
		// the records already in file.
		bWriteLock lock(fTable.get());
		if (const int32_t err = WriteState(file); err != 0)
			return err;
	}
	// A failed save leaves the document dirty: the old file still stands
	// and the changes live only in memory.
	if (const int32_t err = file.WriteFile(path, DocumentVersion()); err != 0)
		return err;
	// Has to follow the successful write, because until then the old file is the one that counts.
	StateWritten();
	SetDirty(false);
	return 0;
}

void bDocument::StateWritten() { fOutputPasswords.Written(); }

void bDocument::write_settings(bDocumentFile& file)
{
	// Without a preset the outputs stay out of the file, and so do their
	// entries in the Secret Service.
	if (HasOutputPreset()) {
		zRecord output(kOutputElement);
		output.SetCString(kPresetAttribute, fOutputPreset);
		// PutAway works on a copy, so the outputs in use keep their contents while the copy goes
		// to the file.
		auto* copy = new zRecord;
		copy->Copy(fOutputs, true, false);
		fOutputPasswords.PutAway(copy);
		output.AddChild(copy);
		file.WriteRecord(kOutputElement, output);
	} else {
		fOutputPasswords.PutAway(nullptr);
	}
	file.WriteRecord(kPrefsElement, fPrefs);
	// Empty window records are left out, and read_settings then keeps whatever the loading
	// document has.
	if (fOpenWindows.HasChildren())
		file.WriteRecord(kOpenWindowsElement, fOpenWindows);
	if (fWindowInfo.HasChildren())
		file.WriteRecord(kWindowInfoElement, fWindowInfo);
}

// The document takes the new name only once a file of that name holds it.
int32_t bDocument::SaveAs(const char* path)
{
	if (path == nullptr || *path == '\0')
		return -1;
	if (const int32_t err = save_to(path); err != 0)
		return err;
	SetPath(path);
	return 0;
}

// Runs the same chain as bUpgradeDocument, but through the document's own step methods. The chain
// passes only 1, 2 or 3, so the last branch stands for version 3.
int32_t bDocument::UpgradeDocument(zRecord* root, int32_t fileVersion)
{
	return bRunUpgradeChain(root, fileVersion, [this](int32_t version, zRecord* tree) {
		if (version == 1)
			return UpgradeFromVersion1(tree);
		return version == 2 ? UpgradeFromVersion2(tree) : UpgradeFromVersion3(tree);
	});
}

int32_t bDocument::UpgradeFromVersion1(zRecord* root) { return bUpgradeFromVersion1(root); }
int32_t bDocument::UpgradeFromVersion2(zRecord* root) { return bUpgradeFromVersion2(root); }
int32_t bDocument::UpgradeFromVersion3(zRecord* root) { return bUpgradeFromVersion3(root, fAssets.get()); }

// Does nothing and reports success without a live model or when the file is already at the current
// version.
int32_t bDocument::UpgradeGeometry(int32_t fileVersion, bool scaleVideo)
{
	if (fLiveModel == nullptr || fileVersion >= DocumentVersion())
		return 0;
	return fLiveModel->upgrade_geometry(fileVersion, scaleVideo);
}

// Writes a copy of the table record under the given element name, so the record in the table does
// not change.
int32_t bDocument::WriteTableRecord(bDocumentFile& file, const char* elementName, int32_t recordID) const
{
	bReadLock lock(fTable.get());
	const zRecord* record = fTable->GetRecord(recordID);
	if (record == nullptr)
		return -1;
	zRecord copy;
	copy.Copy(*record, true, false);
	file.WriteRecord(elementName, copy);
	return 0;
}

// The caller must hold the table's write lock, as Load does around ReadState. Returns -1 when
// either the record or the element is missing.
int32_t bDocument::ReadTableRecord(bDocumentFile& file, const char* elementName, int32_t recordID)
{
	zRecord* record = fTable->GetRecord(recordID);
	zRecord element;
	if (record == nullptr || file.ReadRecord(elementName, element) != 0)
		return -1;
	// The element name belongs to the file and must not be put into the table record as a
	// variable.
	element.RemoveXMLTag();
	return record->VariablePut(element);
}
