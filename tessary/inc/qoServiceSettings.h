#pragma once
#include "cHttpSession.h"
#include "zString.h"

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
