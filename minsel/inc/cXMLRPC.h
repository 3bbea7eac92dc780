#pragma once
#include <cstdint>

#include "cHttpSession.h"
#include "zBuffer.h"

class cLogger;
class zRecord;
class zString;

// Sends one XML-RPC call at a time to one URL by HTTP POST and reads a
// plain XML reply back into a record. A multipart/related reply (XML with
// attachments) is not parsed here: Request_ResponseAsXML answers
// zerr_xmlrpc_multipart_reply and the caller reads the response buffer
// (its first Request_ContentBytesRead bytes) with cMultipartReader.
// Same threading as the session: the thread that begins each call.
class cXMLRPC {
public:
	explicit cXMLRPC(const cHttpSessionSettings& settings = {});
	cXMLRPC(const char* url, int32_t timeoutSeconds, const cHttpSessionSettings& settings = {});
	~cXMLRPC();
	cXMLRPC(const cXMLRPC&) = delete;
	cXMLRPC& operator=(const cXMLRPC&) = delete;

	int32_t Configure(const char* url, int32_t timeoutSeconds);
	bool IsConfigured() const;
	void SetAuthentication(const char* user, const char* password);  // WSSE UsernameToken
	void SetLogger(cLogger* logger);

	// Serialises the call and starts sending it. With escapeNonASCII
	// every character outside ASCII goes as one character reference
	// "&#xHHHH;" (at least four upper-case digits) for its code point.
	int32_t Request_Begin(zBuffer* response, const zRecord& call, bool escapeNonASCII);
	bool Request_IsComplete() { return fSession->Request_IsComplete(); }
	bool Request_BlockForResponse() { return fSession->Request_BlockUntilComplete(); }
	void Request_Status(float* sent, float* received) { fSession->Request_Status(sent, received); }
	void Request_Stop() { fSession->Request_Stop(); }
	int32_t Response_StatusCode(uint32_t* status) { return fSession->Response_StatusCode(status); }
	int32_t Response_ContentType(zString& out) { return fSession->Response_ContentType(out); }
	int32_t Response_ContentLength(uint32_t* out) { return fSession->Response_ContentLength(out); }
	int32_t Request_ContentBytesRead() { return fSession->Request_ContentBytesRead(); }
	void Request_End();

	// Parses the received bytes into reply: 0; -1 without a pending call
	// or for XML that does not parse (a cut reply among them); the
	// session's code for a failed request; zerr_xmlrpc_multipart_reply for
	// a multipart reply. Reply is left empty on every failure.
	int32_t Request_ResponseAsXML(zRecord& reply);

	// Makes reply the fault "transport fault" with the code and nothing
	// else, whatever it held; returns code.
	static int32_t MakeErrorResponse(zRecord& reply, int32_t code);
	// The escaping of Request_Begin: UTF-8 in, ASCII out. 0, or
	// zerr_no_memory (output then empty).
	static int32_t EscapeNonASCII(const uint8_t* text, uint32_t length, zBuffer* output);

private:
	cHttpSession* fSession;      // owned
	zBuffer* fPending = nullptr; // the caller's response buffer
};
