/*
 * Keeps a list of named encoder presets in a record table, reads and writes it as XML in the
 * user's configuration folder, and answers queries about it. Load installs the shipped list when
 * the user has none, sets an unreadable file aside, and merges newer shipped presets in. Most
 * queries first go through prepare, which asks the formats what they support and drops presets
 * meant for other systems. Methods ending in _locked expect the caller to hold the table lock,
 * while format plug-ins and title lookups are called without it.
 */
#include "bExportPresets.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <vector>
#include <memory>
#include <mutex>

#include "bGuiHooks.h"
#include "bKeys.h"
#include "bTableLocks.h"
#include "moFiles.h"
#include "moMediaKeys.h"
#include "moMediaRecord.h"
#include "moOutputAccessor.h"
#include "xRef.h"
#include "zBuffer.h"
#include "zDirectory.h"
#include "zErrors.h"
#include "zFSPath.h"
#include "zFileStream.h"
#include "zFormat.h"
#include "zIDGenerator.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zStringID.h"
#include "zTrace.h"
#include "zXML.h"

namespace {

// The preset file's vocabulary.
constexpr char kListTag[] = "preset_list";
constexpr char kPresetTag[] = "preset";
constexpr char kEncoderType[] = "encoder";
constexpr char kFieldVersion[] = "version";
// The list version from which a shipped preset is offered to existing users; 0 or none means it is
// not merged.
constexpr char kFieldMergeVersion[] = "merge_version";
constexpr char kFieldOnlyForOS[] = "only_for_os";
constexpr char kFieldFormat[] = "format";
constexpr char kFieldMenuIndex[] = "idx";
constexpr zVarID kKeyUUID = 'uuid';

constexpr char kTableName[] = "export presets";
constexpr char kDefaultUserFile[] = "user_encoder_presets.xml";
constexpr char kDefaultResourceFile[] = "encoder_presets.xml";
constexpr char kUserFolder[] = "Tolv Software";
constexpr char kNoName[] = "None";
// Bounds the search for a free name: the last one tried ends in ".bak.1000".
constexpr int32_t kMaxBackups = 1000;

// Guards creation and deletion only. A reference obtained from Default() is no longer valid after
// DeleteDefault().
std::mutex gDefaultLock;
bExportPresets* gDefault = nullptr;  // guarded by gDefaultLock

bool is_encoder(const zRecord& preset)
{
	return std::strcmp(preset.AsCString(kKeyType, ""), kEncoderType) == 0;
}

// A preset not marked yet (a file written before its first query) counts
// as supported until the formats are asked.
bool is_supported(const zRecord& preset)
{
	return preset.AsBool(kKeyPresetSupported, true);
}

// The text belongs to the encoder record, so copy it before the lock is released or the record
// changes. Null when there is no encoder or it names no format.
const char* format_of(const zRecord* encoder)
{
	return encoder != nullptr ? encoder->AsCString(kFieldFormat, nullptr) : nullptr;
}

// The movie-file interface of the format an encoder names; null when
// there is none.
xRef<moXIMovieFile> file_interface_of(const zRecord& encoder)
{
	moXIMovieFile* format = nullptr;
	if (format_of(&encoder) == nullptr || moFiles::GetMovieFileInterface(format_of(&encoder), &format) < 0)
		return xRef<moXIMovieFile>();
	return xRef<moXIMovieFile>(format);
}

// A copy for another tree: variables and children, no record IDs.
zRecord* copy_of(const zRecord& source)
{
	auto* copy = new zRecord;
	copy->Copy(source, true, false);
	return copy;
}

const char* localize(const char* key)
{
	// The summaries are short-lived: one text per thread keeps each valid
	// until that thread's next lookup.
	thread_local zString text;
	text = bGuiHooks::Current().Lookup(key);
	return text.String();
}

// The user's configuration folder as the GUI framework's preference
// files use it: $XDG_CONFIG_HOME when absolute, else ~/.config.
int32_t config_home(zFSPath& out)
{
	const char* config = std::getenv("XDG_CONFIG_HOME");
	if (config != nullptr && config[0] == '/') {
		out = config;
		return 0;
	}
	const char* home = std::getenv("HOME");
	// A relative HOME is refused, since the result would depend on the current folder.
	if (home == nullptr || home[0] != '/')
		return zerr_failed;
	out = home;
	out.GoChild(".config");
	return 0;
}

// Renames path to a free name beside it ("name.bak", then "name.bak.2"
// ...), never over an existing file.
int32_t rename_aside(const char* path, zString& aside)
{
	for (int32_t n = 1; n <= kMaxBackups; n++) {
		if (n == 1)
			aside.sprintf("%s.bak", path);
		else
			aside.sprintf("%s.bak.%d", path, n);
		// RENAME_NOREPLACE makes the check and the rename one step, so a file that appears in
		// between is not overwritten.
		if (renameat2(AT_FDCWD, path, AT_FDCWD, aside.String(), RENAME_NOREPLACE) == 0)
			return 0;
		// Only a taken name is worth another try; other errors, such as missing permission, would
		// come back for the next name too.
		if (errno != EEXIST)
			return zerr_failed;
	}
	return zerr_failed;
}

}  // namespace

