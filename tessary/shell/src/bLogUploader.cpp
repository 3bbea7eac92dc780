#include "bLogUploader.h"

#include <strings.h>

#include <cctype>
#include <cstring>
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

// The schemes of RTMP and its tunnelled and encrypted forms, each
// followed by "://"; matched without regard to case.
constexpr const char* kRTMPSchemes[] = {"rtmp", "rtmps", "rtmpt", "rtmpe", "rtmpte", "rtmpts"};

bool is_rtmp_scheme(const std::string& text, size_t start, size_t end)
{
	for (const char* scheme : kRTMPSchemes)
		if (end - start == std::strlen(scheme) && strncasecmp(text.c_str() + start, scheme, end - start) == 0)
			return true;
	return false;
}

// Where an address written in a log line ends.
bool ends_address(char c)
{
	return static_cast<unsigned char>(c) <= ' ' || std::strchr("\"'<>`", c) != nullptr;
}

// The address's scheme begins after the last character that cannot be
// in one.
size_t scheme_start(const std::string& text, size_t colon)
{
	size_t start = colon;
	while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '+'
			|| text[start - 1] == '-' || text[start - 1] == '.'))
		start--;
	return start;
}

// The end of the application name of the RTMP address whose authority
// begins at start: what follows it (stream name, further path, query)
// runs to end.
void application_span(const std::string& text, size_t start, size_t* appEnd, size_t* end)
{
	size_t at = start;
	while (at < text.size() && !ends_address(text[at]) && text[at] != '/')
		at++;
	if (at < text.size() && text[at] == '/') {
		at++;
		while (at < text.size() && !ends_address(text[at]) && std::strchr("/?#", text[at]) == nullptr)
			at++;
	}
	*appEnd = at;
	while (at < text.size() && !ends_address(text[at]))
		at++;
	*end = at;
}

// The trace log as it is sent, in Base64 (see bLogUploader::CleanLog).
// Empty without a log.
zString log_for_upload()
{
	zBuffer raw;
	if (zTrace::GetCurrentLog(raw) != 0 || raw.Length() == 0)
		return zString("");
	const zString text(reinterpret_cast<const char*>(raw.Data()), int32_t(raw.Length()));
	zString clean;
	bLogUploader::CleanLog(clean, text);
	std::string encoded(Base64encode_len(size_t(clean.Length())), '\0');
	const size_t written = Base64encode(encoded.data(), clean.String(), size_t(clean.Length()));
	encoded.resize(written > 0 ? written - 1 : 0);
	return zString(encoded.c_str());
}

}  // namespace

const char* bLogUploader::CleanLog(zString& out, const char* log)
{
	zString withoutUsers;
	zURLString::RemoveUserInfo(withoutUsers, log);
	const std::string in(withoutUsers.String(), size_t(withoutUsers.Length()));
	std::string kept;
	size_t copied = 0;
	for (size_t colon = in.find("://"); colon != std::string::npos; colon = in.find("://", colon + 3)) {
		if (colon < copied || !is_rtmp_scheme(in, scheme_start(in, colon), colon))
			continue;
		size_t appEnd = 0;
		size_t end = 0;
		application_span(in, colon + 3, &appEnd, &end);
		kept.append(in, copied, appEnd - copied);
		if (end > appEnd)
			kept += kRemoved;
		copied = end;
	}
	kept.append(in, copied, std::string::npos);
	out.SetString(kept.data(), int32_t(kept.size()));
	return out.String();
}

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
