#pragma once
#include <cstdint>

// Result codes of the foundation and the layers under it. Every operation
// answers 0 for success or a negative code, which callers pass up
// unchanged. Modules of their own declare further ranges at boot. Header
// only, including nothing of the foundation: the Linux layers under
// platform/ use it without depending on the foundation.
constexpr int32_t zerr_failed = -1;
constexpr int32_t zerr_end_of_stream = -12;
constexpr int32_t zerr_disk_full = -13;
constexpr int32_t zerr_bad_argument = -22;
constexpr int32_t zerr_not_implemented = -28;
constexpr int32_t zerr_not_found = -43;            // no such ID, name or entry (any more)
constexpr int32_t zerr_wrong_thread = -44;         // a call that belongs to another thread
constexpr int32_t zerr_bad_state = -51;            // the call does not fit the object's state (started twice ...)
constexpr int32_t zerr_unavailable = -52;          // a server, device or extension is missing or refused us
constexpr int32_t zerr_connection_lost = -53;      // the connection died; make a new object to go on
constexpr int32_t zerr_unsupported_format = -54;   // the peer's data comes in a layout we do not handle
constexpr int32_t zerr_malformed_url = -55;        // the text breaks the URL grammar
constexpr int32_t zerr_xml_too_deep = -56;         // XML nested deeper than its reader or writer allows
constexpr int32_t zerr_no_memory = -108;           // an allocation failed or a size is beyond the limits

// Sockets: what the system's socket and resolver errors become.
constexpr int32_t zerr_socket_would_block = -10;       // nothing can move without waiting
constexpr int32_t zerr_socket_in_progress = -11;       // a connect is under way; or a look-up to retry
constexpr int32_t zerr_socket_timed_out = -14;
constexpr int32_t zerr_socket_reset = -15;             // the peer reset the connection
constexpr int32_t zerr_socket_host_not_found = -19;
constexpr int32_t zerr_socket_connect_failed = -20;  // any other failure to connect
constexpr int32_t zerr_socket_refused = -21;
constexpr int32_t zerr_socket_host_unreachable = -24;
constexpr int32_t zerr_socket_connected = -25;         // already connected
constexpr int32_t zerr_socket_address_in_use = -26;
constexpr int32_t zerr_socket_system = -27;            // any other system error


// Audio output device (platform/audio).
constexpr int32_t zerr_audio_no_device = -3001;           // the output cannot be opened
constexpr int32_t zerr_audio_unsupported_format = -3002;  // no sample format or rate it can be fed at 44,100 Hz
constexpr int32_t zerr_audio_device_failed = -3003;       // the device stopped taking samples
constexpr int32_t zerr_audio_no_thread = -3004;           // the playback thread cannot start
constexpr int32_t zerr_audio_bad_state = -3005;           // Open twice, Start before Open

// OpenGL platform layer (platform/gl): -4201 to -4219.
constexpr int32_t zerr_gl_no_display = -4201;            // no EGL display could be opened
constexpr int32_t zerr_gl_missing_feature = -4202;       // the display lacks what contexts need
constexpr int32_t zerr_gl_no_software_renderer = -4203;  // software asked for, none found
constexpr int32_t zerr_gl_no_context = -4204;            // the driver refused a context
constexpr int32_t zerr_gl_context_busy = -4205;          // current on another thread
constexpr int32_t zerr_gl_not_current = -4206;           // the needed context is not current here
constexpr int32_t zerr_gl_make_current = -4207;          // binding a context failed otherwise
constexpr int32_t zerr_gl_framebuffer_incomplete = -4208;
constexpr int32_t zerr_gl_out_of_memory = -4209;         // the driver ran out of memory

// HTTP and XML-RPC library ("minsel errors").
constexpr int32_t zerr_http_stream_failed = -21302;        // the connection broke, or TLS failed
constexpr int32_t zerr_http_truncated = -21303;            // the reply ended before its Content-Length
constexpr int32_t zerr_http_no_stream = -21304;            // no transfer could be made
constexpr int32_t zerr_http_bad_request_data = -21305;     // the request's headers or body cannot be made
constexpr int32_t zerr_http_stopped = -21306;              // the caller stopped the request
constexpr int32_t zerr_http_no_request = -21307;           // no request to start
constexpr int32_t zerr_http_proxy_timed_out = -21308;      // no progress within the time-out, through a proxy
constexpr int32_t zerr_http_reply_too_large = -21309;      // the reply is above the session's cap
constexpr int32_t zerr_http_insecure_credentials = -21310; // Basic credentials refused over plain http
constexpr int32_t zerr_http_insecure_redirect = -21311;    // a redirect from https to plain http, refused
constexpr int32_t zerr_xmlrpc_multipart_reply = -21321;    // the reply is multipart: read it with cMultipartReader
constexpr int32_t zerr_http_bad_url = -21401;              // not an http:// or https:// URL
constexpr int32_t zerr_http_status_base = -29000;          // -(29000 + status) for a status outside 200 to 299
constexpr int32_t zerr_http_status_unknown = -29999;       // a status of 1000 or more
