#include "bLogUploader.h"

#include <string>

#include "bSilentRPC.h"
#include "bUpdateCheck.h"
#include "zBase64.h"
#include "zBuffer.h"
#include "zRecord.h"
#include "zTrace.h"
#include "zURLString.h"
#include "zXMLRPC.h"

namespace {

constexpr int32_t kTimeoutSeconds = 20;

// The trace log as it is sent, in Base64: the user information (a name
// and password) of every address in it taken out. Empty without a log.
zString log_for_upload()
{
	zBuffer raw;
	if (zTrace::GetCurrentLog(raw) != 0 || raw.Length() == 0)
		return zString("");
	const zString text(reinterpret_cast<const char*>(raw.Data()), int32_t(raw.Length()));
	zString clean;
	zURLString::RemoveUserInfo(clean, text);
	std::string encoded(Base64encode_len(size_t(clean.Length())), '\0');
	const size_t written = Base64encode(encoded.data(), clean.String(), size_t(clean.Length()));
	encoded.resize(written > 0 ? written - 1 : 0);
	return zString(encoded.c_str());
}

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
	if (fRequest != nullptr)
		return;
	const zString log = log_for_upload();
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
