/*
 * Holds the login reply of the service as a record tree and answers questions about session,
 * channel, popups and sharing networks by searching it. The channel getters depend on
 * fChannelCode, set by SetChannelCode or by a login reply with exactly one channel. The free
 * functions hash a password for a request and turn a finished call's message into either parsed
 * data or the text of an alert.
 */
#include "qoServiceAccount.h"

#include <climits>
#include <cstring>

#include "qoJSON.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zSHA1.h"

namespace {

constexpr uint32_t kAnyDepth = UINT32_MAX;

zRecord* find_tagged(zRecord& root, const char* tag)
{
	return root.FindChildByStrVariable(kVarXMLTag, tag, true, kAnyDepth, zRecord::kMatchEqual);
}

zRecord* direct_child(zRecord* parent, const char* tag)
{
	// Accepting a null parent lets lookups be chained without a test at each level.
	if (parent == nullptr)
		return nullptr;
	return parent->FindChildByStrVariable(kVarXMLTag, tag, false, 1, zRecord::kMatchEqual);
}

// What an alert shows of a reply, which may be megabytes long: its first
// kShownReplyBytes bytes, cut before a UTF-8 sequence and marked as cut.
constexpr size_t kShownReplyBytes = 200;

void set_shown_reply(zString& out, const char* reply)
{
	// Reading one byte past the limit is enough to tell a long reply from one that fits, without
	// scanning all of it.
	size_t length = strnlen(reply, kShownReplyBytes + 1);
	if (length <= kShownReplyBytes) {
		out = reply;
		return;
	}
	length = kShownReplyBytes;
	// Bytes of the form 10xxxxxx continue a character. If a three-byte one fills offsets 199 to
	// 201, offset 200 is such a byte, so the cut moves back to 199 and the character is left out
	// whole.
	while (length > 0 && (static_cast<unsigned char>(reply[length]) & 0xC0) == 0x80)
		length--;
	out.SetString(reply, int32_t(length));
	out += "\u2026";
}

void set_cannot_connect(qoServiceAlert& alert)
{
	alert.title = "Cannot connect to glimova servers";
	alert.message = "Please try again later.";
}

void set_transport_error(qoServiceAlert& alert, int32_t code)
{
	alert.title = "Cannot connect to glimova servers";
	// HTTP statuses are coded downwards from zerr_http_status_base, so base minus 404 is shown as
	// 404.
	if (code >= zerr_http_status_unknown && code <= zerr_http_status_base)
		alert.message.sprintf("HTTP Error #%ld", long(zerr_http_status_base - code));
	else if (code == zerr_http_bad_url)
		alert.message = "A DNS failure occurred.  Check your network connection.";
	else if (code == zerr_socket_refused)
		alert.message = "Connection Refused";
	else if (code == zerr_socket_connect_failed)
		alert.message = "Unable to connect to host";
	else if (code == zerr_socket_host_not_found)
		alert.message = "Host lookup failed";
	else if (code == zerr_socket_timed_out)
		alert.message = "Connection Timeout";
	else
		alert.message.sprintf("Internal error message: %ld", long(code));
}

}  // namespace

qoServiceAccount::qoServiceAccount() = default;

void qoServiceAccount::SetLoginReply(const zRecord& reply)
{
	fLoginReply.Copy(reply, true, false);
	zRecord* channels = GetChannels();
	// With no channel or several, fChannelCode keeps its earlier value.
	if (channels != nullptr && channels->ChildCount() == 1)
		fChannelCode = channels->Child(0)->AsCString("channelCode", "");
}

bool qoServiceAccount::IsLoggedIn() const
{
	const char* session = GetSessionID();
	return session != nullptr && session[0] != 0;
}

const char* qoServiceAccount::GetSessionID() const
{
	return fLoginReply.AsCString("sessionId", nullptr);
}

zRecord* qoServiceAccount::GetChannels()
{
	return find_tagged(fLoginReply, "channels");
}

void qoServiceAccount::SetChannelCode(const char* code)
{
	if (!(fChannelCode == code))
		fChannelCode = code;
}

zRecord* qoServiceAccount::find_channel()
{
	// Without a chosen channel nothing is searched, so the title and popup getters return null.
	if (fChannelCode.Length() == 0)
		return nullptr;
	return fLoginReply.FindChildByStrVariable(zStringID::ID("channelCode"), fChannelCode, true, kAnyDepth,
		zRecord::kMatchEqual);
}

