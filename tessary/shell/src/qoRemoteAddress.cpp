/*
 * Turns a typed address into one normal form: plain http, a lower-case host, an explicit port,
 * then path and query. The default port fills in where none is given, and out is written only on
 * success.
 */
#include "qoRemoteAddress.h"

#include <cctype>
#include <cstring>
#include <string>

#include "zErrors.h"
#include "zURLString.h"

int32_t qoNormalizeRemoteAddress(const char* text, zString& out)
{
	if (text == nullptr)
		return zerr_bad_argument;
	zString trimmed(text);
	trimmed.LRTrim(" \t\r\n");
	std::string url = trimmed.String();
	if (url.find("://") == std::string::npos)
		url.insert(0, "http://");
	zURLParts parts;
	if (zURLString::Split(url.c_str(), &parts) != 0 || parts.host.Length() == 0)
		return zerr_malformed_url;
	std::string host = parts.host.String();
	for (char& c : host)
		c = char(std::tolower(static_cast<unsigned char>(c)));
	// A colon inside the host means an IPv6 literal, which needs brackets to keep its colons apart
	// from the one before the port.
	if (host.find(':') != std::string::npos)
		host = "[" + host + "]";
	const int32_t port = parts.port > 0 ? parts.port : kPresenterDefaultPort;
	std::string path = parts.path.String();
	// "/view//" becomes "/view" and a lone "/" becomes empty.
	while (!path.empty() && path.back() == '/')
		path.pop_back();
	if (parts.query.Length() > 0)
		path += std::string("?") + parts.query.String();
	out = ("http://" + host + ":" + std::to_string(port) + path).c_str();
	return 0;
}
