/*
 * Sends the broadcaster's service calls as HTTP GET requests. Each call builds a JSON object from
 * its arguments, and start_call encodes it into the last part of the URL and starts a session that
 * deletes itself when done. The answer arrives later as a notification to observerID, carrying a
 * copy of the request record, so the tag or request lets the receiver tell calls apart. Passwords
 * are put into a call only as their SHA-1 in hex.
 */
#include "qoServiceCalls.h"

#include <initializer_list>

#include "qoJSON.h"
#include "qoServiceAccount.h"
#include "qoSilentHTTPSession.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zURLString.h"

namespace {

constexpr int32_t kCallTimeoutSeconds = 5;

struct Member {
	// Written as it is, so it must not contain characters that JSON escapes; value is escaped.
	const char* name;
	const char* value;
};

// Whether the first member has its blanks and apostrophes made "-" (the
// service reads that member as an identifier).
enum class qoFirstMember { kAsEscaped, kDashed };

// The members as one JSON object without blanks, each a string; with
// networks (not null) a last member "additionalNetworks" as an array of
// strings, followed by a blank before the closing brace.
zString json_object(std::initializer_list<Member> members, qoFirstMember first,
	const char* const* networks = nullptr, int32_t networkCount = 0)
{
	// For example, brandId "my brand" and userName "guest" with kDashed give
	// {"brandId":"my-brand","userName":"guest"}.
	zString text = "{";
	zString escaped;
	bool isFirst = true;
	for (const Member& member : members) {
		json_escape(escaped, member.value);
		if (isFirst && first == qoFirstMember::kDashed) {
			// Applied after escaping and to the first member alone; a user name or tagline keeps
			// its blanks.
			escaped.ReplaceChar(' ', '-');
			escaped.ReplaceChar('\'', '-');
		}
		if (!isFirst)
			text += ",";
		text += "\"";
		text += member.name;
		text += "\":\"";
		text += escaped;
		text += "\"";
		isFirst = false;
	}
	// This part opens with a comma, so networks need at least one member before them. A list that
	// is not null but empty gives "additionalNetworks":[] }.
	if (networks != nullptr) {
		text += ",\"additionalNetworks\":[";
		for (int32_t i = 0; i < networkCount; i++) {
			text += i > 0 ? ",\"" : "\"";
			text += json_escape(escaped, networks[i]);
			text += "\"";
		}
		text += "] }";
	} else {
		text += "}";
	}
	return text;
}

void start_call(const qoServiceSettings& settings, int32_t observerID, const zRecord& request,
	const char* method, const zString& object)
{
	zString encoded;
	// The object contains quotes and braces, which a URL path can't carry as they are.
	zURLString::Encode(encoded, object);
	zString url = settings.gatewayURL;
	url += "/json.php/";
	url += method;
	url += "/";
	url += encoded;
	auto* session = new qoSilentHTTPSession(qoSessionLife::kSelfDeleting, settings.http);
	// The session may already be deleted when Start returns, so it must not be touched afterwards.
	// Start copies the request, so a temporary one will do.
	session->Start(url, observerID, request, kCallTimeoutSeconds);
}

// 'what' is stored as a number: observer handlers deliver a record under
// its 'what' read as one, and a four-character text would arrive as 0.
zRecord tagged_request(uint32_t tag)
{
	zRecord request;
	request.SetUInt32(kVarWhat, tag);
	return request;
}

}  // namespace

void broadcaster_get_channels_by_login(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* userName, const char* password)
{
	zString digest;
	sha1_hex_lower(digest, password);
	start_call(settings, observerID, tagged_request(tag), "Broadcaster.getChannelsByLogin",
		json_object({{"brandId", brandID}, {"userName", userName}, {"sha1Password", digest}},
			qoFirstMember::kDashed));
}

// Takes a whole request record instead of a tag, so the caller can add fields that come back with
// the answer.
void get_streaming_server_by_login(const qoServiceSettings& settings, int32_t observerID,
	const zRecord& request, const char* channelURL, const char* userName, const char* password)
{
	zString digest;
	sha1_hex_lower(digest, password);
	start_call(settings, observerID, request, "Glimova.getStreamingServerByLogin",
		json_object({{"channelUrl", channelURL}, {"userName", userName}, {"sha1Password", digest}},
			qoFirstMember::kDashed));
}

void broadcaster_get_server(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* channelCode, const char* sessionID)
{
	start_call(settings, observerID, tagged_request(tag), "Broadcaster.getServer",
		json_object({{"brandId", brandID}, {"channelCode", channelCode}, {"sessionId", sessionID}},
			qoFirstMember::kDashed));
}

void broadcaster_refresh_session(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* sessionID)
{
	start_call(settings, observerID, tagged_request(tag), "Broadcaster.refreshSession",
		json_object({{"brandId", brandID}, {"sessionId", sessionID}}, qoFirstMember::kDashed));
}

void broadcaster_logout(const qoServiceSettings& settings, int32_t observerID, uint32_t tag,
	const char* brandID, const char* sessionID)
{
	start_call(settings, observerID, tagged_request(tag), "Broadcaster.logout",
		json_object({{"brandId", brandID}, {"sessionId", sessionID}}, qoFirstMember::kDashed));
}

void broadcaster_get_sharing_capabilities(const qoServiceSettings& settings, int32_t observerID,
	const zRecord& request, const char* brandID, const char* channelCode, const char* sessionID)
{
	start_call(settings, observerID, request, "Broadcaster.getSharingCapabilities",
		json_object({{"brandId", brandID}, {"channelCode", channelCode}, {"sessionId", sessionID}},
			qoFirstMember::kAsEscaped));
}

void broadcaster_set_tagline(const qoServiceSettings& settings, int32_t observerID, const zRecord& request,
	const char* brandID, const char* channelCode, const char* sessionID, const char* tagline,
	const char* const* networks, int32_t count)
{
	// Null networks would make json_object leave the member out, so a non-null list with count 0
	// is passed and the call still sends an empty array. Its element is not read.
	static const char* const kNone[] = {nullptr};
	start_call(settings, observerID, request, "Broadcaster.setTagline",
		json_object({{"brandId", brandID}, {"channelCode", channelCode}, {"sessionId", sessionID},
						{"tagline", tagline}},
			qoFirstMember::kAsEscaped, networks != nullptr ? networks : kNone, networks != nullptr ? count : 0));
}