zRecord* qoServiceAccount::find_popups()
{
	return direct_child(find_channel(), "popups");
}

const char* qoServiceAccount::GetChannelTitle()
{
	zRecord* channel = find_channel();
	return channel != nullptr ? channel->AsCString("title", nullptr) : nullptr;
}

const char* qoServiceAccount::GetChatPopupURL()
{
	zRecord* popups = find_popups();
	return popups != nullptr ? popups->AsCString("chat", nullptr) : nullptr;
}

const char* qoServiceAccount::GetSocialStreamPopupURL()
{
	zRecord* popups = find_popups();
	return popups != nullptr ? popups->AsCString("socialstream", nullptr) : nullptr;
}

void qoServiceAccount::SetSharingCapabilities(const zRecord& capabilities)
{
	// The old record goes first, so that one set of capabilities remains. The new one must carry
	// the tag sharingCapabilities for find_network to reach it.
	if (zRecord* old = direct_child(&fLoginReply, "sharingCapabilities"))
		delete fLoginReply.RemoveChildPtr(old);
	fLoginReply.AddChild(new zRecord(capabilities));
}

zRecord* qoServiceAccount::find_network(const char* name)
{
	return direct_child(direct_child(direct_child(&fLoginReply, "sharingCapabilities"), "statusUpdate"), name);
}

bool qoServiceAccount::IsNetworkEnabled(const char* name)
{
	zRecord* network = find_network(name);
	return network != nullptr && network->AsBool("enabled", false);
}

const char* qoServiceAccount::GetNetworkActivationURL(const char* name)
{
	zRecord* network = find_network(name);
	return network != nullptr ? network->AsCString("activationUrl", nullptr) : nullptr;
}

const char* sha1_hex_lower(zString& out, const char* password)
{
	SHA1Context context;
	uint8_t digest[kSHA1HashSize];
	SHA1Reset(&context);
	// A null password adds no input and hashes like an empty one.
	if (password != nullptr)
		SHA1Input(&context, password, std::strlen(password));
	SHA1Result(&context, digest);
	char hex[2 * kSHA1HashSize + 1];
	static const char kDigits[] = "0123456789abcdef";
	for (size_t i = 0; i < kSHA1HashSize; i++) {
		// High half first: the byte 0xA7 becomes "a7".
		hex[2 * i] = kDigits[digest[i] >> 4];
		hex[2 * i + 1] = kDigits[digest[i] & 0xF];
	}
	hex[2 * kSHA1HashSize] = 0;
	out = hex;
	return out.String();
}

bool check_service_reply(const zRecord& message, zRecord& out, qoServiceAlert& alert)
{
	// qoSilentHTTPSession puts its reply under the request: text in "response", or a failure code
	// in "error". A reply with neither, as when no HTTP client could be made, ends in the general
	// alert at the bottom.
	const zRecord* reply = message.Child(0);
	if (reply == nullptr) {
		set_cannot_connect(alert);
		return false;
	}
	if (const char* response = reply->AsCString("response", nullptr)) {
		if (int32_t err = json_read(out, response); err < 0) {
			alert.title = "Cannot parse response from glimova servers";
			// A reply refused for its size is not shown at all.
			if (err == kErrJSONSyntax)
				set_shown_reply(alert.message, response);
			else
				alert.message.sprintf("The reply is larger or deeper than the application reads (%d).", err);
			return false;
		}
		// Only this path returns true; a readable reply without success is a refusal whose details
		// are taken from the first child.
		if (out.AsBool("success", false))
			return true;
		const zRecord* error = out.Child(0);
		if (error == nullptr) {
			set_cannot_connect(alert);
			return false;
		}
		const char* code = error->AsCString("code", "");
		alert.title = std::strstr(code, "E_AUTHENTICATION") != nullptr ? "Failed to authenticate with glimova"
																	   : "Request to glimova servers failed";
		zString said;
		said.sprintf("%s [%s]", error->AsCString("message", ""), code);
		zString shown;
		set_shown_reply(shown, said.String());
		alert.message.sprintf("\n\n%s", shown.String());
		return false;
	}
	if (reply->ExistsName("error")) {
		set_transport_error(alert, reply->AsInt32("error", 0));
		return false;
	}
	set_cannot_connect(alert);
	return false;
}
