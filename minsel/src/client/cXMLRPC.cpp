/*
 * Sends an XML-RPC call held in a zRecord as an HTTP POST and reads the reply back into another
 * record. Request_Begin writes the call as XML, hands it to the session and remembers the caller's
 * response buffer; Request_ResponseAsXML parses that buffer, so it has to come before Request_End,
 * which forgets it. The buffer must live until then. The session belongs to the object and is
 * deleted with it.
 */
#include "cXMLRPC.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "zErrors.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

namespace {

constexpr uint32_t kXMLOptions = zXML::kOptAttributes | zXML::kOptText;
constexpr uint32_t kReadOptions = 255;

// The code point of the UTF-8 sequence at text, its length in length;
// a byte that starts no sequence stands for itself.
uint32_t decode_utf8(const uint8_t* text, uint32_t left, uint32_t* length)
{
	uint8_t lead = text[0];
	uint32_t count = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
	if (count > left)
		count = 1;
	// The mask keeps the payload bits of the lead byte. For C3 A9 count is 2 and the mask 0x1F,
	// which leaves 3; shifted by six and joined with 0x29 that gives 0xE9.
	uint32_t value = count == 1 ? lead : lead & (0x7F >> count);
	for (uint32_t i = 1; i < count; i++) {
		if ((text[i] & 0xC0) != 0x80) {
			*length = 1;
			return lead;
		}
		value = value << 6 | (text[i] & 0x3F);
	}
	*length = count;
	return value;
}

}  // namespace

cXMLRPC::cXMLRPC(const cHttpSessionSettings& settings) : fSession(cHttpSession::Factory(settings))
{
}

// A constructor cannot return the result of Configure, so a caller who needs it has to ask
// IsConfigured.
cXMLRPC::cXMLRPC(const char* url, int32_t timeoutSeconds, const cHttpSessionSettings& settings)
	: cXMLRPC(settings)
{
	Configure(url, timeoutSeconds);
}

cXMLRPC::~cXMLRPC()
{
	delete fSession;
}

int32_t cXMLRPC::Configure(const char* url, int32_t timeoutSeconds)
{
	return fSession->Configure(cHttpSession::kMethodPost, url, timeoutSeconds);
}

bool cXMLRPC::IsConfigured() const
{
	return fSession->IsConfigured();
}

void cXMLRPC::SetAuthentication(const char* user, const char* password)
{
	fSession->SetWSSEAuthorization(true, user, password);
}

void cXMLRPC::SetLogger(cLogger* logger)
{
	fSession->SetLogger(logger);
}

int32_t cXMLRPC::EscapeNonASCII(const uint8_t* text, uint32_t length, zBuffer* output)
{
	output->MakeEmpty();
	zString escaped;
	for (uint32_t at = 0; at < length;) {
		// Runs of ASCII are copied whole, markup included, because the input is finished XML whose
		// tags must stay as they are.
		if (text[at] < 0x80) {
			uint32_t run = at;
			while (run < length && text[run] < 0x80)
				run++;
			escaped.AddToEnd(reinterpret_cast<const char*>(text + at), int32_t(run - at));
			at = run;
			continue;
		}
		uint32_t used = 1;
		uint32_t codePoint = decode_utf8(text + at, length - at, &used);
		char reference[16];
		// At least four digits are written, so 0xE9 becomes "&#x00E9;". Four-byte sequences give
		// at most six digits, ten characters in all, which fit the array.
		int n = std::snprintf(reference, sizeof reference, "&#x%04X;", codePoint);
		escaped.AddToEnd(reference, n);
		at += used;
	}
	return output->SetAndCopyData(escaped.String(), uint32_t(escaped.Length()), 0) < 0 ? zerr_no_memory : 0;
}

int32_t cXMLRPC::Request_Begin(zBuffer* response, const zRecord& call, bool escapeNonASCII)
{
	fPending = response;
	zBuffer body;
	if (int32_t err = zXML::RecordToBuffer(&body, &call, kXMLOptions, false, true); err < 0)
		return err;
	if (escapeNonASCII) {
		zBuffer escaped;
		if (int32_t err = EscapeNonASCII(body.Data(), body.Length(), &escaped); err < 0)
			return err;
		body = std::move(escaped);
	}
	return fSession->Request_Begin(response, "text/xml", body.Data(), int32_t(body.Length()));
}

void cXMLRPC::Request_End()
{
	fPending = nullptr;
	fSession->Request_End();
}

int32_t cXMLRPC::Request_ResponseAsXML(zRecord& reply)
{
	reply.MakeEmpty();
	if (fPending == nullptr)
		return zerr_failed;
	// Any nonzero result of the status check goes back unchanged, with the reply left empty.
	if (int32_t err = fSession->Response_StatusCode(nullptr); err != 0)
		return err;
	zString type;
	if (fSession->Response_ContentType(type) == 0 && strncasecmp(type, "multipart/", 10) == 0)
		return zerr_xmlrpc_multipart_reply;
	// Only what arrived is read, whatever the reply announced.
	int32_t length = fSession->Request_ContentBytesRead();
	if (zXML::ParseBuffer(kReadOptions, &reply, reinterpret_cast<const char*>(fPending->Data()), length) < 0) {
		// A cut reply parses part of the way: what it read is no answer.
		reply.MakeEmpty();
		return zerr_failed;
	}
	return 0;
}

// Turns a transport failure into a fault record, so that a caller can read it like a fault from
// the peer, and passes the code through for use in a return statement.
int32_t cXMLRPC::MakeErrorResponse(zRecord& reply, int32_t code)
{
	reply.MakeEmpty();
	zXMLRPC(&reply).SetFault("transport fault", code);
	return code;
}
