#pragma once
#include <curl/curl.h>

#include <map>
#include <vector>

#include "cHttpSession.h"
#include "zRunLoop.h"

// The session on libcurl's multi interface: the transfer's sockets and
// curl's timer are sources and timers of the run loop of the thread that
// begins the request, beside an inactivity timer of our own. Redirects are
// followed here rather than by curl, so that the credentials can be
// dropped before a request goes to another host.
class cHttpSession_curl : public cHttpSession {
public:
	explicit cHttpSession_curl(const cHttpSessionSettings& settings);
	~cHttpSession_curl() override;

	int32_t Configure(uint32_t method, const char* url, int32_t timeoutSeconds) override;
	bool IsConfigured() const override;
	void SetWSSEAuthorization(bool on, const char* user, const char* password) override;
	int32_t Request_Begin(zBuffer* response, const char* contentType, const void* body,
		int32_t bodySize) override;
	void Request_Status(float* sent, float* received) override;
	bool Request_IsComplete() override;
	bool Request_BlockUntilComplete() override;
	int32_t Response_StatusCode(uint32_t* status) override;
	int32_t Response_ContentType(zString& out) override;
	int32_t Response_ContentLength(uint32_t* out) override;
	void Request_Stop() override;
	int32_t Request_ContentBytesRead() override;
	void Request_End() override;

private:
	static constexpr int32_t kMaxRedirects = 10;

	int32_t attach_loop();
	void detach_loop();
	int32_t start_transfer();
	int32_t set_request_headers();
	void remove_transfer();
	void finish(int32_t code);
	void on_done(CURLcode code);
	int32_t follow_redirect();
	void drain_messages();
	void on_socket(int fd, uint32_t ready);
	void on_idle_timeout();
	void note_progress();
	size_t on_body(const char* data, size_t size);

	static int socket_callback(CURL* easy, curl_socket_t fd, int what, void* self, void* socketData);
	static int timer_callback(CURLM* multi, long timeoutMillis, void* self);
	static size_t write_callback(char* data, size_t size, size_t count, void* self);
	static size_t header_callback(char* data, size_t size, size_t count, void* self);
	static int progress_callback(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);

	const cHttpSessionSettings fSettings;
	CURLM* fMulti = nullptr;
	CURL* fEasy = nullptr;
	curl_slist* fHeaders = nullptr;

	uint32_t fMethod = 0;
	zString fURL;
	int32_t fTimeoutSeconds = 1;
	bool fWSSE = false;
	zString fWSSEUser;
	zString fWSSEPassword;

	zRunLoop* fLoop = nullptr;  // the loop of the thread that began the request
	zRunLoopID fIdleTimer = 0;
	zRunLoopID fCurlTimer = 0;
	std::map<int, zRunLoopID> fSources;  // curl's sockets on fLoop

	// The request in flight.
	zBuffer* fResponse = nullptr;  // the caller's, borrowed
	std::vector<char> fBody;
	zString fContentTypeOut;
	zString fTarget;            // the URL the current transfer goes to
	bool fPost = false;
	bool fCredentials = true;   // false once redirected to another origin
	int32_t fRedirects = 0;
	bool fTransferActive = false;
	bool fTooLarge = false;

	// The reply.
	uint32_t fBytesRead = 0;
	float fReadProgress = 0;
	zString fContentType;
	uint32_t fContentLength = 0;
	bool fComplete = false;
	int32_t fResult = 0;
	uint32_t fStatus = 0;
	int64_t fBytesWritten = 0;
	float fSendProgress = 0;

	// Keep-alive: off after a failure, back on after three failures and
	// a success; a new connection follows every failure.
	bool fKeepAlive = true;
	int32_t fFailures = 0;
	bool fFreshConnection = false;
};
