/*
 * Asks the update service for the latest version, stores it in the update preferences and answers
 * from there whether it is newer than the running one. Start opens a request whose reply its
 * caller must pass to OnReply, which fills the preferences and frees the checker for another
 * Start. The version functions work on text and stored values alone, without the network.
 */
#include "bUpdateCheck.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "bGuiHooks.h"
#include "qoSilentHTTPSession.h"
#include "zRecord.h"
#include "zTime.h"
#include "zURLString.h"
#include "zXML.h"
#include "zXPath.h"

namespace {

constexpr int32_t kMaxVersionChars = 43;
constexpr int32_t kUpdateTimeoutSeconds = 20;

bool is_web_url(const char* text)
{
	zURLParts parts;
	return zURLString::Split(text, &parts) == 0 && parts.host.Length() > 0
		&& (zString::strcasecmp(parts.scheme, "http") == 0 || zString::strcasecmp(parts.scheme, "https") == 0);
}

const char* text_at(const zRecord& reply, const char* path)
{
	const zRecord* node = zXPath::Exact(&reply, path);
	return node != nullptr ? node->AsCString(kVarXMLText, nullptr) : nullptr;
}

}  // namespace

bool parse_version(const char* text, int32_t* major, int32_t* minor, int32_t* patch)
{
	int32_t* numbers[] = {major, minor, patch};
	for (int32_t* number : numbers)
		*number = 0;
	if (text == nullptr)
		return false;
	// The copy is needed because strtok_r writes into its text. Its extra zero byte keeps a
	// cut-off version terminated.
	char copy[kMaxVersionChars + 1] = {};
	std::strncpy(copy, text, kMaxVersionChars);
	char* state = nullptr;
	bool firstRead = false;
	int index = 0;
	for (char* token = strtok_r(copy, ".,", &state); token != nullptr && index < 3;
		token = strtok_r(nullptr, ".,", &state), index++) {
		char* end = nullptr;
		const long value = std::strtol(token, &end, 10);
		// A token that doesn't start with a number leaves its zero but still uses up its place:
		// "2.x.4" gives 2, 0, 4. Trailing letters are ignored, so "1b3" counts as 1.
		if (end == token)
			continue;
		*numbers[index] = int32_t(std::clamp<long>(value, INT32_MIN, INT32_MAX));
		if (index == 0)
			firstRead = true;
	}
	// The later numbers are optional; only a missing first one makes the text no version.
	return firstRead;
}

int compare_versions(const char* a, const char* b)
{
	int32_t av[3];
	int32_t bv[3];
	parse_version(a, &av[0], &av[1], &av[2]);
	parse_version(b, &bv[0], &bv[1], &bv[2]);
	// Parts are compared as numbers from the left, so "1.10" is newer than "1.9", and missing
	// parts count as zero, so "2" equals "2.0".
	for (int i = 0; i < 3; i++) {
		if (av[i] != bv[i])
			return av[i] > bv[i] ? 1 : -1;
	}
	return 0;
}

bool update_seen_is_newer(const zRecord& update, const char* version)
{
	const char* seen = update.AsCString(kUpdateSeenVersion, nullptr);
	return seen != nullptr && compare_versions(seen, version) > 0;
}

bool update_should_check(const zRecord& update, const char* version)
{
	// Once a newer version is on record, there is nothing further to ask for.
	return !update_seen_is_newer(update, version);
}

bool update_is_available(const zRecord& update, const char* version)
{
	return update.AsBool(kUpdateAutomatic, true) && update_seen_is_newer(update, version);
}

const char* format_last_update_check(const zRecord& update, zString& out)
{
	const int64_t seconds = update.AsInt64(kUpdateLastCheck, 0);
	bGuiHooks& hooks = bGuiHooks::Current();
	zString when;
	// Zero, also the default of a missing entry, stands for no check so far.
	if (seconds == 0) {
		out = hooks.Lookup("pref_update_last_check_never");
	} else if (zTime::IsToday(seconds) || zTime::IsYesterday(seconds)) {
		out = hooks.Lookup(zTime::IsToday(seconds) ? "date_today_at" : "date_yesterday_at");
		out += " ";
		out += zTime::AsTimeString(when, seconds);
	} else {
		out = zTime::AsDateString(when, seconds);
	}
	return out.String();
}

bUpdateChecker::bUpdateChecker(const qoServiceSettings& settings) : fSettings(settings) {}

bUpdateChecker::~bUpdateChecker()
{
	end_request();
}

void bUpdateChecker::end_request()
{
	// A request that is kept blocks Start, so clearing the pointer is what permits the next one.
	if (fRequest == nullptr)
		return;
	fRequest->Stop();
	delete fRequest;
	fRequest = nullptr;
}

void bUpdateChecker::Start(const char* productID, const char*, int32_t observerID, const zRecord& replyTemplate)
{
	if (fRequest != nullptr)
		return;
	const bool ours = productID != nullptr && std::strcmp(productID, "vantrel") == 0;
	zString url = fSettings.updateURL;
	url += ours ? "/updater/vantrel/update-mac.xml" : "/updater/quorvel/update-mac.xml";
	fRequest = new qoSilentHTTPSession(qoSessionLife::kKept, fSettings.http);
	fRequest->Start(url, observerID, replyTemplate, kUpdateTimeoutSeconds);
}

bool bUpdateChecker::OnReply(const zRecord& reply, zRecord& update)
{
	// The two texts read below point into this copy, so they stay valid after end_request has
	// deleted the request.
	const zRecord copy(reply);
	fLastError = copy.AsInt32("error", 0);
	fDone = true;
	end_request();
	const char* latest = text_at(copy, "/Update/LatestVersion/*");
	const char* address = text_at(copy, "/Update/UpdateUrl/*");
	// Both entries are required. Without one the preferences stay as they were, the time of the
	// last check included.
	if (latest == nullptr || address == nullptr)
		return false;
	update.SetCString(kUpdateSeenVersion, latest);
	update.SetInt64(kUpdateLastCheck, zTime::SecondsSince1970());
	// Only a web address is offered for download: anything else would be
	// opened as it stands.
	if (is_web_url(address))
		update.SetCString(kUpdateDownloadURL, address);
	else
		update.RemoveID(kUpdateDownloadURL);
	return true;
}

int32_t request_status(bool running, bool replied, int32_t lastError, uint32_t* word)
{
	// The bits are independent: a second check under way after a failed first one reports running,
	// replied and failed together, since Start resets neither the reply mark nor the error.
	uint32_t status = 0;
	if (running)
		status |= kRequestRunning;
	if (replied)
		status |= kRequestReplied;
	if (lastError != 0)
		status |= kRequestFailed;
	if (word != nullptr)
		*word = status;
	return lastError;
}

int32_t bUpdateChecker::Status(uint32_t* word) const
{
	return request_status(fRequest != nullptr, fDone, fLastError, word);
}

void bUpdateChecker::AddObserver(int32_t observerID)
{
	if (fRequest != nullptr)
		fRequest->AddObserver(observerID);
}
