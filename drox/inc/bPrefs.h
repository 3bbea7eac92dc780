#pragma once
#include <cstdint>

#include "zStringID.h"

class zRecord;
class zVariable;

// The application's preference keys ('vp..'), registered by the document
// library's module with their field names (bModule.h).
constexpr zVarID kPrefBackgroundCheckerboard = 'vpCb';
constexpr zVarID kPrefOpenLastDocument = 'vpOL';
constexpr zVarID kPrefOutputAspectRatio = 'vpAR';
constexpr zVarID kPrefDropShadows = 'vpPS';
constexpr zVarID kPrefInterpolateIcons = 'vpPI';
constexpr zVarID kPrefPreviewFPS = 'vpPP';
constexpr zVarID kPrefPresenterQuality = 'vpPq';
constexpr zVarID kPrefPresenterFPS = 'vpPf';
constexpr zVarID kPrefScaleVideo = 'vpPV';
constexpr zVarID kPrefCaptureDeviceSize = 'vpCS';
constexpr zVarID kPrefDeviceDeinterlace = 'vpDI';
constexpr zVarID kPrefYUVTexture = 'vp-Y';
constexpr zVarID kPrefGPUCompression = 'vpGC';
constexpr zVarID kPrefMultitexturing = 'pMTx';
constexpr zVarID kPrefUpdateAutomatic = 'vpUA';
constexpr zVarID kPrefUpdateLastCheck = 'vpUL';
constexpr zVarID kPrefUpdateSeenVersion = 'vpUS';
constexpr zVarID kPrefDirectDownloadURL = 'vpDU';

// 'vpPP' holding this code means the display's own rate.
constexpr int32_t kPreviewFPSMonitor = 'mon.';

// A handle on one section of the preferences record: one getter and one
// setter per key. Empty (no section), every getter answers its default
// and every setter -1, writing nothing. Not owning; main thread, as the
// record it points into.
class bPrefsSection {
public:
	static constexpr int32_t kMaxRecentFiles = 15;
	// The fastest display clock a rate in 'vpPP' asks for.
	static constexpr int32_t kMaxPreviewFPS = 240;

	bPrefsSection() = default;
	explicit bPrefsSection(zRecord* section) : fSection(section) {}

	void SetSection(zRecord* section) { fSection = section; }
	zRecord* Section() const { return fSection; }
	bool IsEmpty() const { return fSection == nullptr; }

	// "general"
	bool GetOpenLastDocument() const;  // true by default
	int32_t SetOpenLastDocument(bool on);
	bool GetBackgroundCheckerboard() const;  // true by default
	int32_t SetBackgroundCheckerboard(bool on);
	int32_t GetOutputAspectRatio(int32_t def) const;

	// "performance"
	bool GetDropShadows(bool def) const;
	int32_t SetDropShadows(bool on);
	bool GetInterpolateIcons(bool def) const;
	int32_t SetInterpolateIcons(bool on);
	// 'vpPP' as the frame rate: a number, or kPreviewFPSMonitor. The
	// preferences window also keeps its check box in the same key, so a
	// bool there (or the 0 a file keeps for "off") reads as the default:
	// never as a rate of one frame a second. So does a rate outside 1 to
	// kMaxPreviewFPS, which would stop the display clock.
	int32_t GetPreviewFPS(int32_t def) const;
	int32_t SetPreviewFPS(int32_t fps);
	// 'vpPP' as the check box: a bool reads as itself, a rate (or
	// kPreviewFPSMonitor) as on, 0 as off. Turning it on keeps a rate
	// already there and otherwise leaves the key empty, which reads as on
	// with the default true that every caller passes: a stored true would
	// come back from the file as the number 1.
	bool GetPreviewFPSFlag(bool def) const;
	int32_t SetPreviewFPSFlag(bool on);
	int32_t GetPresenterQuality(int32_t def) const;  // 'auto', 'high', 'low.'
	int32_t SetPresenterQuality(int32_t code);
	int32_t GetPresenterFPS(int32_t def) const;  // 'auto' or frames a second
	int32_t SetPresenterFPS(int32_t fps);

