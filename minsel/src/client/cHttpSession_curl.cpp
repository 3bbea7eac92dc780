/*
 * Runs one HTTP request at a time on libcurl's multi interface, driven by the calling thread's run
 * loop. Request_Begin checks the settings, copies the body and starts a transfer; the loop then
 * hands socket and timer events to curl, whose callbacks fill the caller's buffer and keep the
 * inactivity timer from firing. When curl reports the end, on_done either follows a redirect with
 * a new transfer or calls finish, which stores the result that the Response methods read.
 * Time-outs and Request_Stop end in finish too. Request_End clears the reply state, so it belongs
 * between two requests.
 */
#include "cHttpSession_curl.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "cLogger.h"
#include "cWSSE.h"
#include "zBuffer.h"
#include "zErrors.h"

namespace {

constexpr uint32_t kGrowStep = 4096;

bool is_http_url(const char* url)
{
	return std::strlen(url) >= 8
		&& (strncasecmp(url, "http://", 7) == 0 || strncasecmp(url, "https://", 8) == 0);
}

bool is_https_url(const char* url)
{
	return strncasecmp(url, "https://", 8) == 0;
}

// Whether the environment sends this URL through a proxy; no_proxy is
// not consulted, so a time-out may name the proxy needlessly.
bool proxy_enabled(const char* url)
{
	// HTTP_PROXY in capitals is left out because curl ignores it too: a CGI server sets that name
	// from a request's Proxy header. The null in its place is skipped below, and a variable set to
	// an empty text counts as unset.
	const char* names[] = {is_https_url(url) ? "https_proxy" : "http_proxy",
		is_https_url(url) ? "HTTPS_PROXY" : nullptr, "all_proxy", "ALL_PROXY"};
	for (const char* name : names) {
		const char* value = name != nullptr ? std::getenv(name) : nullptr;
		if (value != nullptr && value[0] != 0)
			return true;
	}
	return false;
}

// Scheme, host and port of a URL, as one comparable text.
zString origin_of(const char* url)
{
	zString origin;
	CURLU* parts = curl_url();
	// A URL that cannot be parsed gives an empty origin, which follow_redirect takes as a
	// different one. curl_url_cleanup accepts null, so both failures can share this exit.
	if (parts == nullptr || curl_url_set(parts, CURLUPART_URL, url, 0) != CURLUE_OK) {
		curl_url_cleanup(parts);
		return origin;
	}
	char* scheme = nullptr;
	char* host = nullptr;
	char* port = nullptr;
	curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0);
	curl_url_get(parts, CURLUPART_HOST, &host, 0);
	// With the default port filled in, an https URL that omits the port and one that names 443 get
	// the same origin.
	curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT);
	if (scheme != nullptr && host != nullptr && port != nullptr) {
		origin.sprintf("%s://%s:%s", scheme, host, port);
		for (char* p = const_cast<char*>(origin.String()); *p != 0; p++)
			*p = char(std::tolower(static_cast<unsigned char>(*p)));
	}
	curl_free(scheme);
	curl_free(host);
	curl_free(port);
	curl_url_cleanup(parts);
	return origin;
}

// One mapping for every caller: connect failures by their cause, the
// rest by what the transfer lacked. osErrno is the system error curl saw.
int32_t code_of(CURLcode code, long osErrno)
{
	switch (code) {
	case CURLE_OK: return 0;
	case CURLE_COULDNT_RESOLVE_HOST:
	case CURLE_COULDNT_RESOLVE_PROXY: return zerr_socket_host_not_found;
	case CURLE_COULDNT_CONNECT:
		return osErrno == ECONNREFUSED ? zerr_socket_refused : zerr_socket_connect_failed;
	case CURLE_OPERATION_TIMEDOUT: return zerr_socket_timed_out;
	case CURLE_PARTIAL_FILE:
	case CURLE_RECV_ERROR: return zerr_http_truncated;
	case CURLE_FILESIZE_EXCEEDED: return zerr_http_reply_too_large;
	case CURLE_URL_MALFORMAT:
	case CURLE_UNSUPPORTED_PROTOCOL: return zerr_http_bad_url;
	case CURLE_OUT_OF_MEMORY: return zerr_no_memory;
	default: return zerr_http_stream_failed;
	}
}

}  // namespace

