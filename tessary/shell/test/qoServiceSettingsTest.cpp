#include <gtest/gtest.h>

#include <cstring>

#include "qoServiceSettings.h"
#include "zRecord.h"
#include "zXML.h"

namespace {

// The group as the preferences file holds it: one element, its settings
// as attributes.
struct PrefsCase {
	const char* name;
	const char* group;
	const char* gateway;
	const char* web;
	const char* caFile;
};

const PrefsCase kCases[] = {
	{"empty", "<service/>", "https://api.glimova.com", "https://www.glimova.com", ""},
	{"all named",
		"<service gateway_url=\"https://127.0.0.1:4443\" web_url=\"https://127.0.0.1:4444\""
		" ca_file=\"/tmp/ca.pem\"/>",
		"https://127.0.0.1:4443", "https://127.0.0.1:4444", "/tmp/ca.pem"},
	// The login's digest must not travel in the clear, nor go to no host.
	{"plain http refused", "<service gateway_url=\"http://127.0.0.1:8080\" web_url=\"ftp://x\"/>",
		"https://api.glimova.com", "https://www.glimova.com", ""},
	{"scheme alone refused", "<service gateway_url=\"https://\" web_url=\"https:///path\"/>",
		"https://api.glimova.com", "https://www.glimova.com", ""},
	{"CA alone", "<service ca_file=\"/etc/ssl/test.pem\"/>", "https://api.glimova.com", "https://www.glimova.com",
		"/etc/ssl/test.pem"},
};

TEST(qoServiceSettings, PrefsNameTheServersOverTheBuiltInOnes)
{
	for (const PrefsCase& c : kCases) {
		SCOPED_TRACE(c.name);
		zRecord root;
		ASSERT_EQ(zXML::ParseBuffer(zXML::kOptAttributes, &root, c.group, int32_t(std::strlen(c.group))), 0);
		const zRecord* group = root.ChildCount() > 0 ? root.Child(0) : &root;
		const qoServiceSettings settings = service_settings_from_prefs(*group, qoServiceSettings());
		EXPECT_STREQ(settings.gatewayURL.String(), c.gateway);
		EXPECT_STREQ(settings.webURL.String(), c.web);
		EXPECT_STREQ(settings.http.caFile.String(), c.caFile);
		// The maker's servers are no setting of the service's.
		EXPECT_STREQ(settings.updateURL.String(), "https://www.vantrel.com");
	}
}

}  // namespace
