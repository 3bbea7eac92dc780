#pragma once
#include <cstdint>

#include "qoServiceSettings.h"

class zRecord;

// The streaming service's web API calls. Each builds one GET of the JSON
// gateway ("/json.php/<method>/<object>", the object's members as JSON
// strings, URL-encoded as one path segment), starts a self-deleting
// request with a 5 s time-out and returns at once; the reply reaches the
// observer as a copy of the request record (a fresh one holding only
// 'what' = tag, or the caller's own) whose first child is the reply
// (see qoSilentHTTPSession). Passwords travel only as their SHA-1. Main
// thread.

void broadcaster_get_channels_by_login(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* userName, const char* password);
void get_streaming_server_by_login(const qoServiceSettings& settings, int32_t observerID,
	const zRecord& request, const char* channelURL, const char* userName, const char* password);
void broadcaster_get_server(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* channelCode, const char* sessionID);
void broadcaster_refresh_session(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* sessionID);
void broadcaster_logout(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* sessionID);
void broadcaster_get_sharing_capabilities(const qoServiceSettings& settings, int32_t observerID,
	const zRecord& request, const char* brandID, const char* channelCode, const char* sessionID);
// networks: count names ("twitter", "facebook" ...), sent as an array.
void broadcaster_set_tagline(const qoServiceSettings& settings, int32_t observerID, const zRecord& request,
	const char* brandID, const char* channelCode, const char* sessionID, const char* tagline,
	const char* const* networks, int32_t count);