cHttpSession* cHttpSession::Factory(const cHttpSessionSettings& settings)
{
	return new cHttpSession_curl(settings);
}

cHttpSession_curl::cHttpSession_curl(const cHttpSessionSettings& settings) : fSettings(settings)
{
	fMulti = curl_multi_init();
	fEasy = curl_easy_init();
	if (fMulti != nullptr) {
		curl_multi_setopt(fMulti, CURLMOPT_SOCKETFUNCTION, socket_callback);
		curl_multi_setopt(fMulti, CURLMOPT_SOCKETDATA, this);
		curl_multi_setopt(fMulti, CURLMOPT_TIMERFUNCTION, timer_callback);
		curl_multi_setopt(fMulti, CURLMOPT_TIMERDATA, this);
	}
}

cHttpSession_curl::~cHttpSession_curl()
{
	Request_End();
	// Cleaning the multi handle closes the kept connections, which may
	// still call the socket callback: the loop binding goes last.
	if (fMulti != nullptr)
		curl_multi_cleanup(fMulti);
	if (fEasy != nullptr)
		curl_easy_cleanup(fEasy);
	curl_slist_free_all(fHeaders);
	detach_loop();
}

int32_t cHttpSession_curl::Configure(uint32_t method, const char* url, int32_t timeoutSeconds)
{
	fMethod = method;
	fURL = url;
	fTimeoutSeconds = timeoutSeconds;
	return 0;
}

bool cHttpSession_curl::IsConfigured() const
{
	return fMethod != 0 && fURL.Length() > 0 && fTimeoutSeconds > 0;
}

void cHttpSession_curl::SetWSSEAuthorization(bool on, const char* user, const char* password)
{
	fWSSE = on;
	if (user != nullptr)
		fWSSEUser = user;
	if (password != nullptr)
		fWSSEPassword = password;
}

// Binds the session to the calling thread's run loop. The timers are made once per loop and kept
// between requests; a request begun on another loop drops the old binding first. Null curl handles
// from the constructor are reported here.
int32_t cHttpSession_curl::attach_loop()
{
	zRunLoop* loop = zRunLoop::Current();
	if (loop == nullptr || fMulti == nullptr || fEasy == nullptr)
		return zerr_http_no_stream;
	if (loop == fLoop)
		return 0;
	detach_loop();
	fLoop = loop;
	if (fLoop->AddTimer(0, 0, [this](zRunLoopID) { on_idle_timeout(); }, &fIdleTimer) < 0
		|| fLoop->AddTimer(0, 0, [this](zRunLoopID) {
			   int running = 0;
			   curl_multi_socket_action(fMulti, CURL_SOCKET_TIMEOUT, 0, &running);
			   drain_messages();
		   }, &fCurlTimer) < 0) {
		detach_loop();
		return zerr_http_no_stream;
	}
	fLoop->DisarmTimer(fIdleTimer);
	fLoop->DisarmTimer(fCurlTimer);
	return 0;
}

void cHttpSession_curl::detach_loop()
{
	if (fLoop == nullptr)
		return;
	for (const auto& [fd, id] : fSources)
		fLoop->Remove(id);
	fSources.clear();
	if (fIdleTimer != 0)
		fLoop->Remove(fIdleTimer);
	if (fCurlTimer != 0)
		fLoop->Remove(fCurlTimer);
	fIdleTimer = fCurlTimer = 0;
	fLoop = nullptr;
}

