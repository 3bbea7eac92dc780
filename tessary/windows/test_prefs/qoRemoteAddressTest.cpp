#include <gtest/gtest.h>

#include <string>

#include "qoRemoteAddress.h"
#include "zErrors.h"

// Every spelling of one presenter gives one address; texts that name no
// host are refused and leave the answer alone.
TEST(qoRemoteAddress, EverySpellingGivesOneAddress)
{
	struct Case {
		const char* text;
		const char* expected;  // null: refused
	};
	const Case cases[] = {
		{"host", "http://host:7272"},
		{"  Studio-B.Local  ", "http://studio-b.local:7272"},
		{"HTTP://Host/", "http://host:7272"},
		{"http://host:7272/", "http://host:7272"},
		{"rtsp://host:8000", "http://host:8000"},
		{"https://host:8000/", "http://host:8000"},
		{"host:8000", "http://host:8000"},
		{"http://host/screens/2//", "http://host:7272/screens/2"},
		{"host:8000/screens?x=1", "http://host:8000/screens?x=1"},
		{"http://anna:secret@host", "http://host:7272"},
		{"http://[::1]/", "http://[::1]:7272"},
		{"127.0.0.1", "http://127.0.0.1:7272"},
		{"", nullptr},
		{"http://", nullptr},
		{"host name", nullptr},
		{"host:99999", nullptr},
	};
	for (const Case& c : cases) {
		zString out("untouched");
		const int32_t result = qoNormalizeRemoteAddress(c.text, out);
		if (c.expected == nullptr) {
			EXPECT_EQ(result, zerr_malformed_url) << c.text;
			EXPECT_STREQ(out.String(), "untouched") << c.text;
		} else {
			EXPECT_EQ(result, 0) << c.text;
			EXPECT_STREQ(out.String(), c.expected) << c.text;
			zString again;
			EXPECT_EQ(qoNormalizeRemoteAddress(out, again), 0);
			EXPECT_STREQ(again.String(), out.String()) << "normalising twice changes " << c.text;
		}
	}
	zString out;
	EXPECT_EQ(qoNormalizeRemoteAddress(nullptr, out), zerr_bad_argument);
}
