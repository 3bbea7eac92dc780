/*
 * Overlays the service addresses and CA file found in a preferences group on a set of base
 * settings. An address that is missing or unacceptable leaves the base value in place.
 */
#include "qoServiceSettings.h"

#include <cstring>

#include "zRecord.h"

namespace {

constexpr const char* kSecureScheme = "https://";

// An https address with a host after the scheme.
bool is_secure_address(const char* text)
{
	const size_t schemeLength = std::strlen(kSecureScheme);
	// Refuses the scheme alone or followed at once by a slash. The comparison is case-sensitive,
	// so a scheme in capitals fails too.
	return std::strncmp(text, kSecureScheme, schemeLength) == 0 && text[schemeLength] != '\0'
		&& text[schemeLength] != '/';
}

void take_address(const zRecord& group, const char* key, zString& out)
{
	const char* text = group.AsCString(key, "");
	if (is_secure_address(text))
		out = text;
}

}  // namespace

qoServiceSettings service_settings_from_prefs(const zRecord& group, const qoServiceSettings& base)
{
	qoServiceSettings settings = base;
	take_address(group, "gateway_url", settings.gatewayURL);
	take_address(group, "web_url", settings.webURL);
	const char* caFile = group.AsCString("ca_file", "");
	if (caFile[0] != '\0')
		settings.http.caFile = caFile;
	return settings;
}
