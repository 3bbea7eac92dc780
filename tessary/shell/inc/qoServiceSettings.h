#pragma once
#include "cHttpSession.h"
#include "zString.h"

class zRecord;

// Where the application's web requests go: the scheme and host (and
// port) of each server, https unless a setting says otherwise, and the
// HTTP client's settings (a CA file of its own, say). The paths are
// fixed by each caller.
struct qoServiceSettings {
	zString gatewayURL = "https://api.glimova.com";  // the streaming service's JSON gateway
	zString updateURL = "https://www.vantrel.com";   // the maker's update server
	zString logURL = "https://www.vantrel.com";      // the maker's log collection
	zString webURL = "https://www.glimova.com";      // the streaming service's web site, for people
	cHttpSessionSettings http;
};

// The preferences group that names the streaming service's servers.
constexpr const char* kServicePrefsGroup = "service";

// The settings with what the preferences group "service" names put over
// them: "gateway_url" (the JSON gateway) and "web_url" (the web site),
// each taken only as an https address, since the login travels to the
// gateway; and "ca_file", the certificates every server is then checked
// against in place of the system's. Anything missing or refused keeps
// the given value.
qoServiceSettings service_settings_from_prefs(const zRecord& group, const qoServiceSettings& base);
