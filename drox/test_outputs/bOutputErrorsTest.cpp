/*
 * Runs output error codes through map_output_error and compares the two texts it leaves in the
 * result record, first_error and second_error. The mapping reads the port, destination, RTSP
 * answer and server cause from the same record it writes to, so each table row says what the
 * record holds beforehand. A bTextHooks object has to be alive during the mapping, because the
 * texts are looked up through the installed GUI hooks. Two further tests replace single texts
 * through Set, one to see which key a destination selects, the other to supply conversions that do
 * not fit. The publish prefixes are kept outside the record, so the test that sets them also
 * clears them.
 */
#include <gtest/gtest.h>

#include <string>

#include "bFormatTestSupport.h"
#include "bOutputErrors.h"
#include "zRecord.h"

namespace {

// What the result record held before the mapping.
struct Given {
	// Zero leaves the key out and so tests the fallback: -21 without a port gives 554 in the text,
	// with 8554 it gives 8554.
	int32_t port = 0;  // 0: absent
	const char* destination = nullptr;
	// For a code without a text of its own, the server's answer is printed when both code and
	// message are there: 454 with "Session Not Found" is, 500 without a message is not.
	int32_t rtspCode = 0;  // 0: absent
	const char* rtspMessage = nullptr;
	// The built-in server's cause.
	bool notPermitted = false;
	// The rows give element and package together, and the -1111 text names both.
	const char* element = nullptr;
	const char* package = nullptr;
};

struct ErrorCase {
	int32_t code;
	Given given;
	const char* first;
	const char* second;
};

// The English texts of the application's localisation file.
const ErrorCase kCases[] = {
	{ -4023, {}, "The streaming server did not accept the user name or password. [-4023]", "Error code: -4023" },
	{ -4020, {}, "The streaming server refused to publish the stream. [-4020]", "Error code: -4020" },
	{ -4019, { 0, "rtmp://other.example/live" }, "The streaming server refused to publish the stream. [-4019]",
		"Destination: rtmp://other.example/live" },
	{ -4018, {}, "Could not connect to the streaming server. [-4018]", "Error code: -4018" },
	{ -1301, {}, "The streaming server dropped the connection. [-1301]", "Error code: -1301" },
	{ -1253, { 0, "/Movies/show.mov" }, "The disk is full. [-1253]", "Destination: /Movies/show.mov" },
	{ -1217, {}, "The Windows Media server reset the connection. [-1217]", "Error code: -1217" },
	{ -1216, {}, "The Windows Media server did not answer in time. [-1216]", "Error code: -1216" },
	{ -1215, {}, "The Windows Media server did not understand the request. [-1215]", "Error code: -1215" },
	{ -1214, {}, "The Windows Media server is busy. [-1214]", "Error code: -1214" },
	{ -1213, {}, "No connection to the Windows Media server. [-1213]", "Error code: -1213" },
	{ -1212, {}, "The publishing point on the Windows Media server is gone. [-1212]", "Error code: -1212" },
	{ -1208, {}, "The Windows Media server has no such publishing point. [-1208]", "Error code: -1208" },
	{ -1207, {}, "The Windows Media server was not found. [-1207]", "Error code: -1207" },
	{ -1206, {}, "Could not push the stream to the Windows Media server. [-1206]", "Error code: -1206" },
	{ -1205, {}, "The Windows Media server does not accept this kind of push. [-1205]", "Error code: -1205" },
	{ -1204, {}, "The Windows Media server has no room for the stream. [-1204]", "Error code: -1204" },
	{ -1203, {}, "The Windows Media server does not accept the publishing point's name. [-1203]", "Error code: -1203" },
	{ -1202, {}, "The Windows Media server is not available. [-1202]", "Error code: -1202" },
	{ -1201, {}, "The Windows Media server denied access. [-1201]", "Error code: -1201" },
	{ -1200, {}, "The Windows Media server cannot take a pushed stream. [-1200]", "Error code: -1200" },
	{ -1115, {}, "The streaming server does not know the stream's path. [-1115]", "Error code: -1115" },
	{ -1114, {}, "Sending the stream to the streaming server failed. [-1114]", "Error code: -1114" },
	{ -1112, { 8000 },
		"The built-in streaming server could not use port 7070: another program is using it. Quit that program, then"
		" start again. [-1112]",
		"Error code: -1112" },
	{ -1111, {}, "The built-in streaming server could not start. [-1111]", "Error code: -1111" },
	{ -1111, { 0, "rtsp://127.0.0.1:7070/studio.sdp", 0, nullptr, true },
		"The built-in streaming server is not allowed to listen on port 7070: this computer's settings forbid it (its"
		" lowest port open to every user, net.ipv4.ip_unprivileged_port_start, or a security policy). Ask its"
		" administrator to allow the port. [-1111]",
		"Destination: rtsp://127.0.0.1:7070/studio.sdp" },
	{ -1111, { 0, nullptr, 0, nullptr, false, "rtph264pay", "gstreamer1.0-plugins-good" },
		"The built-in streaming server needs the GStreamer element rtph264pay: install the package"
		" gstreamer1.0-plugins-good, then start again. [-1111]",
		"Error code: -1111" },
	// Only the built-in server's failure reads its cause.
	{ -1112, { 0, nullptr, 0, nullptr, true, "rtph264pay", "gstreamer1.0-plugins-good" },
		"The built-in streaming server could not use port 7070: another program is using it. Quit that program, then"
		" start again. [-1112]",
		"Error code: -1112" },
	{ -1110, { 0, nullptr, 403, "Forbidden" }, "The streaming server forbids publishing this stream. [-1110]",
		"Error code: -1110" },
	{ -1107, {}, "The streaming server's answer could not be read. [-1107]", "Error code: -1107" },
	{ -1102, {}, "The streaming server did not accept the user name or password. [-1102]", "Error code: -1102" },
	{ -1101, {}, "The streaming server refused the stream's set-up. [-1101]", "Error code: -1101" },
	{ -1006, {}, "The movie file could not be created: permission denied. [-1006]", "Error code: -1006" },
	{ -1002, {}, "The stream could not be packetised with these encoder settings. [-1002]", "Error code: -1002" },
	{ -1001, {}, "The movie file could not be created. [-1001]", "Error code: -1001" },
	{ -21, {}, "The server refused the connection on port 554. [-21]", "Error code: -21" },
	{ -21, { 8554, "rtsp://studio.example:8554/live.sdp" }, "The server refused the connection on port 8554. [-21]",
		"Destination: rtsp://studio.example:8554/live.sdp" },
	{ -20, {}, "Could not connect to the server. [-20]", "Error code: -20" },
	{ -19, {}, "The server's name could not be found. [-19]", "Error code: -19" },
	{ -14, {}, "The connection to the server timed out. [-14]", "Error code: -14" },
	// The default rule: no brackets.
	{ -1, {}, "The output failed (error -1).", "Error code: -1" },
	{ -1, { 0, "rtsp://studio.example/live.sdp", 0, "ignored without a code" }, "The output failed (error -1).",
		"Destination: rtsp://studio.example/live.sdp" },
	{ -4022, { 0, nullptr, 454, "Session Not Found" }, "The streaming server answered: Session Not Found (454).",
		"Error code: -4022" },
	{ -4021, { 0, nullptr, 500, nullptr }, "The output failed (error -4021).", "Error code: -4021" },
};

// The second text follows one rule through the whole table: "Destination:" with the address if the
// record has one, otherwise "Error code:" with the number.
TEST(bOutputErrors, EveryCodeGetsItsTwoTexts)
{
	bTextHooks texts;
	for (const ErrorCase& c : kCases) {
		// The codes -1111, -1112, -21 and -1 occur more than once; for those the expected text in
		// the failure tells which row it was.
		SCOPED_TRACE(c.code);
		// A fresh record for each row keeps the keys and results of one row out of the next.
		zRecord record;
		if (c.given.port != 0)
			record.SetInt32("port", c.given.port);
		if (c.given.destination != nullptr)
			record.SetCString("destination", c.given.destination);
		if (c.given.rtspCode != 0)
			record.SetInt32("rtsp:error_code", c.given.rtspCode);
		// Kept apart from the code so that a row can hold either alone: the second -1 row has just
		// a message, the -4021 row just a code.
		if (c.given.rtspMessage != nullptr)
			record.SetCString("rtsp:error_message", c.given.rtspMessage);
		if (c.given.notPermitted)
			record.SetBool("server:not_permitted", true);
		if (c.given.element != nullptr)
			record.SetCString("server:element", c.given.element);
		if (c.given.package != nullptr)
			record.SetCString("server:package", c.given.package);
		// The record is input and output at once; the keys set above must be in place before this
		// call.
		map_output_error(c.code, record);
		// The empty default makes a text that was not written a plain mismatch, as no row expects
		// an empty one.
		EXPECT_STREQ(record.AsCString("first_error", ""), c.first);
		EXPECT_STREQ(record.AsCString("second_error", ""), c.second);
	}
}

// The outside service's publish points are a setting: none match until
// they are set, and then exactly a destination that begins with one.
TEST(bOutputErrors, PublishPointsOfTheOutsideServiceAreASetting)
{
	bTextHooks texts;
	// The two texts show which key was looked up. They hold no code themselves: the mapping
	// appends it, giving "outside [-4019]".
	texts.Set("flash_publish_failed_mogulus", "outside");
	texts.Set("flash_publish_failed", "ours");
	const struct {
		// An empty prefix has to match nothing. Compared as an ordinary prefix it would begin
		// every address, and the first row would give the outside text.
		const char* first;
		const char* second;
		// The comparison is by leading characters, not by host: the prefix ends at "outside.exa"
		// and still matches "outside.example". The address ending in "outside.ex" is one character
		// shorter than the prefix and does not match.
		const char* destination;
		const char* text;
	} kRows[] = {
		{ "", "", "rtmp://publish.outside.example/live", "ours [-4019]" },
		{ "rtmp://publish.outside.exa", "rtmp://backup.outside.example/", "rtmp://publish.outside.example/live",
			"outside [-4019]" },
		{ "rtmp://publish.outside.exa", "rtmp://backup.outside.example/", "rtmp://backup.outside.example/a",
			"outside [-4019]" },
		{ "rtmp://publish.outside.exa", "rtmp://backup.outside.example/", "rtmp://publish.outside.ex",
			"ours [-4019]" },
		{ "rtmp://publish.outside.exa", "", nullptr, "ours [-4019]" },
	};
	for (const auto& row : kRows) {
		SCOPED_TRACE(row.destination != nullptr ? row.destination : "no destination");
		set_outside_publish_prefixes(row.first, row.second);
		zRecord record;
		if (row.destination != nullptr)
			record.SetCString("destination", row.destination);
		map_output_error(-4019, record);
		EXPECT_STREQ(record.AsCString("first_error", ""), row.text);
	}
	// The prefixes outlive this test's records and hooks; left set, they could change the text of
	// a later -4019 in the same process.
	set_outside_publish_prefixes(nullptr, nullptr);
}

// A translation is outside text: a conversion it should not have is
// printed as it stands, never fed a value.
TEST(bOutputErrors, ABadTranslationPrintsLiterally)
{
	bTextHooks texts;
	// The port fills the %d although %n stands before it. It is 554 because the record has no
	// port, and %n and %s come out as written.
	texts.Set("output_connection_refused", "refused %n on %d, %s");
	// The error code is used once: the first %d becomes -7 and the second stays. No brackets
	// follow, since this is the default text.
	texts.Set("output_unknown_err", "failed %s %d %d");
	// The destination goes to the %s, and the %d in front of it is passed over.
	texts.Set("destination_error_msg", "at %d %s %n");
	zRecord refused;
	map_output_error(-21, refused);
	EXPECT_STREQ(refused.AsCString("first_error", ""), "refused %n on 554, %s [-21]");
	zRecord unknown;
	unknown.SetCString("destination", "rtsp://x/y");
	// With no text of its own, -7 falls back to output_unknown_err.
	map_output_error(-7, unknown);
	EXPECT_STREQ(unknown.AsCString("first_error", ""), "failed %s -7 %d");
	EXPECT_STREQ(unknown.AsCString("second_error", ""), "at %d rtsp://x/y %n");
}

}  // namespace
