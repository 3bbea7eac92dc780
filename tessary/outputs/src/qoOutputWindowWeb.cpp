// The output window's requests for RTMP addresses: the streaming
// service's server and channel token for the operator's channel, and the
// outside site's stream key. The passwords typed for them live only for
// the call; the key request's address, which carries the site's password
// as the site wants it, is never traced.
#include <strings.h>

#include <cstring>
#include <string>

#include "bKeys.h"
#include "eDialogOptions.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "moOutputAccessor.h"
#include "qoOutputWindowGlass.h"
#include "qoServiceAccount.h"
#include "qoServiceCalls.h"
#include "qoSilentHTTPSession.h"
#include "zErrors.h"
#include "zQuonStrings.h"
#include "zTrace.h"
#include "zURLString.h"

namespace {

constexpr const char* kAddressView = "flash_rtmp_address";
constexpr const char* kServiceChannel = "glimova_channel";
constexpr const char* kServiceURL = "glimova_url";
constexpr const char* kServiceLocation = "glimova_location";
constexpr const char* kSiteURL = "justin_tv_url";
constexpr const char* kSiteLocation = "justin_tv_location";
constexpr const char* kOffAir = "offair";
constexpr size_t kOffAirLength = 6;
constexpr zVarID kWebTitle = 'titl';

bool empty(const char* text)
{
	return text == nullptr || text[0] == '\0';
}

// A token longer than the marker that ends with it loses it.
zString channel_location(const char* token)
{
	const size_t length = std::strlen(token);
	if (length > kOffAirLength && std::strcmp(token + length - kOffAirLength, kOffAir) == 0)
		return zString(std::string(token, length - kOffAirLength).c_str());
	return zString(token);
}

}  // namespace

void qoOutputWindowGlass::request_service_address(const char* password)
{
	zString preset;
	zRecord output;
	if (!fSelection->GetOutput(preset, output))
		return;
	const char* channel = output.AsCString(kServiceChannel, "");
	const char* user = moOutputAccessor(output).Username();
	if (empty(channel) || empty(user) || empty(password)) {
		alert(kAskIncomplete, "flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2", false);
		return;
	}
	zRecord request;
	request.SetUInt32(kVarWhat, kReplyService);
	request.SetUInt32(kKeyUniqueID, output.AsUInt32(kKeyUniqueID, 0));
	get_streaming_server_by_login(fSettings.service, fObserverID, request, channel, user, password);
	show_generating();
}

void qoOutputWindowGlass::request_stream_key(const char* password)
{
	zString preset;
	zRecord output;
	if (!fSelection->GetOutput(preset, output))
		return;
	const char* user = moOutputAccessor(output).Username();
	if (empty(user) || empty(password)) {
		alert(kAskIncomplete, "flash_invalid_chan_user_pwd", "flash_invalid_chan_user_pwd2", false);
		return;
	}
	// The query carries the password: it goes only to an https host whose
	// certificate checks out.
	if (strncasecmp(fSettings.streamKeyURL, "https://", 8) != 0) {
		alert(kAskWebError, "flash_cannot_connect", nullptr, false);
		return;
	}
	zString login;
	zString secret;
	zURLString::Encode(login, user);
	zURLString::Encode(secret, password);
	std::string url = std::string(fSettings.streamKeyURL.String()) + "/live/stream_key?login=" + login.String()
		+ "&password=" + secret.String();
	zRecord request;
	request.SetUInt32(kVarWhat, kReplyStreamKey);
	request.SetUInt32(kKeyUniqueID, output.AsUInt32(kKeyUniqueID, 0));
	if (fStreamKeyRequest)
		fStreamKeyRequest->Stop();
	fStreamKeyRequest = std::make_unique<qoSilentHTTPSession>(qoSessionLife::kKept, fSettings.service.http);
	fStreamKeyRequest->Start(url.c_str(), fObserverID, request, kStreamKeyTimeout);
	explicit_bzero(url.data(), url.size());
	secret = "";
	show_generating();
}

void qoOutputWindowGlass::service_reply(const zRecord& message)
{
	restore_address_view();
	zRecord answer;
	qoServiceAlert failure;
	if (!check_service_reply(message, answer, failure)) {
		alert(kAskWebError, failure.title, failure.message, false);
	} else if (zRecord* output = output_by_id(message.AsUInt32(kKeyUniqueID, 0))) {
		const zString url(answer.AsCString("serverRtmpUrl", ""));
		const zString location = channel_location(answer.AsCString("channelToken", ""));
		moOutputAccessor(*output).SetURL(url);
		moOutputAccessor(*output).SetLocationOnServer(location);
		output->SetCString(kServiceURL, url);
		output->SetCString(kServiceLocation, location);
	} else {
		zTrace::Default()->TraceNote("output window: the service's address came for an output no longer listed");
	}
	DataToScreen();
	reload_grid();
}

void qoOutputWindowGlass::stream_key_reply(const zRecord& message)
{
	restore_address_view();
	const zRecord* reply = message.Child(0);
	zRecord* output = output_by_id(message.AsUInt32(kKeyUniqueID, 0));
	const char* key = reply != nullptr ? reply->AsCString("response", "") : "";
	if (reply == nullptr || reply->ExistsName("error")) {
		// The site was not reached or answered with a failure: not a
		// question of the user's name or password.
		zRecord ignored;
		qoServiceAlert failure;
		check_service_reply(message, ignored, failure);
		alert(kAskWebError, failure.title, failure.message, false);
	} else if (output != nullptr && key[0] != '\0') {
		zString url;
		url.sprintf("rtmp://%s:1935/app", fSettings.ingestHost.String());
		moOutputAccessor(*output).SetURL(url);
		moOutputAccessor(*output).SetLocationOnServer(key);
		output->SetCString(kSiteURL, url);
		output->SetCString(kSiteLocation, key);
	} else {
		alert(kAskWebError, "flash_justin_tv_auth_error", "flash_justin_tv_auth_error2", false);
	}
	DataToScreen();
	reload_grid();
}

// The address view says the address is on its way and takes no room.
void qoOutputWindowGlass::show_generating()
{
	eView* view = ViewFindByName(kAddressView);
	if (view == nullptr)
		return;
	LockWrite();
	if (!fAddressHidden)
		fAddressFrame = view->Frame();
	fAddressHidden = true;
	view->SetCString(kWebTitle, "flash_generating_rtmp", kNotifyAlways);
	zRect frame = view->Frame();
	frame.right = frame.left - 1;
	frame.bottom = frame.top - 1;
	view->SetFrame(frame);
	view->ForceReLayout(0, 0);
	UnlockWrite();
}

void qoOutputWindowGlass::restore_address_view()
{
	eView* view = fAddressHidden ? ViewFindByName(kAddressView) : nullptr;
	fAddressHidden = false;
	if (view == nullptr)
		return;
	LockWrite();
	view->SetCString(kWebTitle, "", kNotifyAlways);
	view->SetFrame(fAddressFrame);
	view->ForceReLayout(0, 0);
	UnlockWrite();
}
