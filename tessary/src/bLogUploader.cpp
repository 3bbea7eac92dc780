/*
 * Sends the current trace log, in Base64, to the log service as an XML-RPC call, one request at a
 * time. Start creates the request, OnReply keeps its fault code and drops it, and Status answers
 * from what these two left behind.
 */
#include "bLogUploader.h"

#include "bSilentRPC.h"
#include "bUpdateCheck.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zXMLRPC.h"

namespace {

constexpr int32_t kTimeoutSeconds = 20;

}  // namespace

bLogUploader::bLogUploader(const qoServiceSettings& settings) : fSettings(settings) {}

bLogUploader::~bLogUploader()
{
	end_request();
}

void bLogUploader::end_request()
{
	if (fRequest == nullptr)
		return;
	fRequest->Stop();
	delete fRequest;
	fRequest = nullptr;
}

void bLogUploader::Start(const char* productID, const char* currentVersion, int32_t observerID,
	const zRecord& replyTemplate)
{
	// While a request is held, another Start does nothing.
	if (fRequest != nullptr)
		return;
	zString log;
	// A log that can't be read is sent as an empty string, so the call still goes out.
	if (zTrace::GetCurrentLogAsBase64(log) < 0)
		log = "";
	zRecord call;
	zXMLRPC rpc(&call);
	rpc.SetMethod("SendLog");
	rpc.AppendStringParam(productID);
	rpc.AppendStringParam(currentVersion);
	rpc.AppendStringParam(log);
	zString url = fSettings.logURL;
	url += "/rpc_send_log.php";
	fRequest = new bSilentRPC(fSettings.http);
	fRequest->Start(url, observerID, replyTemplate, call, kTimeoutSeconds);
}

void bLogUploader::OnReply(const zRecord& reply)
{
	const zRecord copy(reply);
	zString text;
	int32_t code = 0;
	// A reply without a fault counts as error 0.
	fLastError = zXMLRPC(&copy).FaultInfo(&text, &code) ? code : 0;
	fDone = true;
	end_request();
}

int32_t bLogUploader::Status(uint32_t* word) const
{
	return request_status(fRequest != nullptr, fDone, fLastError, word);
}

void bLogUploader::AddObserver(int32_t observerID)
{
	if (fRequest != nullptr)
		fRequest->AddObserver(observerID);
}
