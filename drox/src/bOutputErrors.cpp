/*
 * Turns an output's failure code into two texts and stores them in the record that supplied the
 * details. The first text comes from the code's own key, else from the RTSP reply in the record,
 * else from a general text given the code. The second is about the destination, or about the code
 * when the record has none. Wording is looked up by key through the current hooks, so it follows
 * whatever is installed. The publish prefixes are shared state under a lock and matter only to the
 * two publish failures.
 */
#include "bOutputErrors.h"

#include <cstring>
#include <mutex>
#include <string>

#include "bGuiHooks.h"
#include "zFormat.h"
#include "zRecord.h"
#include "zString.h"

namespace {

// The result record's fields.
constexpr char kFieldPort[] = "port";
constexpr char kFieldDestination[] = "destination";
constexpr char kFieldRTSPCode[] = "rtsp:error_code";
constexpr char kFieldRTSPMessage[] = "rtsp:error_message";
constexpr char kFieldServerNotPermitted[] = "server:not_permitted";
constexpr char kFieldServerElement[] = "server:element";
constexpr char kFieldServerPackage[] = "server:package";
constexpr char kFieldFirst[] = "first_error";
constexpr char kFieldSecond[] = "second_error";

constexpr int32_t kDefaultRTSPPort = 554;
constexpr int32_t kBuiltInServerPort = 7070;

constexpr int32_t kErrConnectionRefused = -21;
constexpr int32_t kErrBuiltInServer = -1111;
constexpr int32_t kErrBuiltInServerPort = -1112;
constexpr int32_t kErrPublishFailed = -4020;
constexpr int32_t kErrPublishRefused = -4019;

constexpr char kBuiltInServerInit[] = "output_internal_server_init_err";
constexpr char kBuiltInServerDenied[] = "output_internal_server_denied_err";
constexpr char kBuiltInServerElement[] = "output_internal_server_element_err";

struct ErrorKey {
	int32_t code;
	const char* key;
};

// The failures of the movie writers and sockets that have a text of their own.
constexpr ErrorKey kErrorKeys[] = {
	{ -4023, "flash_cannot_authenticate" },
	{ -4018, "flash_cannot_connect" },
	{ -1301, "flash_dropped_connection" },
	{ -1253, "output_disk_full" },
	{ -1217, "wmv_server_connection_reset" },
	{ -1216, "wmv_server_timed_out" },
	{ -1215, "wmv_server_bad_request" },
	{ -1214, "wmv_server_busy" },
	{ -1213, "wmv_server_no_connection" },
	{ -1212, "wmv_server_resource_gone" },
	{ -1208, "wmv_server_invalid_push_point" },
	{ -1207, "wmv_server_not_found" },
	{ -1206, "wmv_server_push_cant_connect" },
	{ -1205, "wmv_server_incompat_push" },
	{ -1204, "wmv_server_no_resource" },
	{ -1203, "wmv_server_invalid_name" },
	{ -1202, "wmv_server_unavailable" },
	{ -1201, "wmv_access_denied" },
	{ -1200, "wmv_server_push_no_pull_sink" },
	{ -1115, "output_rtsp_bad_path" },
	{ -1114, "output_rtsp_send_failure" },
	{ kErrBuiltInServerPort, "output_internal_server_port_err" },
	{ kErrBuiltInServer, kBuiltInServerInit },
	{ -1110, "output_rtsp_forbidden" },
	{ -1107, "output_parse_error" },
	{ -1102, "output_authorize_failed" },
	{ -1101, "output_precondition_failed" },
	{ -1006, "output_couldnt_create_file_access_denied" },
	{ -1002, "output_couldnt_open_packetizer" },
	{ -1001, "output_couldnt_create_file" },
	{ kErrConnectionRefused, "output_connection_refused" },
	{ -20, "output_couldnt_connect" },
	{ -19, "output_no_host_lookup" },
	{ -14, "output_connection_timedout" },
};

constexpr char kPublishFailed[] = "flash_publish_failed";
constexpr char kPublishFailedOutside[] = "flash_publish_failed_mogulus";
constexpr char kRTSPError[] = "output_rtsp_err";
constexpr char kUnknownError[] = "output_unknown_err";
constexpr char kDestinationError[] = "destination_error_msg";
constexpr char kErrorCode[] = "error_code_msg";

std::mutex gPrefixLock;
std::string gPrefixes[2];  // guarded by gPrefixLock

// True when the destination begins with one of the set prefixes, compared with case. A null
// destination matches nothing.
bool is_outside_publish_point(const char* destination)
{
	if (destination == nullptr)
		return false;
	// Held through the comparison, since set_outside_publish_prefixes may replace the strings from
	// another thread.
	std::lock_guard<std::mutex> hold(gPrefixLock);
	for (const std::string& prefix : gPrefixes) {
		// An empty prefix means an unset slot. Without this test a comparison over zero characters
		// would match every destination.
		if (!prefix.empty() && std::strncmp(destination, prefix.c_str(), prefix.size()) == 0)
			return true;
	}
	return false;
}

// Null means the code has no text of its own, which sends first_error on to the RTSP details.
const char* key_for(int32_t code, const char* destination)
{
	// These two codes are kept out of the table because their key depends on the destination as
	// well as the code.
	if (code == kErrPublishFailed || code == kErrPublishRefused)
		return is_outside_publish_point(destination) ? kPublishFailedOutside : kPublishFailed;
	for (const ErrorKey& entry : kErrorKeys) {
		if (entry.code == code)
			return entry.key;
	}
	return nullptr;
}

zString errors_text_of(const char* key)
{
	return bGuiHooks::Current().Lookup(key);
}

// The built-in server's failure to start, by the cause its writer found:
// words the operator can act on.
zString built_in_server_text(const zRecord& record)
{
	const char* element = record.AsCString(kFieldServerElement, nullptr);
	const char* package = record.AsCString(kFieldServerPackage, nullptr);
	// The element text takes both names, so one alone is not enough: the not-permitted flag is
	// tried next, then the plain start-up text.
	if (element != nullptr && package != nullptr)
		return zFormatChecked(errors_text_of(kBuiltInServerElement), { element, package });
	if (record.AsBool(kFieldServerNotPermitted, false))
		return zFormatChecked(errors_text_of(kBuiltInServerDenied), { kBuiltInServerPort });
	return errors_text_of(kBuiltInServerInit);
}

// A code with a key wins even when the record also holds RTSP details. With the base hooks, which
// return the key itself, code -14 gives "output_connection_timedout [-14]".
zString first_error(int32_t code, const zRecord& record, int32_t port, const char* destination)
{
	if (const char* key = key_for(code, destination); key != nullptr) {
		zString text = errors_text_of(key);
		// Three codes need more than the looked-up text: two take a port number, and the built-in
		// server's start failure has its text chosen again from the record. A new text with a
		// value to fill in needs a branch here too.
		if (code == kErrBuiltInServerPort)
			text = zFormatChecked(text, { kBuiltInServerPort });
		else if (code == kErrBuiltInServer)
			text = built_in_server_text(record);
		else if (code == kErrConnectionRefused)
			text = zFormatChecked(text, { port });
		zString first;
		first.sprintf("%s [%d]", text.String(), int(code));
		return first;
	}
	const int32_t rtspCode = record.AsInt32(kFieldRTSPCode, 0);
	const char* rtspMessage = record.AsCString(kFieldRTSPMessage, nullptr);
	// Both parts must be there, and a code of 0 counts as none. This text is given the number as a
	// value, so no bracketed code is appended.
	if (rtspCode != 0 && rtspMessage != nullptr)
		return zFormatChecked(errors_text_of(kRTSPError), { rtspMessage, rtspCode });
	return zFormatChecked(errors_text_of(kUnknownError), { code });
}

}  // namespace

// Replaces both prefixes in one step. Null clears its slot, so passing null twice makes every
// publish failure use the general text.
void set_outside_publish_prefixes(const char* first, const char* second)
{
	std::lock_guard<std::mutex> hold(gPrefixLock);
	gPrefixes[0] = first != nullptr ? first : "";
	gPrefixes[1] = second != nullptr ? second : "";
}

void map_output_error(int32_t code, zRecord& record)
{
	// The port reaches the text only for a refused connection; 554 stands in when the record names
	// none.
	const int32_t port = record.AsInt32(kFieldPort, kDefaultRTSPPort);
	const char* found = record.AsCString(kFieldDestination, nullptr);
	const std::string destination = found != nullptr ? found : "";
	// Presence is taken from the pointer, because the copy is empty both for a missing destination
	// and for an empty one. An empty destination still gets the destination text.
	const bool hasDestination = found != nullptr;

	const zString first = first_error(code, record, port, hasDestination ? destination.c_str() : nullptr);
	const zString second = hasDestination ? zFormatChecked(errors_text_of(kDestinationError), { destination.c_str() })
	                                      : zFormatChecked(errors_text_of(kErrorCode), { code });
	record.SetCString(kFieldFirst, first);
	record.SetCString(kFieldSecond, second);
}
