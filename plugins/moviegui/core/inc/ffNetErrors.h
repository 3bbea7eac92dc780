#pragma once
#include <cstdint>

// What the output manager reads back from a network or file output: our
// codes for FFmpeg's failures, and which of them a restart may cure.
constexpr int32_t fferr_net_timed_out = -14;
constexpr int32_t fferr_net_host_not_found = -19;
constexpr int32_t fferr_net_connect_failed = -20;  // any other failure to connect
constexpr int32_t fferr_net_refused = -21;
constexpr int32_t fferr_net_unauthorized = -1102;  // 401
constexpr int32_t fferr_net_parse = -1107;         // the server's answer could not be read
constexpr int32_t fferr_net_forbidden = -1110;     // 403
constexpr int32_t fferr_net_built_in_server = -1111;  // the built-in server could not start
constexpr int32_t fferr_net_server_port = -1112;      // the built-in server's port is in use
constexpr int32_t fferr_net_send_failed = -1114;
constexpr int32_t fferr_net_not_found = -1115;     // 404
constexpr int32_t fferr_net_connection_lost = -1301;
constexpr int32_t fferr_packetizer = -1002;
constexpr int32_t fferr_file_exists = -1001;  // a file output's path names a file it may not replace
constexpr int32_t fferr_disk_full = -1253;  // mgerr_disk_full, through mgQTUtils::TranslateError

// What a built-in server that could not start adds to the output's result
// record: that the system forbids it the port, or the streaming element
// missing and the Debian package to install.
constexpr const char* kResultServerNotPermitted = "server:not_permitted";
constexpr const char* kResultServerElement = "server:element";
constexpr const char* kResultServerPackage = "server:package";

// A failure of opening, connecting or writing an output.
int32_t ffOutputResult(int averror, bool network);
// The transient network failures: a restart pass tries the output again.
bool ffIsReconnectable(int32_t result);
