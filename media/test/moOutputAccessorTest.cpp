/*
 * Tests moOutputAccessor and moOutputAnnotations, which read and write output settings held in a
 * zRecord. Either may be bound to a record or unbound, and much of the checking is about that
 * difference: unbound getters answer defaults or null, and unbound setters do nothing. Tables
 * drive the checks of defaults and of URL parsing, while the rest cover searching, assignment and
 * printing. Each test builds its own records, so the tests can run in any order.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "moErrors.h"
#include "moMediaKeys.h"
#include "moOutputAccessor.h"
#include "moTestSupport.h"
#include "zQuonStrings.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// A getter read on a bound record without the key, and unbound.
struct DefaultCase {
	const char* name;
	// The wide result lets flags, ports and enum values share one table; a flag reads as 0 or 1.
	std::function<int64_t(const moOutputAccessor&)> get;
	int64_t missing;
	int64_t unbound;
};

// The last two columns are the bound record without the key, then the unbound accessor. They
// differ in three rows: StreamingTransport (0 and 2), OutputType (0 and 1) and
// AutoRemovePushConnection (1 and 0). A caller can't take one for the other there.
const DefaultCase kDefaults[] = {
	{"MilliTimeout", [](auto& a) { return a.MilliTimeout(); }, 0, 0},
	{"StreamingTransport", [](auto& a) { return a.StreamingTransport(); }, 0, 2},
	{"OutputType", [](auto& a) { return a.OutputType(); }, 0, 1},
	{"OutputEnabled", [](auto& a) { return a.OutputEnabled(); }, 0, 0},
	{"StreamingAction", [](auto& a) { return a.StreamingAction(); }, 0, 0},
	{"VideoDataPort", [](auto& a) { return a.VideoDataPort(); }, 5434, 5434},
	{"AudioDataPort", [](auto& a) { return a.AudioDataPort(); }, 5432, 5432},
	{"WindowsMediaPullPort", [](auto& a) { return a.GetWindowsMediaPullPort(); }, 0, 0},
	{"MaxWMPullConnections", [](auto& a) { return a.GetMaxWMPullConnections(); }, 0, 0},
	{"AutoRemovePushConnection", [](auto& a) { return a.GetAutoRemovePushConnection(); }, 1, 0},
	{"AutoIncrementFileName", [](auto& a) { return a.AutoIncrementFileName(); }, 0, 0},
	{"HintFile", [](auto& a) { return a.HintFile(); }, 0, 0},
	{"IndexASFFile", [](auto& a) { return a.IndexASFFile(); }, 1, 1},
	{"MulticastTTL", [](auto& a) { return a.MulticastTTL(); }, 15, 15},
	{"OutputUniqueID", [](auto& a) { return a.OutputUniqueID(); }, 0, 0},
	{"RTSPPort", [](auto& a) { return a.GetRTSPPort(); }, 554, 554},
	{"ServerViewers", [](auto& a) { return a.ServerViewers(); }, 32, 32},
	{"ServerViewersPerAddress", [](auto& a) { return a.ServerViewersPerAddress(); }, 4, 4},
	{"ServerPlayWait", [](auto& a) { return a.ServerPlayWait(); }, 10000, 10000},
};

TEST(moOutputAccessor, MissingAndUnboundKeysReadTheirDefaults)
{
	zRecord empty;
	const moOutputAccessor bound(empty);
	const moOutputAccessor unbound;
	for (const DefaultCase& c : kDefaults) {
		SCOPED_TRACE(c.name);
		EXPECT_EQ(c.get(bound), c.missing);
		EXPECT_EQ(c.get(unbound), c.unbound);
	}
	// Text getters have no default text: they answer null, so a caller must check before using the
	// result.
	EXPECT_EQ(bound.URL(), nullptr);
	EXPECT_EQ(unbound.Password(), nullptr);
	EXPECT_EQ(moOutputAccessor::DefaultAudioDataPort(), 5432);

	// A stored 0 counts as a value and is returned as 0; the default of 5432 stands in only for a
	// missing key.
	zRecord zeroPort;
	zeroPort.SetInt32(kMoOutAudioDataPort, 0);
	EXPECT_EQ(moOutputAccessor(zeroPort).AudioDataPort(), 0);
}

TEST(moOutputAccessor, SettersWriteTheirKeysAndUnboundOnesDoNothing)
{
	zRecord record;
	moOutputAccessor output(record);
	output.SetUsername("user");
	output.SetURL("rtsp://example.test/live");
	output.SetOutputType(kMoOutputNetworkStream);
	output.SetStreamingTransport(kMoTransportMulticast);
	output.SetMulticastVideoAddress("239.1.2.3");
	output.SetMulticastTTL(4);
	output.SetFlashOutputFileExtension("flv");
	output.SetOutputBranding("brand");
	output.SetAutoRemovePushConnection(false);
	EXPECT_STREQ(record.AsCString(kMoOutUsername, nullptr), "user");
	EXPECT_EQ(record.AsInt32(kMoOutType, 0), kMoOutputNetworkStream);
	EXPECT_STREQ(record.AsCString(kMoMulticastVideoAddress, nullptr), "239.1.2.3");
	EXPECT_EQ(record.AsInt32(kMoMulticastTTL, 0), 4);
	EXPECT_STREQ(record.AsCString("flash_output_file_extn", nullptr), "flv");
	// A missing key would read as true, so false shows that the setter stored it.
	EXPECT_FALSE(output.GetAutoRemovePushConnection());
	EXPECT_TRUE(output.IsOutputBranding("brand"));
	EXPECT_FALSE(output.IsOutputBranding("other"));
	// A null brand matches nothing, even while the record has a brand set.
	EXPECT_FALSE(output.IsOutputBranding(nullptr));
	EXPECT_FALSE(output.IsRTSPAnnounceTransport());
	output.SetStreamingTransport(kMoTransportBuiltInServer);
	// The answer follows the stored transport at once: multicast gave false just above, and the
	// built-in server gives true.
	EXPECT_TRUE(output.IsRTSPAnnounceTransport());

	output.SetOutputEnabled(false);
	EXPECT_STREQ(record.AsCString(kVarXMLTag, nullptr), "output");
	EXPECT_FALSE(output.OutputEnabled());
	// OutputEnabled also answers false when the key is missing, so this check is needed to show
	// that false was written and the key not removed.
	EXPECT_TRUE(record.ExistsID(kMoOutEnabled));

	moOutputAccessor unbound;
	unbound.SetURL("x");
	unbound.SetOutputEnabled(true);
	EXPECT_EQ(unbound.URL(), nullptr);
	EXPECT_FALSE(unbound.IsRTSPAnnounceTransport());
}

struct URLCase {
	const char* url;
	int32_t port;
	const char* host;  // null: no host found
};

// 554 is the answer when the URL names no port, is empty or can't be parsed. The host and the port
// are judged apart: the ftp row loses its port 21 but keeps its host. An IPv6 host comes back
// without its brackets, and the port after them is still found.
const URLCase kURLs[] = {
	{"rtsp://host:8554/live", 8554, "host"},
	{"rtsp://host/live", 554, "host"},
	{"host:8000/live", 8000, "host"},       // no scheme: read as "ftp://host:8000/live"
	{"ftp://files:21/up", 554, "files"},    // the FTP port is no RTSP port
	{"rtsp://[::1]:7000/x", 7000, "::1"},
	{"", 554, nullptr},
	{"not a url at all", 554, nullptr},
};

TEST(moOutputAccessor, HostAndRTSPPortComeFromTheURL)
{
	for (const URLCase& c : kURLs) {
		SCOPED_TRACE(c.url);
		// A fresh record for each case, so no URL from an earlier row can affect the answer.
		zRecord record;
		moOutputAccessor output(record);
		output.SetURL(c.url);
		EXPECT_EQ(output.GetRTSPPort(), c.port);
		zString host;
		EXPECT_EQ(output.GetHostname(host), c.host != nullptr);
		// The host is compared only when one is expected; for the other rows the false result is
		// the whole check.
		if (c.host != nullptr) {
			EXPECT_STREQ(host.String(), c.host);
		}
	}
	zString host;
	EXPECT_FALSE(moOutputAccessor().GetHostname(host));
}

TEST(moOutputAccessor, FindOutputForTypeBindsTheFirstOrAppends)
{
	// Two outputs of the same type, with audio ports 100 and 101, make it matter which one is
	// found.
	zRecord outputs;
	for (int32_t i = 0; i < 2; i++) {
		auto* child = new zRecord;
		child->SetInt32(kMoOutType, kMoOutputNetworkStream);
		child->SetInt32(kMoOutAudioDataPort, 100 + i);
		outputs.AddChild(child);
	}
	moOutputAccessor found;
	EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, found, kMoOutputNetworkStream, false), 0);
	// Comparing addresses shows that the accessor is bound to the first matching child itself and
	// not to a copy, so later setters would change the child in place.
	EXPECT_EQ(found.Record(), outputs.Child(0));

	moOutputAccessor missing;
	EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, missing, kMoOutputDiskFile, false),
		moerr_no_output_of_type);
	// With the last argument false, a failed search leaves the accessor unbound and adds no child.
	EXPECT_EQ(missing.Record(), nullptr);
	EXPECT_EQ(outputs.ChildCount(), 2);

	// With true, the same search appends a new child after the two others, at index 2, and binds
	// to it. That child holds the type key and nothing else.
	EXPECT_EQ(moOutputAccessor::FindOutputForType(outputs, missing, kMoOutputDiskFile, true), 0);
	ASSERT_EQ(outputs.ChildCount(), 3);
	EXPECT_EQ(missing.Record(), outputs.Child(2));
	EXPECT_EQ(missing.Record()->VariableCount(), 1);
	EXPECT_EQ(missing.OutputType(), kMoOutputDiskFile);
}

TEST(moOutputAccessor, AssignmentCopiesTheOtherRecordIntoTheBoundOne)
{
	zRecord source;
	source.SetCString(kMoOutURL, "file.mov");
	source.AddChild(new zRecord("extra"));
	zRecord target;
	target.SetInt32(kMoOutType, 2);
	moOutputAccessor into(target);
	// Assignment does not bind the accessor to another record. It replaces the contents of target,
	// so the type key set above is gone afterwards, and the source's child is copied along with
	// its variables.
	into = moOutputAccessor(source);
	EXPECT_STREQ(target.AsCString(kMoOutURL, nullptr), "file.mov");
	EXPECT_FALSE(target.ExistsID(kMoOutType));
	EXPECT_EQ(target.ChildCount(), 1);

	moOutputAccessor unbound;
	unbound = source;  // nothing to copy into
	EXPECT_EQ(unbound.Record(), nullptr);

	// The annotations are a second view of the same record, so what they set can be read from
	// target directly.
	moOutputAnnotations notes(target);
	notes.SetTitle("Title");
	notes.SetAuthor("Author");
	EXPECT_STREQ(notes.Title(), "Title");
	EXPECT_STREQ(target.AsCString(kMoOutAuthor, nullptr), "Author");
	EXPECT_EQ(moOutputAnnotations().Info(), nullptr);
}

TEST(moOutputAccessor, PrintNeverWritesThePassword)
{
	zRecord record;
	moOutputAccessor output(record);
	output.SetUsername("alice");
	output.SetPassword("s3cret-Pa55");
	auto* nested = new zRecord;
	// A password one level down must stay out of the trace as well, not just the one on the bound
	// record.
	nested->SetCString(kMoOutPassword, "n3sted-Pa55");
	record.AddChild(nested);

	const std::string trace = moTestCaptureTrace([&] { output.Print(); });
	EXPECT_NE(trace.find("output_username"), std::string::npos) << trace;
	EXPECT_NE(trace.find("alice"), std::string::npos) << trace;
	// The key is still printed with a marker in place of its value, so a reader of the trace can
	// see that a password is set.
	EXPECT_NE(trace.find("output_password 'mpas' = <hidden>"), std::string::npos) << trace;
	// Looks for the first part of the password alone, so a value cut short in the trace would be
	// caught too.
	EXPECT_EQ(trace.find("s3cret"), std::string::npos) << trace;
	EXPECT_EQ(trace.find("n3sted"), std::string::npos) << trace;
	EXPECT_STREQ(output.Password(), "s3cret-Pa55");  // still there for the writer

	// The annotations print from the same record, which still contains the password, so they need
	// the same check.
	const std::string notes = moTestCaptureTrace([&] { moOutputAnnotations(record).Print(); });
	EXPECT_EQ(notes.find("s3cret"), std::string::npos) << notes;
}

}  // namespace