// What a format said of one preset's encoder, collected outside the lock.
struct bExportPresets::Support {
	int32_t recordID;
	bool supported;
};

bExportPresets::bExportPresets()
	: zTable(kTableName, 0), fUserFileName(kDefaultUserFile), fResourceFileName(kDefaultResourceFile)
{
	bWriteLock hold(this);
	// The root is the preset_list element itself, and the presets are its direct children. Its ID
	// is kept rather than a pointer, so root_locked looks it up each time.
	fRootID = InsertRecord(new zRecord(kListTag));
}

bExportPresets::~bExportPresets() = default;

bExportPresets& bExportPresets::Default()
{
	std::lock_guard<std::mutex> hold(gDefaultLock);
	if (gDefault == nullptr)
		gDefault = new bExportPresets;
	return *gDefault;
}

void bExportPresets::DeleteDefault()
{
	std::lock_guard<std::mutex> hold(gDefaultLock);
	delete gDefault;
	gDefault = nullptr;
}

void bExportPresets::RegisterKeys()
{
	zStringID* ids = zStringID::Default();
	ids->Add(kKeyPresetSupported, "preset_supported");
	ids->Add(kKeyNewPreset, "new_preset");
	ids->Add(kKeyDeletePreset, "delete_preset");
}

int32_t bExportPresets::Version()
{
	bReadLock hold(this);
	return fVersion;
}

// Counts distinct formats, not presets, as found by the last mark_supported. Presets added since
// then do not change it.
int32_t bExportPresets::SupportedFormatCount()
{
	bReadLock hold(this);
	return fSupportedFormats;
}

void bExportPresets::SetFileNames(const char* userFile, const char* resourceFile)
{
	bWriteLock hold(this);
	fUserFileName.SetString(userFile);
	fResourceFileName.SetString(resourceFile);
}

// Creates the configuration folder and the user folder in it when they are missing, so even asking
// for the path can touch the disk.
int32_t bExportPresets::UserFilePath(zString& out)
{
	zFSPath path;
	if (int32_t err = config_home(path); err < 0)
		return err;
	if (zDirectory::MakeSureExists(path) != 0)
		return zerr_failed;
	path.GoChild(kUserFolder);
	if (zDirectory::MakeSureExists(path) != 0)
		return zerr_failed;
	// Taken only to read the file name, after the folders have been made.
	bReadLock hold(this);
	path.GoChild(fUserFileName);
	out.SetString(path.String());
	return 0;
}

zRecord* bExportPresets::root_locked() const
{
	return GetRecord(fRootID);
}

// Returns the first usable preset of that name: of encoder type, not marked unsupported, and with
// an encoder child. Callers rely on the last point when they use Child(0) without a check. An
// unsupported preset of the same name is passed over.
zRecord* bExportPresets::find_locked(const char* name) const
{
	const zRecord* root = root_locked();
	if (name == nullptr || root == nullptr)
		return nullptr;
	for (zRecord* preset : root->Children()) {
		if (std::strcmp(preset->AsCString(kKeyName, ""), name) == 0 && is_encoder(*preset) && is_supported(*preset)
			&& preset->Child(0) != nullptr)
			return preset;
	}
	return nullptr;
}

