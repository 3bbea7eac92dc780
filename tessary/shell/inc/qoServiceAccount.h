#pragma once
#include <cstdint>

#include "zRecord.h"
#include "zRefCount.h"
#include "zString.h"

// What the streaming service's replies taught the application: the login
// reply (session id, channels, sharing capabilities), the channel worked
// with, the publishing server and the user name. Nothing of it is
// written to disk. Counted: the creator holds the first reference.
// Main thread only.
class qoServiceAccount : public zRefCount {
public:
	qoServiceAccount();

	// Keeps a copy; a reply listing exactly one channel makes that
	// channel's code the current one.
	void SetLoginReply(const zRecord& reply);
	bool IsLoggedIn() const;
	const char* GetSessionID() const;  // null when none
	zRecord* GetChannels();            // the "channels" list, or null

	void SetChannelCode(const char* code);
	const char* GetChannelCode() const { return fChannelCode.String(); }
	bool HasChannel() { return find_channel() != nullptr; }
	const char* GetChannelTitle();         // null when none
	const char* GetChatPopupURL();         // null when none
	const char* GetSocialStreamPopupURL(); // null when none

	// Replaces the stored "sharingCapabilities" by a copy.
	void SetSharingCapabilities(const zRecord& capabilities);
	bool IsNetworkEnabled(const char* name);
	const char* GetNetworkActivationURL(const char* name);  // "%s" stands for the session id

	void SetServerURL(const char* url) { fServerURL = url; }
	bool HasServerURL() const { return fServerURL.Length() > 0; }
	const char* GetServerURL() const { return fServerURL.String(); }
	void SetUserName(const char* name) { fUserName = name; }
	const char* GetUserName() const { return fUserName.String(); }
	const char* GetBrandID() const { return fBrandID.String(); }

private:
	zRecord* find_channel();
	zRecord* find_popups();
	zRecord* find_network(const char* name);

	zRecord fLoginReply;
	zString fBrandID{"1"};
	zString fChannelCode;
	zString fServerURL;
	zString fUserName;
};

// The SHA-1 of the password's bytes as 40 lower-case hex digits (null
// counts as empty). Answers out's text.
const char* sha1_hex_lower(zString& out, const char* password);

// The texts of the alert a caller shows when a reply is no success.
struct qoServiceAlert {
	zString title;
	zString message;
};

// Whether a web call's reply (the first child of message, as the request
// runner posts it) is a success; the reply's JSON goes into out. When it
// is not, alert holds what to tell the operator. Main thread.
bool check_service_reply(const zRecord& message, zRecord& out, qoServiceAlert& alert);