int32_t cHttpSession_curl::Request_Begin(zBuffer* response, const char* contentType,
	const void* body, int32_t bodySize)
{
	// Arguments, URL and credentials are checked before any request state changes, so a call
	// rejected by them leaves the session as it was.
	if (response == nullptr || bodySize < 0)
		return zerr_bad_argument;
	if (!is_http_url(fURL))
		return zerr_http_bad_url;
	if (fBasic && !is_https_url(fURL) && !fSettings.allowBasicOverHttp)
		return zerr_http_insecure_credentials;
	if (int32_t err = attach_loop(); err < 0)
		return err;

	fResponse = response;
	fContentTypeOut = contentType != nullptr ? contentType : "";
	// The copy frees the caller from keeping the body alive, and lets a redirect that keeps the
	// POST, such as 307 within the same origin, send it again.
	if (body != nullptr && bodySize > 0)
		fBody.assign(static_cast<const char*>(body), static_cast<const char*>(body) + bodySize);
	else
		fBody.clear();
	fTarget = fURL;
	fPost = fMethod == kMethodPost;
	fCredentials = true;
	fRedirects = 0;
	if (fLogger)
		fLogger->Sent(fBody.data(), int32_t(fBody.size()));

	int32_t err = start_transfer();
	if (err < 0) {
		Request_End();
		return err;
	}
	// The limit is on silence, not on the whole request: note_progress winds the timer back when
	// data moves. With 30 seconds (30000000 microseconds), a ten-minute download survives as long
	// as no gap reaches 30 seconds.
	fLoop->RearmTimer(fIdleTimer, int64_t(fTimeoutSeconds) * 1000000);
	return 0;
}