// Takes no lock and does not prepare. The result points into the table, so the caller must hold
// the lock for as long as it is used.
zRecord* bExportPresets::FindPreset(const char* name)
{
	return find_locked(name);
}

// Loads the user's file, installing the shipped one first if there is none. An unreadable file is
// set aside and replaced, then loading is tried once more. prepareNow asks the formats right away;
// otherwise the first query that needs it does so.
int32_t bExportPresets::Load(const char* resourcesFolder, bool prepareNow)
{
	zString userPath;
	if (int32_t err = UserFilePath(userPath); err < 0)
		return err;
	zFSPath resourcePath(resourcesFolder != nullptr ? resourcesFolder : "");
	{
		bReadLock hold(this);
		resourcePath.GoChild(fResourceFileName);
	}

	int32_t err = 0;
	if (!zFileStream::Exists(userPath))
		err = install_resource_copy(resourcePath, userPath);
	if (err == 0)
		err = LoadFile(userPath);
	// If the user file does not exist even now, the installation itself failed and its error is
	// returned as it is.
	if (err < 0 && zFileStream::Exists(userPath)) {
		err = keep_broken_file(userPath);
		if (err == 0)
			err = install_resource_copy(resourcePath, userPath);
		if (err == 0)
			err = LoadFile(userPath);
	}
	// Runs after loading, because the merge compares versions with the user's list. A missing
	// shipped file is no error here.
	if (err == 0 && zFileStream::Exists(resourcePath))
		err = merge_resource_file(resourcePath);
	if (err == 0 && prepareNow)
		prepare();
	return err;
}

int32_t bExportPresets::install_resource_copy(const char* resourcePath, const char* userPath)
{
	zBuffer bytes;
	if (int32_t err = zFileStream::ReadEntireFile(resourcePath, &bytes); err < 0)
		return err;
	return zFileStream::SaveAtomically(userPath, bytes.Data(), bytes.Length());
}

// The user's presets are never thrown away: a file we cannot read is
// kept for the user, and the shipped copy takes its place.
int32_t bExportPresets::keep_broken_file(const char* userPath)
{
	zString aside;
	if (int32_t err = rename_aside(userPath, aside); err < 0) {
		zTrace::Default()->TraceNote("export presets: cannot set the unreadable %s aside\n", userPath);
		return err;
	}
	zTrace::Default()->TraceNote("export presets: %s is unreadable, kept as %s\n", userPath, aside.String());
	return 0;
}

int32_t bExportPresets::LoadFile(const char* path)
{
	zRecord parsed;
	if (zXML::ParseFile(zXML::kOptAttributes, &parsed, path) != 0)
		return zerr_failed;
	// Parsing and the tag check come before the lock and before any change, so a wrong file leaves
	// the presets in memory as they were.
	if (std::strcmp(parsed.AsCString(kVarXMLTag, ""), kListTag) != 0)
		return zerr_failed;
	{
		bWriteLock hold(this);
		zRecord* root = root_locked();
		if (root == nullptr)
			return zerr_failed;
		root->Copy(parsed, true, false);
		// A file without a version keeps the version the table already has.
		fVersion = parsed.AsInt32(kFieldVersion, fVersion);
		// The new presets have not been asked about yet, so the next prepare must run in full.
		fPrepared = false;
	}
	// The presets loaded whatever the write-back does: a file that cannot
	// be written now keeps its presets, and the uuids go out with the next save.
	if (assign_missing_uuids()) {
		if (int32_t err = SaveToFile(path); err < 0)
			zTrace::Default()->TraceNote("export presets: cannot write the uuids back to %s (%d)\n", path, int(err));
	}
	return 0;
}

