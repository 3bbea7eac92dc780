#pragma once
#include <cstdint>

#include "xRef.h"
#include "zString.h"

class cLogger;
class zBuffer;

// Limits a session holds to whatever the server sends or asks.
struct cHttpSessionSettings {
	// Reply bodies above this fail with zerr_http_reply_too_large; the
	// response buffer grows as bytes arrive, never to an announced length.
	int32_t maxReplyBytes = 64 * 1024 * 1024;
	// Basic credentials travel in clear over http: refused unless allowed.
	bool allowBasicOverHttp = false;
	// PEM file of the certificate authorities to trust in place of the
	// system's; empty: the system's. Peers are verified either way.
	zString caFile;
};

// One HTTP request at a time to one configured URL, the reply body read
// into a buffer the caller owns. The transfer runs on the run loop of the
// thread that calls Request_Begin; completion is seen only while that
// thread runs its loop (Request_IsComplete, Request_BlockUntilComplete).
// The time-out is one of inactivity: every byte sent or received restarts
// it. Connections are kept alive between successful requests; a failure
// turns keep-alive off until a run of three failures ends in a success.
// Redirects are followed to http and https only, never from https to
// http (zerr_http_insecure_redirect); one to another origin (scheme, host
// or port) takes neither the body nor any credential (WSSE, Basic) along,
// and goes as a GET. TLS peers are always
// verified. Proxies come from the environment (http_proxy, https_proxy,
// all_proxy, no_proxy).
//
// Calling order: Configure, optionally SetLogger and one authentication
// setter, then per request Request_Begin, Request_IsComplete polls or one
// Request_BlockUntilComplete, the getters, and Request_End; every request
// begun is ended before the next. One thread at a time; no locks.
class cHttpSession {
public:
	static constexpr uint32_t kMethodPost = 'post';  // any other method code is GET

	// A new session; the caller deletes it.
	static cHttpSession* Factory(const cHttpSessionSettings& settings = {});
	virtual ~cHttpSession();
	cHttpSession(const cHttpSession&) = delete;
	cHttpSession& operator=(const cHttpSession&) = delete;

	// Holds one reference to the logger (which must not be null),
	// releasing the one held before.
	void SetLogger(cLogger* logger);
	virtual int32_t Configure(uint32_t method, const char* url, int32_t timeoutSeconds) = 0;
	// A method, a URL and a time-out above 0.
	virtual bool IsConfigured() const = 0;
	void SetBasicHTTPAuthentication(const char* user, const char* password);
	// A null text leaves the stored one unchanged.
	virtual void SetWSSEAuthorization(bool on, const char* user, const char* password) = 0;

	// Starts a request: 0, or the code (the request is then ended). The
	// content type may be null; the body is copied.
	virtual int32_t Request_Begin(zBuffer* response, const char* contentType, const void* body,
		int32_t bodySize) = 0;
	virtual void Request_Status(float* sent, float* received) = 0;  // 0 to 1; either may be null
	// Runs the loop once without waiting when not yet complete.
	virtual bool Request_IsComplete() = 0;
	virtual bool Request_BlockUntilComplete() = 0;
	// 0 for a status of 200 to 299; the failure's code; -1 before
	// completion; -(29000 + status) for other statuses, -29999 from 1000 up.
	// Failures to reach the server: zerr_socket_host_not_found,
	// zerr_socket_refused, zerr_socket_connect_failed (any other reason),
	// zerr_socket_timed_out; zerr_http_bad_url for a URL curl cannot read.
	virtual int32_t Response_StatusCode(uint32_t* status) = 0;
	virtual int32_t Response_ContentType(zString& out) = 0;       // -1 when none
	virtual int32_t Response_ContentLength(uint32_t* out) = 0;    // -1 (and 0) when none
	virtual void Request_Stop() = 0;                              // finishes with zerr_http_stopped
	virtual int32_t Request_ContentBytesRead() = 0;               // body bytes received
	virtual void Request_End() = 0;

protected:
	cHttpSession() = default;

	xRef<cLogger> fLogger;
	bool fBasic = false;
	zString fBasicUser;
	zString fBasicPassword;
};