	// "advanced"
	bool GetScaleVideo(bool def) const;
	int32_t SetScaleVideo(bool on);
	int32_t GetCaptureDeviceSize(int32_t def) const;  // 'low.', 'redu', 'nati'
	int32_t SetCaptureDeviceSize(int32_t code);
	int32_t GetDeviceDeinterlace(int32_t def) const;  // 0, 'blnd', 'fhdw'
	int32_t SetDeviceDeinterlace(int32_t code);
	bool GetYUVTexture(bool def) const;
	int32_t SetYUVTexture(bool on);
	bool GetGPUCompression(bool def) const;
	int32_t SetGPUCompression(bool on);
	bool GetMultitexturing(bool def) const;
	int32_t SetMultitexturing(bool on);

	// "update". Text getters answer the stored text (a value of another
	// type formatted into buffer) or def, which may be null.
	bool GetUpdateAutomatic(bool def) const;
	int32_t SetUpdateAutomatic(bool on);
	int64_t GetUpdateLastCheck(int64_t def) const;  // seconds since 1970
	int32_t SetUpdateLastCheck(int64_t seconds);
	const char* GetUpdateSeenVersion(const char* def, char (&buffer)[64]) const;
	int32_t SetUpdateSeenVersion(const char* version);
	const char* GetDirectDownloadURL(const char* def, char (&buffer)[64]) const;
	int32_t SetDirectDownloadURL(const char* url);

	// The word with bit 0 set when drop shadows are on and bit 1 when
	// icons are interpolated (both on by default), its other bits kept.
	uint32_t GetIconFlags(uint32_t flags) const;

	// "mru": the recent files, newest first.
	int32_t MRUCount() const;
	const char* MRUFile(int32_t index, const char* def) const;
	// Puts the path first, drops its other entries and the oldest beyond
	// maximum: 0, or -1 for an empty handle or a null path.
	int32_t AddMRUFile(const char* path, int32_t maximum);
	void RemoveMRUFile(const char* path);

private:
	const zVariable* find(zVarID key) const;
	bool get_bool(zVarID key, bool def) const;
	int32_t get_int(zVarID key, int32_t def) const;
	int32_t get_code(zVarID key, int32_t def) const;
	int32_t set_bool(zVarID key, bool on);
	int32_t set_int(zVarID key, int32_t value);
	int32_t set_text(zVarID key, const char* text);
	const char* get_text(zVarID key, const char* def, char (&buffer)[64]) const;

	zRecord* fSection = nullptr;
};

// The whole preferences record: its root ("preferences", version 1), its
// sections made on demand, the dialogs' "don't show again" check boxes,
// and the keys of earlier versions moved to their current names. Made on
// the stack over the application's record for one use (bAppInterface);
// the record is not owned and nothing here saves it. Main thread.
class bPrefs {
public:
	static constexpr int32_t kVersion = 1;

	// Brings the record to the current version; a version 0 or missing
	// first moves the old keys.
	explicit bPrefs(zRecord& record);
	virtual ~bPrefs() = default;
	bPrefs(const bPrefs&) = delete;
	bPrefs& operator=(const bPrefs&) = delete;

	zRecord& Record() { return fRecord; }

	// The direct child tagged name; with create a new empty one appended
	// when there is none, else null.
	zRecord* FindSection(const char* name, bool create);
	zRecord* General(bPrefsSection& out);
	zRecord* Performance(bPrefsSection& out);
	zRecord* MRU(bPrefsSection& out);
	zRecord* Update(bPrefsSection& out);
	zRecord* Advanced(bPrefsSection& out);

	// The check box that stops a dialog from coming back: false until set.
	bool GetDialogCheckbox(const char* dialogName);
	void SetDialogCheckbox(const char* dialogName, bool checked);

	// Moves the values of the "qo_" and "ko_" keys of earlier versions to
	// the current names, as text.
	virtual void UpgradeOldKeys();

private:
	zRecord* section(const char* name, bPrefsSection& out);

	zRecord& fRecord;
};