int32_t bExportPresets::merge_resource_file(const char* path)
{
	zRecord shipped;
	if (zXML::ParseFile(zXML::kOptAttributes, &shipped, path) != 0)
		return zerr_failed;
	// A shipped list without a version counts as version 1.
	const int32_t shippedVersion = shipped.AsInt32(kFieldVersion, 1);
	{
		bWriteLock hold(this);
		zRecord* root = root_locked();
		if (root == nullptr || fVersion >= shippedVersion)
			return 0;
		const int32_t before = fVersion;
		for (const zRecord* preset : shipped.Children()) {
			const int32_t since = preset->AsInt32(kFieldMergeVersion, 0);
			const char* name = preset->AsCString(kKeyName, nullptr);
			// With the user's list at version 3 and the shipped one at 5, presets marked 4 or 5
			// are added and those marked 3 or lower are not. A preset that the user deleted at
			// version 3 therefore does not come back. An existing usable preset of the same name
			// wins over the shipped one.
			if (since == 0 || since <= before || name == nullptr || find_locked(name) != nullptr)
				continue;
			root->AddChild(copy_of(*preset));
		}
		// Raised even when nothing was added, so the same shipped list is not merged again.
		fVersion = shippedVersion;
		root->SetInt32(kFieldVersion, shippedVersion);
	}
	// The added presets need an answer from their formats; this takes the lock itself and so waits
	// until the block has ended.
	mark_supported();
	return 0;
}

// Returns true when at least one preset got a uuid. Existing ones are kept, so a preset has the
// same uuid from one save to the next.
bool bExportPresets::assign_missing_uuids()
{
	bWriteLock hold(this);
	zRecord* root = root_locked();
	if (root == nullptr)
		return false;
	bool added = false;
	for (zRecord* preset : root->Children()) {
		if (preset->ExistsID(kKeyUUID))
			continue;
		zString uuid;
		// An empty text means none could be made. The preset stays without and gets another chance
		// on the next call.
		if (*zIDGenerator::GenerateUUID(uuid) == '\0')
			continue;
		preset->SetCString(kKeyUUID, uuid);
		added = true;
	}
	return added;
}

int32_t bExportPresets::Save()
{
	zString path;
	if (int32_t err = UserFilePath(path); err < 0)
		return err;
	return SaveToFile(path);
}

// The tree is copied under the read lock and written from the copy, so a slow disk does not hold
// up other users of the table.
int32_t bExportPresets::SaveToFile(const char* path)
{
	assign_missing_uuids();
	zRecord copy;
	{
		bReadLock hold(this);
		const zRecord* root = root_locked();
		if (root == nullptr)
			return zerr_failed;
		copy.Copy(*root, true, false);
	}
	return zXML::WriteFile(zXML::kOptAttributes | zXML::kOptIndent, &copy, path, "\n", 0);
}

void bExportPresets::prepare()
{
	// Pairs with the release store below: a thread that sees true also sees the marks and removals
	// made before it. LoadFile and Clear reset the flag. Two threads that both see false do the
	// work twice, with the same outcome.
	if (fPrepared.load(std::memory_order_acquire))
		return;
	// Must run before the write lock is taken, because it takes the locks itself and calls the
	// plug-ins in between.
	mark_supported();
	bWriteLock hold(this);
	drop_other_os_locked();
	fPrepared.store(true, std::memory_order_release);
}

