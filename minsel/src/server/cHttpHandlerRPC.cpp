/*
 * Answers XML-RPC calls that arrive as POST bodies by passing them to installed executors. Handle
 * parses the body, finds an executor for the method name and lets it fill a reply record and, if
 * it likes, attachment sections with their buffers. The send functions then write a fault, plain
 * XML or a multipart message. The executor list is shared and guarded by fLock, which is held just
 * for changing or copying the list and not while an executor runs.
 */
#include "cHttpHandlerRPC.h"

#include <algorithm>
#include <cstring>

#include "cMultipartRecord.h"
#include "zBuffer.h"
#include "zCritical.h"
#include "zErrors.h"
#include "zSocket.h"
#include "zString.h"
#include "zXML.h"
#include "zXMLRPC.h"

namespace {

// Peer documents: everything read, but no attribute name a peer makes up
// becomes a process-wide field name.
constexpr uint32_t kReadOptions = 255 | zXML::kOptKnownNamesOnly;
constexpr uint32_t kWriteOptions = 255;
constexpr const char* kXmlPartType = "text/xml; charset=UTF-8";

}  // namespace

cHttpHandlerRPC::cHttpHandlerRPC(const char*) : fLock(zCritical::Factory(1))
{
}

cHttpHandlerRPC::~cHttpHandlerRPC()
{
	delete fLock;
}

// The list holds a reference of its own to the executor. Installing the same one twice makes two
// entries, and RemoveExecutor takes out one per call.
int32_t cHttpHandlerRPC::InstallExecutor(cRPCExecutor& executor)
{
	zCriticalLocker lock(fLock);
	fExecutors.push_back(xRef<cRPCExecutor>::Retain(&executor));
	return 0;
}

int32_t cHttpHandlerRPC::RemoveExecutor(cRPCExecutor& executor)
{
	// Declared ahead of the locker because locals are destroyed in reverse order: the lock opens
	// first, then this reference goes.
	xRef<cRPCExecutor> removed;
	zCriticalLocker lock(fLock);
	auto found = std::find_if(fExecutors.begin(), fExecutors.end(),
		[&executor](const xRef<cRPCExecutor>& held) { return held.Get() == &executor; });
	if (found == fExecutors.end())
		return zerr_not_found;
	// Released after the lock: the last reference may run the executor's
	// destructor, which may take locks of its own.
	removed.Swap(*found);
	fExecutors.erase(found);
	return 0;
}

bool cHttpHandlerRPC::CanHandle(uint32_t method, const zString&, const zString&, const zString&,
	const char* request, int32_t requestLength)
{
	static constexpr char kMarker[] = "<methodCall>";
	// The body is searched by length, as it need not end in a NUL. This is a plain byte search, so
	// a methodCall tag with attributes or blanks inside does not match.
	return method == kHttpMethodPost && request != nullptr && requestLength > 0
		&& memmem(request, size_t(requestLength), kMarker, sizeof kMarker - 1) != nullptr;
}

// The first executor in order of installation that knows the method wins. The returned reference
// keeps it alive through the call even if RemoveExecutor drops it from the list meanwhile.
xRef<cRPCExecutor> cHttpHandlerRPC::find_executor(const char* method)
{
	std::vector<xRef<cRPCExecutor>> executors;
	{
		zCriticalLocker lock(fLock);
		executors = fExecutors;
	}
	// Asked outside the lock: an executor may take locks of its own.
	for (xRef<cRPCExecutor>& executor : executors)
		if (executor->RPC_ImplementsMethod(method))
			return std::move(executor);
	return xRef<cRPCExecutor>();
}

int32_t cHttpHandlerRPC::Handle(zSocket* socket, uint32_t, const zString&, const zString&,
	const zString&, const char* body, int32_t bodyLength)
{
	fRequest.MakeEmpty();
	if (body == nullptr || bodyLength <= 0
		|| zXML::ParseBuffer(kReadOptions, &fRequest, body, bodyLength) < 0)
		fRequest.MakeEmpty();

	zRecord attachments;
	cMultipartRecord parts(&attachments);
	attachments.SetCString(kMultipartContentTypeID, "multipart/related");
	// The XML takes section 0 before the executor runs, so the sections that the executor adds
	// start at 1, in step with its buffers.
	parts.AddSection(0, kXmlPartType);
	zRecord reply;
	zList<cBuffer*> buffers;

	const char* name = zXMLRPC(&fRequest).GetMethod();
	zString method(name != nullptr ? name : "");
	xRef<cRPCExecutor> executor = find_executor(method);
	if (!executor) {
		Send404(socket);
		return -1;
	}
	int32_t result = executor->RPC_ExecuteMethod(method, fRequest, reply, attachments, buffers);
	send_reply(socket, result, reply, attachments, buffers);
	// The reply's bytes are the connection's own now, however it went.
	buffers.RemoveAndReleaseAll();
	executor->RPC_DataSent();
	// Once an executor has run the result is 0, even if it failed or the reply could not be sent;
	// -1 is kept for a method that nobody implements.
	return 0;
}

