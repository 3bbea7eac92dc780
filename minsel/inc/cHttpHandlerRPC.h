#pragma once
#include <cstdint>
#include <vector>

#include "cHttpHandler.h"
#include "xRef.h"
#include "zList.h"
#include "zRecord.h"

class zCritical;

// Bytes of one attachment of an XML-RPC reply (a picture, a cursor),
// filled by an executor. Reference-counted.
class cBuffer : public zRefCount {
public:
	virtual const void* Data() const = 0;
	virtual int32_t Size() const = 0;
};

// What answers XML-RPC methods. RPC_ExecuteMethod fills reply with the
// reply document (a methodResponse, or a record of its own); for each
// attachment it appends a part to attachments (cMultipartRecord::
// AddSection with the buffer's exact size, AddSectionHeader with a
// "Content-ID") and the matching buffer to buffers, with a reference that
// passes to the list. 0, or a negative code that the caller gets as a
// fault. RPC_DataSent follows once the reply has gone (or failed) and the
// buffers are released. Executors run on the server's thread.
class cRPCExecutor : public zRefCount {
public:
	virtual bool RPC_ImplementsMethod(const char* method) = 0;
	virtual int32_t RPC_ExecuteMethod(const char* method, const zRecord& request, zRecord& reply,
		zRecord& attachments, zList<cBuffer*>& buffers) = 0;
	virtual void RPC_DataSent() {}
};

// The HTTP handler of XML-RPC calls: it takes POST requests holding a
// "<methodCall>", lets the first installed executor that implements the
// method answer, and sends the reply as plain XML, or as a multipart/
// related message when the executor added attachments. A method nobody
// implements, or a body that is not XML, gets the not-found reply; a
// failing executor, or a reply that cannot be written, gets the fault
// "Error executing method" with the code.
//
// InstallExecutor and RemoveExecutor are safe from any thread while the
// server runs; the handler itself runs on the server's thread.
class cHttpHandlerRPC : public cHttpHandler {
public:
	static constexpr const char* kFaultText = "Error executing method";

	explicit cHttpHandlerRPC(const char* name);

	// Adds a reference; executors are asked in installation order.
	int32_t InstallExecutor(cRPCExecutor& executor);
	// Unlinks the executor and releases the reference the handler held:
	// 0, or zerr_not_found when it was not installed.
	int32_t RemoveExecutor(cRPCExecutor& executor);

	int32_t Handle(zSocket* socket, uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* body, int32_t bodyLength) override;
	bool CanHandle(uint32_t method, const zString& path, const zString& extension,
		const zString& query, const char* request, int32_t requestLength) override;

private:
	~cHttpHandlerRPC() override;
	xRef<cRPCExecutor> find_executor(const char* method);  // empty when none implements it
	int32_t send_reply(zSocket* socket, int32_t result, zRecord& reply, zRecord& attachments,
		zList<cBuffer*>& buffers);
	static int32_t send_xml_response(zSocket* socket, const void* xml, int32_t length);
	static int32_t send_xml_err_response(zSocket* socket, int32_t code);
	static int32_t send_xop_response(zSocket* socket, const void* xml, int32_t length,
		zRecord& attachments, zList<cBuffer*>& buffers);

	zCritical* fLock;                        // owned
	std::vector<xRef<cRPCExecutor>> fExecutors;  // guarded by fLock
	zRecord fRequest;                        // the call being answered; server thread only
};