// The formats are plug-ins: the encoder records are copied under the
// lock, the plug-ins asked without it, and the answers written back to
// the presets that are still there.
void bExportPresets::mark_supported()
{
	// One preset's ID and a private copy of its encoder, so that nothing in the table is touched
	// while the plug-ins run.
	struct Asked {
		int32_t recordID;
		zRecord encoder;
	};
	std::vector<std::unique_ptr<Asked>> asked;
	{
		bReadLock hold(this);
		const zRecord* root = root_locked();
		if (root == nullptr)
			return;
		for (const zRecord* preset : root->Children()) {
			// A preset whose encoder names no format is not asked about and keeps the mark it has.
			if (format_of(preset->Child(0)) == nullptr)
				continue;
			auto entry = std::make_unique<Asked>();
			entry->recordID = preset->RecordID();
			entry->encoder.Copy(*preset->Child(0), true, false);
			asked.push_back(std::move(entry));
		}
	}
	std::vector<Support> answers;
	std::vector<uint32_t> formats;
	for (const auto& entry : asked) {
		const char* format = format_of(&entry->encoder);
		uint32_t id = 0;
		bool supported = false;
		// An unknown format leaves the preset unsupported, which hides it from the queries without
		// deleting it.
		if (moFiles::GetFormatID(format, &id) == 0) {
			supported = moFiles::IsOutputSupported(format, entry->encoder);
			// Each format counts once: three supported presets in two formats give a count of 2.
			if (supported && std::find(formats.begin(), formats.end(), id) == formats.end())
				formats.push_back(id);
		}
		answers.push_back(Support{entry->recordID, supported});
	}
	bWriteLock hold(this);
	for (const Support& answer : answers) {
		// The preset may have been removed while no lock was held, in which case its answer is
		// dropped.
		if (zRecord* preset = GetRecord(answer.recordID); preset != nullptr)
			preset->SetBool(kKeyPresetSupported, answer.supported);
	}
	fSupportedFormats = int32_t(formats.size());
}

void bExportPresets::drop_other_os_locked()
{
	zRecord* root = root_locked();
	if (root == nullptr)
		return;
	// The IDs are collected first because RemoveRecord changes the list of children being walked.
	// A preset that names no system stays.
	std::vector<int32_t> dropped;
	for (const zRecord* preset : root->Children()) {
		const char* os = preset->AsCString(kFieldOnlyForOS, nullptr);
		if (os != nullptr && std::strcmp(os, kPresetPlatformName) != 0)
			dropped.push_back(preset->RecordID());
	}
	for (int32_t id : dropped)
		RemoveRecord(id);
}

// Appends a preset without looking for one of the same name; callers that want names to be unique
// check first. It counts as supported at once, and its uuid follows from assign_missing_uuids, at
// the latest when the list is saved.
int32_t bExportPresets::add_preset_locked(const char* name, const zRecord* encoder, int32_t* indexOut)
{
	zRecord* root = root_locked();
	if (root == nullptr || name == nullptr)
		return zerr_failed;
	auto* preset = new zRecord(kPresetTag);
	preset->SetCString(kKeyName, name);
	preset->SetCString(kKeyType, kEncoderType);
	preset->SetBool(kKeyPresetSupported, true);
	if (encoder != nullptr)
		preset->AddChild(copy_of(*encoder));
	root->AddChild(preset);
	// The ID is read after AddChild, when the record has become part of the table. The root
	// variable tells observers which preset is new.
	root->SetInt32(kKeyNewPreset, preset->RecordID(), kNotifyAlways);
	// The position among all presets, including those that the queries hide: 4 after the fifth was
	// added.
	if (indexOut != nullptr)
		*indexOut = root->ChildCount() - 1;
	return 0;
}

int32_t bExportPresets::AddPreset(const char* name, const zRecord* encoder, int32_t* indexOut)
{
	bWriteLock hold(this);
	return add_preset_locked(name, encoder, indexOut);
}

int32_t bExportPresets::DeletePreset(const char* name)
{
	prepare();
	bWriteLock hold(this);
	zRecord* root = root_locked();
	if (root == nullptr || name == nullptr)
		return zerr_failed;
	// Searches by name alone, unlike find_locked, so an unsupported preset can be deleted too.
	zRecord* preset = root->FindChildByStrVariable(kKeyName, name, false, UINT32_MAX, zRecord::kMatchEqual);
	if (preset == nullptr)
		return zerr_failed;
	// Read before the removal, as the pointer is no good afterwards.
	const int32_t id = preset->RecordID();
	RemoveRecord(id);
	root->SetInt32(kKeyDeletePreset, id, kNotifyAlways);
	return 0;
}