int32_t cHttpSession_curl::start_transfer()
{
	fBytesWritten = 0;
	fComplete = false;
	fTooLarge = false;
	// Reset clears the options but keeps live connections, so everything is set again for each
	// transfer, redirects included.
	curl_easy_reset(fEasy);
	curl_easy_setopt(fEasy, CURLOPT_URL, fTarget.String());
	curl_easy_setopt(fEasy, CURLOPT_PROTOCOLS_STR, "http,https");
	curl_easy_setopt(fEasy, CURLOPT_NOSIGNAL, 1L);
	if (fSettings.caFile.Length() > 0)
		curl_easy_setopt(fEasy, CURLOPT_CAINFO, fSettings.caFile.String());
	curl_easy_setopt(fEasy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
	curl_easy_setopt(fEasy, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(fSettings.maxReplyBytes));
	curl_easy_setopt(fEasy, CURLOPT_WRITEFUNCTION, write_callback);
	curl_easy_setopt(fEasy, CURLOPT_WRITEDATA, this);
	curl_easy_setopt(fEasy, CURLOPT_HEADERFUNCTION, header_callback);
	curl_easy_setopt(fEasy, CURLOPT_HEADERDATA, this);
	curl_easy_setopt(fEasy, CURLOPT_XFERINFOFUNCTION, progress_callback);
	curl_easy_setopt(fEasy, CURLOPT_XFERINFODATA, this);
	curl_easy_setopt(fEasy, CURLOPT_NOPROGRESS, 0L);
	if (fPost) {
		curl_easy_setopt(fEasy, CURLOPT_POST, 1L);
		// curl does not copy the body, so fBody must stay unchanged while the transfer is active.
		// The explicit size lets the body contain zero bytes, at which curl would otherwise stop.
		curl_easy_setopt(fEasy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(fBody.size()));
		curl_easy_setopt(fEasy, CURLOPT_POSTFIELDS, fBody.data());
	}
	if (fBasic && fCredentials) {
		curl_easy_setopt(fEasy, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
		curl_easy_setopt(fEasy, CURLOPT_USERNAME, fBasicUser.String());
		curl_easy_setopt(fEasy, CURLOPT_PASSWORD, fBasicPassword.String());
	}
	if (!fKeepAlive)
		curl_easy_setopt(fEasy, CURLOPT_FORBID_REUSE, 1L);
	if (!fKeepAlive || fFreshConnection)
		curl_easy_setopt(fEasy, CURLOPT_FRESH_CONNECT, 1L);
	if (int32_t err = set_request_headers(); err < 0)
		return err;
	// Adding the handle makes curl ask for a prompt time-out through timer_callback; the transfer
	// then starts from the run loop, not here.
	if (curl_multi_add_handle(fMulti, fEasy) != CURLM_OK)
		return zerr_http_no_stream;
	fTransferActive = true;
	return 0;
}

// Fresh for every transfer: a WSSE nonce is never sent twice.
int32_t cHttpSession_curl::set_request_headers()
{
	// curl uses the list without copying it, so it may be freed only when no transfer is active;
	// follow_redirect removes the old transfer before coming here.
	curl_slist_free_all(fHeaders);
	// An empty Expect line stops curl from adding Expect: 100-continue to larger POSTs and waiting
	// for the server's answer.
	fHeaders = curl_slist_append(nullptr, "Expect:");
	zString line;
	if (fContentTypeOut.Length() > 0) {
		// A line break would end this header and turn the rest of the text into headers of its
		// own.
		if (std::strpbrk(fContentTypeOut, "\r\n") != nullptr)
			return zerr_http_bad_request_data;
		line.sprintf("Content-Type: %s", fContentTypeOut.String());
		fHeaders = curl_slist_append(fHeaders, line);
	}
	if (fWSSE && fCredentials) {
		if (int32_t err = cWSSE_MakeHeader(fWSSEUser, fWSSEPassword, &line); err < 0)
			return err;
		fHeaders = curl_slist_append(fHeaders, "Authorization: WSSE profile=\"UsernameToken\"");
		fHeaders = curl_slist_append(fHeaders, line);
		fHeaders = curl_slist_append(fHeaders, "Accept: text/xml");
	}
	if (fHeaders == nullptr)
		return zerr_http_bad_request_data;
	curl_easy_setopt(fEasy, CURLOPT_HTTPHEADER, fHeaders);
	return 0;
}

void cHttpSession_curl::remove_transfer()
{
	if (!fTransferActive)
		return;
	fTransferActive = false;
	curl_multi_remove_handle(fMulti, fEasy);
}

// curl calls this to say which events it wants on a socket. The first call adds a source to the
// loop, later ones change its events, and CURL_POLL_REMOVE drops it. Returning -1 tells curl that
// the socket cannot be watched, which aborts the transfer.
int cHttpSession_curl::socket_callback(CURL*, curl_socket_t fd, int what, void* self, void*)
{
	auto* session = static_cast<cHttpSession_curl*>(self);
	if (session->fLoop == nullptr)
		return 0;
	auto found = session->fSources.find(fd);
	if (what == CURL_POLL_REMOVE) {
		if (found != session->fSources.end()) {
			session->fLoop->Remove(found->second);
			session->fSources.erase(found);
		}
		return 0;
	}
	uint32_t events = 0;
	if (what == CURL_POLL_IN || what == CURL_POLL_INOUT)
		events |= zRunLoop::kReadable;
	if (what == CURL_POLL_OUT || what == CURL_POLL_INOUT)
		events |= zRunLoop::kWritable;
	if (found != session->fSources.end())
		return session->fLoop->SetSourceEvents(found->second, events) < 0 ? -1 : 0;
	zRunLoopID id = 0;
	if (session->fLoop->AddSource(fd, events,
			[session, fd](zRunLoopID, uint32_t ready) { session->on_socket(fd, ready); }, &id) < 0)
		return -1;
	session->fSources[fd] = id;
	return 0;
}

int cHttpSession_curl::timer_callback(CURLM*, long timeoutMillis, void* self)
{
	auto* session = static_cast<cHttpSession_curl*>(self);
	if (session->fLoop == nullptr)
		return 0;
	// A negative value means that curl needs no timer; otherwise milliseconds become the loop's
	// microseconds, so 250 becomes 250000.
	if (timeoutMillis < 0)
		session->fLoop->DisarmTimer(session->fCurlTimer);
	else
		session->fLoop->RearmTimer(session->fCurlTimer, int64_t(timeoutMillis) * 1000);
	return 0;
}

void cHttpSession_curl::on_socket(int fd, uint32_t ready)
{
	int flags = 0;
	if (ready & zRunLoop::kReadable)
		flags |= CURL_CSELECT_IN;
	if (ready & zRunLoop::kWritable)
		flags |= CURL_CSELECT_OUT;
	if (ready & zRunLoop::kError)
		flags |= CURL_CSELECT_ERR;
	int running = 0;
	curl_multi_socket_action(fMulti, fd, flags, &running);
	// Results are collected after curl_multi_socket_action has returned, because on_done may
	// remove and add the easy handle, which curl forbids from within its callbacks.
	drain_messages();
}

void cHttpSession_curl::drain_messages()
{
	int left = 0;
	while (CURLMsg* message = curl_multi_info_read(fMulti, &left)) {
		// The result is passed by value: on_done may remove the easy handle, and the message does
		// not survive that.
		if (message->msg == CURLMSG_DONE && message->easy_handle == fEasy)
			on_done(message->data.result);
	}
}

void cHttpSession_curl::note_progress()
{
	if (fLoop != nullptr && !fComplete)
		fLoop->RearmTimer(fIdleTimer, int64_t(fTimeoutSeconds) * 1000000);
}

size_t cHttpSession_curl::header_callback(char*, size_t size, size_t count, void* self)
{
	static_cast<cHttpSession_curl*>(self)->note_progress();
	return size * count;
}

int cHttpSession_curl::progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t,
	curl_off_t uploaded)
{
	auto* session = static_cast<cHttpSession_curl*>(self);
	// curl calls this regularly even when nothing moves, so just a growing upload count is taken
	// as activity; otherwise a stalled request would never time out.
	if (uploaded > session->fBytesWritten) {
		session->fBytesWritten = uploaded;
		session->fSendProgress = session->fBody.empty() ? 0 : float(uploaded) / float(session->fBody.size());
		session->note_progress();
	}
	return 0;
}

size_t cHttpSession_curl::write_callback(char* data, size_t size, size_t count, void* self)
{
	return static_cast<cHttpSession_curl*>(self)->on_body(data, size * count);
}

// Grows the buffer with what arrives (by half again, in whole steps),
// never beyond the cap and never to what the server merely announces.
size_t cHttpSession_curl::on_body(const char* data, size_t size)
{
	// Summed in 64 bits so that the cap is compared before any 32-bit wrap. Returning 0 makes curl
	// fail the transfer with a write error, and fTooLarge lets on_done report
	// zerr_http_reply_too_large instead.
	const uint64_t needed = uint64_t(fBytesRead) + size;
	if (fResponse == nullptr || needed > uint64_t(fSettings.maxReplyBytes)) {
		fTooLarge = true;
		return 0;
	}
	if (needed > fResponse->Length()) {
		// With a cap of 1000000, a full buffer of 10000 bytes and one more byte to store, half
		// again gives 15000, rounded up to 16384 (four steps of 4096). With a cap of 12000 the
		// last line cuts that to 12000; needed has passed the cap check, so the result still holds
		// it.
		uint64_t grown = std::max<uint64_t>(needed, uint64_t(fResponse->Length()) * 3 / 2);
		grown = (grown + kGrowStep - 1) / kGrowStep * kGrowStep;
		grown = std::min<uint64_t>(grown, std::max<uint64_t>(needed, uint64_t(fSettings.maxReplyBytes)));
		if (fResponse->ResizeTo(uint32_t(grown), zBuffer::kKeepContents) < 0) {
			fTooLarge = true;
			return 0;
		}
	}
	std::memcpy(fResponse->Data() + fBytesRead, data, size);
	fBytesRead = uint32_t(needed);
	if (fContentLength == 0) {
		curl_off_t announced = -1;
		if (curl_easy_getinfo(fEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
			&& announced > 0)
			fContentLength = uint32_t(std::min<curl_off_t>(announced, UINT32_MAX));
	}
	if (fContentLength > 0)
		fReadProgress = std::min(1.0f, float(fBytesRead) / float(fContentLength));
	note_progress();
	return size;
}

void cHttpSession_curl::on_done(CURLcode code)
{
	long osErrno = 0;
	curl_easy_getinfo(fEasy, CURLINFO_OS_ERRNO, &osErrno);
	// fTooLarge goes first because curl reports our refused write as a write error, which code_of
	// would turn into zerr_http_stream_failed.
	int32_t result = fTooLarge ? zerr_http_reply_too_large : code_of(code, osErrno);
	if (result == 0) {
		long status = 0;
		curl_easy_getinfo(fEasy, CURLINFO_RESPONSE_CODE, &status);
		if (status >= 300 && status < 400) {
			int32_t err = follow_redirect();
			// A 1 leaves result at 0, so a 3xx without a Location ends as a completed reply with
			// that status. A 0 means that the next transfer is running and finish must wait.
			if (err <= 0)
				result = err;
			if (err == 0)
				return;
		}
	}
	finish(result);
}

// 1 when there is nothing to follow, 0 when the next transfer started,
// else the code that ends the request.
int32_t cHttpSession_curl::follow_redirect()
{
	char* location = nullptr;
	if (curl_easy_getinfo(fEasy, CURLINFO_REDIRECT_URL, &location) != CURLE_OK || location == nullptr)
		return 1;
	if (!is_http_url(location))
		return zerr_http_bad_url;
	if (++fRedirects > kMaxRedirects)
		return zerr_http_stream_failed;
	long status = 0;
	curl_easy_getinfo(fEasy, CURLINFO_RESPONSE_CODE, &status);
	// Copied at once: curl owns location, and start_transfer resets the handle it belongs to.
	zString next(location);
	if (strncasecmp(fTarget, "https:", 6) == 0 && strncasecmp(next, "https:", 6) != 0)
		return zerr_http_insecure_redirect;
	const bool sameOrigin = origin_of(next).Length() > 0 && strcasecmp(origin_of(next), origin_of(fTarget)) == 0;
	// Once off, the credentials stay off for the rest of the request, even if a later redirect
	// leads back to the first origin.
	if (!sameOrigin)
		fCredentials = false;
	// As browsers do: 303 always, 301 and 302 after a POST, become a GET;
	// and whatever was posted stays with the origin it was meant for.
	if (!sameOrigin || status == 303 || ((status == 301 || status == 302) && fPost)) {
		fPost = false;
		fBody.clear();
		fContentTypeOut.SetString("");
	}
	remove_transfer();
	fTarget = next;
	// The redirect's own body may already be in the buffer; counting from 0 again lets the next
	// reply overwrite it.
	fBytesRead = 0;
	fContentLength = 0;
	fReadProgress = 0;
	int32_t err = start_transfer();
	return err < 0 ? err : 0;
}

void cHttpSession_curl::on_idle_timeout()
{
	if (!fComplete && fResponse != nullptr)
		finish(proxy_enabled(fTarget) ? zerr_http_proxy_timed_out : zerr_socket_timed_out);
}

void cHttpSession_curl::finish(int32_t code)
{
	if (fLoop != nullptr)
		fLoop->DisarmTimer(fIdleTimer);
	if (code != 0) {
		fKeepAlive = false;
		// The count stops at 3. Three failures in a row and then a success turn keep-alive on
		// again; after two and a success it stays off and the count restarts at 0.
		fFailures = std::min(fFailures + 1, 3);
	} else {
		if (fFailures == 3)
			fKeepAlive = true;
		fFailures = 0;
	}
	fResult = code;
	uint32_t status = 0;
	if (code == 0) {
		char* type = nullptr;
		if (fContentType.Length() == 0 && curl_easy_getinfo(fEasy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK
			&& type != nullptr)
			fContentType = type;
		long httpStatus = 0;
		curl_easy_getinfo(fEasy, CURLINFO_RESPONSE_CODE, &httpStatus);
		status = uint32_t(httpStatus);
		curl_off_t announced = -1;
		if (fContentLength == 0
			&& curl_easy_getinfo(fEasy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK
			&& announced > 0)
			fContentLength = uint32_t(std::min<curl_off_t>(announced, UINT32_MAX));
	}
	// A transfer cut short must not write into the buffer any more.
	remove_transfer();
	if (!fComplete) {
		fComplete = true;
		fStatus = status;
	}
	if (fLogger && fResponse != nullptr)
		fLogger->Received(reinterpret_cast<const char*>(fResponse->Data()), int32_t(fBytesRead));
}

void cHttpSession_curl::Request_Status(float* sent, float* received)
{
	if (sent != nullptr)
		*sent = fSendProgress;
	if (received != nullptr)
		*received = fReadProgress;
}

bool cHttpSession_curl::Request_IsComplete()
{
	// Polling also drives the transfer: each call runs the loop once, so a caller that does
	// nothing but poll still gets to completion.
	if (!fComplete && fLoop != nullptr && fResponse != nullptr)
		fLoop->RunOnce(0);
	return fComplete;
}

bool cHttpSession_curl::Request_BlockUntilComplete()
{
	// The wait ends even with a silent server, because the idle timer calls finish. Other sources
	// and timers of the same run loop can be served meanwhile, so their handlers may run inside
	// this call.
	while (!fComplete && fLoop != nullptr && fResponse != nullptr)
		fLoop->RunOnce(int64_t(fTimeoutSeconds) * 1000000);
	return fComplete;
}

int32_t cHttpSession_curl::Response_StatusCode(uint32_t* status)
{
	if (status != nullptr)
		*status = fStatus;
	if (fResult != 0)
		return fResult;
	if (!fComplete)
		return zerr_failed;
	if (fStatus >= 200 && fStatus <= 299)
		return 0;
	if (fStatus >= 1000)
		return zerr_http_status_unknown;
	// Other statuses below 1000 become one error each: 404 gives zerr_http_status_base - 404. The
	// code is kept in fResult, which is how Request_End comes to see an HTTP error and ask for a
	// new connection.
	fResult = zerr_http_status_base - int32_t(fStatus);
	return fResult;
}

int32_t cHttpSession_curl::Response_ContentType(zString& out)
{
	out = fContentType;
	return fContentType.Length() > 0 ? 0 : zerr_failed;
}

int32_t cHttpSession_curl::Response_ContentLength(uint32_t* out)
{
	if (out != nullptr)
		*out = fContentLength;
	return fContentLength > 0 ? 0 : zerr_failed;
}

void cHttpSession_curl::Request_Stop()
{
	if (!fComplete && fResponse != nullptr)
		finish(zerr_http_stopped);
}

int32_t cHttpSession_curl::Request_ContentBytesRead()
{
	return int32_t(fBytesRead);
}

// Ends a request in any state, a running one included, without a log entry. The caller's buffer is
// let go here, not freed.
void cHttpSession_curl::Request_End()
{
	if (fLoop != nullptr)
		fLoop->DisarmTimer(fIdleTimer);
	remove_transfer();
	fResponse = nullptr;
	fBody.clear();
	fBytesRead = 0;
	fReadProgress = 0;
	fContentType = "";
	fContentLength = 0;
	// After a failure (or an HTTP error) the next request opens a new
	// connection rather than trusting the one kept.
	fFreshConnection = fResult != 0 || !fKeepAlive;
	fComplete = false;
	fResult = 0;
	fStatus = 0;
	fBytesWritten = 0;
	fSendProgress = 0;
}
