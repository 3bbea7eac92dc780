#pragma once
#include <cstdint>
#include <string>

// Passwords kept in the desktop's Secret Service (the user's default
// keyring), one for each URL and user name. They never go into documents,
// preference files, traces or logs: whoever needs one asks here.
//
// Every call is synchronous: it talks to the service over the session bus
// and waits for the answer. Safe from any thread. A session without a
// Secret Service (no session bus, or nobody owning the service's name)
// answers zerr_unavailable, and the caller keeps no password at all.
class zSecrets {
public:
	// Stores the password under the URL and user, replacing any earlier
	// one. zerr_bad_argument for a null or empty URL or password (the user
	// may be empty, never null); zerr_unavailable when the service cannot
	// keep it.
	static int32_t Store(const char* url, const char* user, const char* password);
	// The password stored under the URL and user. zerr_not_found (out
	// emptied) when none is; zerr_unavailable without a service.
	static int32_t Lookup(const char* url, const char* user, std::string* outPassword);
	// Forgets the password of the URL and user. 0 also when there was none.
	static int32_t Clear(const char* url, const char* user);
};
