#include "ffLog.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

#include "zURLString.h"

std::string ffRemoveUserInfo(const std::string& text)
{
	zString scrubbed;
	return zURLString::RemoveUserInfo(scrubbed, text.c_str());
}

namespace {

// One pointer in the static TLS that the C library keeps spare for
// loaded modules: a plug-in's dynamic TLS is reached through
// __tls_get_addr, whose blocks the leak checker tracks and can misread at
// exit.
__attribute__((tls_model("initial-exec"))) thread_local ffStatusCatcher* tCatcher = nullptr;

void percent_encode(const char* text, std::string& out)
{
	static const char kHex[] = "0123456789ABCDEF";
	for (const char* at = text; *at != '\0'; at++) {
		const auto c = static_cast<unsigned char>(*at);
		if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
			out += char(c);
		} else {
			out += '%';
			out += kHex[c >> 4];
			out += kHex[c & 15];
		}
	}
}

}  // namespace

ffStatusCatcher::ffStatusCatcher() : fOuter(tCatcher)
{
	tCatcher = this;
}

ffStatusCatcher::~ffStatusCatcher()
{
	tCatcher = fOuter;
}

void ffStatusCatcher::Offer(const char* line)
{
	ffStatusCatcher* catcher = tCatcher;
	if (catcher == nullptr || line == nullptr)
		return;
	const char* failed = std::strstr(line, " failed: ");
	if (failed == nullptr || std::strncmp(line, "method ", 7) != 0)
		return;
	const char* status = failed + 9;
	char* end = nullptr;
	const long code = std::strtol(status, &end, 10);
	if (end == status || code < 100 || code > 999)
		return;
	std::string message(end);
	while (!message.empty() && std::isspace(static_cast<unsigned char>(message.back())))
		message.pop_back();
	size_t first = 0;
	while (first < message.size() && std::isspace(static_cast<unsigned char>(message[first])))
		first++;
	catcher->fCode = int32_t(code);
	catcher->fMessage = message.substr(first);
}

std::string ffUserInfo(const char* user, const char* password)
{
	if (user == nullptr || user[0] == '\0')
		return std::string();
	std::string out;
	percent_encode(user, out);
	if (password != nullptr && password[0] != '\0') {
		out += ':';
		percent_encode(password, out);
	}
	out += '@';
	return out;
}