// A nonzero result, positive ones included, becomes a fault, and whatever the executor put into
// the reply or the buffers is then not sent. Without buffers the reply goes out as plain XML.
int32_t cHttpHandlerRPC::send_reply(zSocket* socket, int32_t result, zRecord& reply,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	if (result != 0)
		return send_xml_err_response(socket, result);
	zBuffer xml;
	if (int32_t err = zXML::RecordToBuffer(&xml, &reply, kWriteOptions, false, false); err < 0)
		return send_xml_err_response(socket, err);
	if (buffers.IsEmpty())
		return send_xml_response(socket, xml.Data(), int32_t(xml.Length()));
	return send_xop_response(socket, xml.Data(), int32_t(xml.Length()), attachments, buffers);
}

int32_t cHttpHandlerRPC::send_xml_response(zSocket* socket, const void* xml, int32_t length)
{
	if (int32_t err = SendHeaders(socket, length, "text/xml"); err < 0)
		return err;
	return SendBytes(socket, xml, length);
}

int32_t cHttpHandlerRPC::send_xml_err_response(zSocket* socket, int32_t code)
{
	zRecord fault;
	zXMLRPC(&fault).SetFault(kFaultText, code);
	zBuffer xml;
	// If even the fault cannot be written as XML, nothing is sent and the error goes back to the
	// caller.
	if (int32_t err = zXML::RecordToBuffer(&xml, &fault, zXML::kOptAttributes | zXML::kOptText, false, false);
		err < 0)
		return err;
	return send_xml_response(socket, xml.Data(), int32_t(xml.Length()));
}

// All checks come before the first byte is sent, since a fault can replace the reply only until
// then. After that an error just ends the sending.
int32_t cHttpHandlerRPC::send_xop_response(zSocket* socket, const void* xml, int32_t length,
	zRecord& attachments, zList<cBuffer*>& buffers)
{
	cMultipartWriter writer(&attachments);
	cMultipartRecord::Section part;
	if (writer.GetSection(part, 0) < 0)
		return send_xml_err_response(socket, -1);
	// Section 0 was added before the XML existed, so its size is filled in here, ahead of the
	// length check and the headers made from it.
	part.SetDataSize(length);
	// Every part must announce exactly its buffer's bytes, or the
	// Content-Length would not match what is sent and the connection
	// would fall out of step.
	if (writer.SectionCount() != int32_t(buffers.Count()) + 1)
		return send_xml_err_response(socket, -1);
	int32_t index = 1;
	for (cBuffer* buffer : buffers) {
		// Buffer 0 is compared with section 1, buffer 1 with section 2 and so on; the sending loop
		// below pairs them the same way.
		writer.GetSection(part, index++);
		if (buffer == nullptr || buffer->Size() < 0 || buffer->Size() != part.GetDataSize()
			|| (buffer->Size() > 0 && buffer->Data() == nullptr))
			return send_xml_err_response(socket, -1);
	}
	if (writer.ContentLength() < 0)
		return send_xml_err_response(socket, -1);

	zString head("HTTP/1.1 200 OK\r\nConnection: Keep-Alive\r\n");
	head += ServerString();
	zString text;
	head += writer.GetHttpHeader(text, true);
	head += writer.GetSectionHeader(text, 0);
	if (int32_t err = SendString(socket, head); err < 0)
		return err;
	if (int32_t err = SendBytes(socket, xml, length); err < 0)
		return err;
	index = 1;
	for (cBuffer* buffer : buffers) {
		// The CR LF closes the data of the part before, which carries no line end of its own; the
		// footer needs one for the same reason.
		zString partHead("\r\n");
		partHead += writer.GetSectionHeader(text, index++);
		if (int32_t err = SendString(socket, partHead); err < 0)
			return err;
		if (int32_t err = SendBytes(socket, buffer->Data(), buffer->Size()); err < 0)
			return err;
	}
	zString footer("\r\n");
	footer += writer.GetMessageFooter(text);
	return SendString(socket, footer);
}
