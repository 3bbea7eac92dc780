#pragma once
#include <cstdint>

#include "qoServiceSettings.h"
#include "zStringID.h"
#include "zString.h"

class qoSilentHTTPSession;
class zRecord;

// The keys of the preferences' "update" section that the check reads and
// writes (the section is a plain record here; the preferences own it).
constexpr zVarID kUpdateAutomatic = 'vpUA';    // bool, true when absent
constexpr zVarID kUpdateLastCheck = 'vpUL';    // int64 seconds since 1970, 0 (never) when absent
constexpr zVarID kUpdateSeenVersion = 'vpUS';  // text
constexpr zVarID kUpdateDownloadURL = 'vpDU';  // text, an http or https URL

// Bits of the status word of the update checker and the log uploader.
constexpr uint32_t kRequestRunning = 1;
constexpr uint32_t kRequestReplied = 2;
constexpr uint32_t kRequestFailed = 4;  // the last error is not 0
// The status word of a background request, stored in word when not null;
// answers the last error.
int32_t request_status(bool running, bool replied, int32_t lastError, uint32_t* word);

// Up to three numbers separated by "." or ",", missing ones 0; a text
// over 43 characters is read from its first 43. False when the first
// part is no number (the numbers are then 0).
bool parse_version(const char* text, int32_t* major, int32_t* minor, int32_t* patch);
// 1 when a is newer, -1 when b is, 0 when equal.
int compare_versions(const char* a, const char* b);
// The section names a seen version newer than version.
bool update_seen_is_newer(const zRecord& update, const char* version);
bool update_should_check(const zRecord& update, const char* version);
// Automatic checks on and a newer version seen.
bool update_is_available(const zRecord& update, const char* version);
// When the last check was, in the current language: never, today at,
// yesterday at, or the date. Answers out's text.
const char* format_last_update_check(const zRecord& update, zString& out);

// The background check for a newer version: one GET of the update file
// at a time, its reply posted to the observers (see qoSilentHTTPSession).
// Main thread only.
class bUpdateChecker {
public:
	explicit bUpdateChecker(const qoServiceSettings& settings = {});
	~bUpdateChecker();  // stops a running request: it posts nothing then
	bUpdateChecker(const bUpdateChecker&) = delete;
	bUpdateChecker& operator=(const bUpdateChecker&) = delete;

	// Nothing while a request runs. The template's 'what' names the reply.
	void Start(const char* productID, const char* marketingVersion, int32_t observerID,
		const zRecord& replyTemplate);
	// The reply record (the posted record's first child). Ends the
	// request, keeps its error, and stores the latest version, the time
	// and the download address in the update section; true when it did
	// (the caller then saves the preferences).
	bool OnReply(const zRecord& reply, zRecord& update);
	// The status word; answers the last error.
	int32_t Status(uint32_t* word) const;
	void AddObserver(int32_t observerID);  // to the running request only

private:
	void end_request();

	const qoServiceSettings fSettings;
	qoSilentHTTPSession* fRequest = nullptr;  // owned; null when none runs
	int32_t fLastError = 0;
	bool fDone = false;
};