// Stores encoder under name and leaves one preset of that name. The first usable one is kept and
// only its encoder changes, so its record ID and uuid survive. Without a usable one a new preset
// is added and nothing is removed.
int32_t bExportPresets::ReplacePreset(const char* name, const zRecord& encoder)
{
	prepare();
	bWriteLock hold(this);
	zRecord* kept = find_locked(name);
	if (kept == nullptr)
		return add_preset_locked(name, &encoder, nullptr);
	kept->Child(0)->Copy(encoder, true, false);
	zRecord* root = root_locked();
	std::vector<int32_t> others;
	for (const zRecord* preset : root->Children()) {
		// This also finds same-named presets that find_locked passes over. Of three called "Web",
		// the two besides the kept one go.
		if (preset != kept && std::strcmp(preset->AsCString(kKeyName, ""), name) == 0)
			others.push_back(preset->RecordID());
	}
	for (int32_t id : others) {
		RemoveRecord(id);
		root->SetInt32(kKeyDeletePreset, id, kNotifyAlways);
	}
	root->SetInt32(kKeyNewPreset, kept->RecordID(), kNotifyAlways);
	return 0;
}

// Hands out copies, so the caller can go on using them without the lock. The uuid is empty when
// the preset has none yet.
int32_t bExportPresets::GetPreset(const char* name, zRecord* encoderOut, zString* uuidOut)
{
	if (encoderOut == nullptr)
		return zerr_bad_argument;
	prepare();
	bReadLock hold(this);
	const zRecord* preset = find_locked(name);
	if (preset == nullptr)
		return zerr_failed;
	encoderOut->Copy(*preset->Child(0), true, false);
	if (uuidOut != nullptr)
		uuidOut->SetString(preset->AsCString(kKeyUUID, ""));
	return 0;
}

// Changes the encoder child only; name, record ID and uuid stay. No new-preset notice is given,
// unlike in ReplacePreset.
int32_t bExportPresets::set_encoder_locked(const char* name, const zRecord& encoder)
{
	zRecord* preset = find_locked(name);
	if (preset == nullptr)
		return zerr_failed;
	preset->Child(0)->Copy(encoder, true, false);
	return 0;
}

int32_t bExportPresets::SetPresetEncoder(const char* name, const zRecord& encoder)
{
	prepare();
	bWriteLock hold(this);
	return set_encoder_locked(name, encoder);
}

int32_t bExportPresets::GetPresetFormat(const char* name, zString& formatOut)
{
	prepare();
	bReadLock hold(this);
	const zRecord* preset = find_locked(name);
	const char* format = preset != nullptr ? format_of(preset->Child(0)) : nullptr;
	if (format == nullptr)
		return zerr_failed;
	formatOut.SetString(format);
	return 0;
}

// Takes the first match in list order, and a null or empty format accepts any preset.
int32_t bExportPresets::FindPresetForFormat(zString& nameOut, const char* format)
{
	prepare();
	bReadLock hold(this);
	const zRecord* root = root_locked();
	if (root == nullptr)
		return zerr_failed;
	const bool anyFormat = format == nullptr || format[0] == '\0';
	for (const zRecord* preset : root->Children()) {
		if (!is_encoder(*preset) || !is_supported(*preset))
			continue;
		const zRecord* encoder = preset->Child(0);
		const char* own = format_of(encoder);
		// A preset without an encoder child matches every format, as it does in BuildPresetMenu.
		if (anyFormat || encoder == nullptr || (own != nullptr && std::strcmp(own, format) == 0)) {
			nameOut.SetString(preset->AsCString(kKeyName, kNoName));
			return 0;
		}
	}
	return zerr_failed;
}

// The encoder's children are its tracks. The first one of the media type is copied out, and having
// none is an error.
int32_t bExportPresets::GetPresetTrack(const char* name, uint32_t mediaType, moMediaRecord& trackOut)
{
	prepare();
	bReadLock hold(this);
	const zRecord* preset = find_locked(name);
	if (preset == nullptr)
		return zerr_failed;
	for (const zRecord* track : preset->Child(0)->Children()) {
		if (track->AsUInt32(kMoType, 0) == mediaType) {
			trackOut.Copy(*track, true, false);
			return 0;
		}
	}
	return zerr_failed;
}

void bExportPresets::BuildPresetMenu(zRecord& menuOut, const char* format, bPresetTitles titles)
{
	// Holds copies of the texts, since the originals belong to table records that may change once
	// the lock is released.
	struct Item {
		std::string name;
		std::string format;
	};
	std::vector<Item> items;
	bool withFormat = false;
	prepare();
	{
		bReadLock hold(this);
		const zRecord* root = root_locked();
		if (root == nullptr)
			return;
		// The format is shown only when it tells presets apart, that is, when more than one format
		// is supported.
		withFormat = titles == bPresetTitles::kWithFormat && fSupportedFormats > 1;
		const bool anyFormat = format == nullptr || format[0] == '\0';
		for (const zRecord* preset : root->Children()) {
			const char* name = preset->AsCString(kKeyName, nullptr);
			if (!is_encoder(*preset) || name == nullptr || !is_supported(*preset))
				continue;
			const char* own = format_of(preset->Child(0));
			if (anyFormat || preset->Child(0) == nullptr || (own != nullptr && std::strcmp(own, format) == 0))
				items.push_back(Item{name, own != nullptr ? own : ""});
		}
	}
	// Titles are looked up after the lock is gone: the localisation is
	// another library's.
	for (size_t i = 0; i < items.size(); i++) {
		auto* item = new zRecord;
		if (withFormat) {
			const zString title = bGuiHooks::Current().Lookup(items[i].name.c_str());
			zString text;
			text.sprintf("%s (%s)", title.String(), items[i].format.c_str());
			item->SetCString(kKeyMenuTitle, text);
		} else {
			item->SetCString(kKeyMenuTitle, items[i].name.c_str());
		}
		// The command keeps the name as stored, even where the title is localised, so it can be
		// used to find the preset again.
		item->SetCString(kKeyMenuCommand, items[i].name.c_str());
		// Numbers the entries of this menu, not the presets in the list. With A, an unsupported B
		// and then C, the entry for C gets 1.
		item->SetInt32(kFieldMenuIndex, int32_t(i));
		menuOut.AddChild(item);
	}
}

// Works on a copy of the encoder, so the format plug-in and its title lookups run without the
// table lock.
int32_t bExportPresets::DescribePreset(const char* name, zString& textOut)
{
	zRecord encoder;
	if (int32_t err = GetPreset(name, &encoder, nullptr); err < 0)
		return err;
	xRef<moXIMovieFile> format = file_interface_of(encoder);
	if (!format)
		return zerr_failed;
	return format->DescribeSettings(encoder, textOut, localize);
}

int32_t bExportPresets::GetPresetBitRate(const char* name, int32_t* bitsPerSecond)
{
	zRecord encoder;
	if (int32_t err = GetPreset(name, &encoder, nullptr); err < 0)
		return err;
	xRef<moXIMovieFile> format = file_interface_of(encoder);
	if (!format)
		return zerr_failed;
	return format->GetTotalBitRate(encoder, bitsPerSecond);
}

// Takes over the presets that a document's outputs were made with. An output's first child is its
// encoder: it replaces that of a usable preset with the same name, or becomes a new preset.
// Outputs without a name or an encoder are skipped.
void bExportPresets::MergeDocumentPresets(const zRecord& outputs)
{
	prepare();
	{
		// One lock for the whole loop, so readers see the list either before or after the merge.
		bWriteLock hold(this);
		for (const zRecord* output : outputs.Children()) {
			const char* name = output->AsCString(kMoOutPresetName, nullptr);
			const zRecord* encoder = output->Child(0);
			if (name == nullptr || name[0] == '\0' || encoder == nullptr)
				continue;
			if (set_encoder_locked(name, *encoder) < 0)
				add_preset_locked(name, encoder, nullptr);
		}
	}
	// Takes the write lock itself, hence its place after the block.
	assign_missing_uuids();
}

void bExportPresets::Clear()
{
	bWriteLock hold(this);
	if (zRecord* root = root_locked(); root != nullptr) {
		root->MakeEmpty();
		// Emptying the root takes its tag away as well. LoadFile refuses a list without that tag,
		// so a file saved after Clear needs it back.
		root->SetCString(kVarXMLTag, kListTag);
	}
	fVersion = 1;
	fSupportedFormats = 0;
	// Makes the next query mark and filter whatever is added from now on.
	fPrepared = false;
}
