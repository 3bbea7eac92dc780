#pragma once
#include <cstddef>
#include <cstdint>

#include "zString.h"

struct cHttpServerSettings;

// One request found at the start of a connection's bytes.
struct cHttpRequest {
	uint32_t method = 0;      // kHttpMethodGet or kHttpMethodPost
	zString path;
	zString extension;        // after the path's last ".", without it
	zString query;            // after "?"
	int32_t skipped = 0;      // empty lines before the request line
	int32_t headerBytes = 0;  // request line and headers, the empty line included
	int32_t bodyLength = 0;   // from Content-Length

	int64_t TotalBytes() const { return int64_t(skipped) + headerBytes + bodyLength; }
};

// Reads requests strictly, since the bytes come from anyone on the network.
class cHttpRequestParser {
public:
	static constexpr int32_t kComplete = 0;    // the request and its whole body are there
	static constexpr int32_t kIncomplete = 1;  // wait for more bytes
	static constexpr int32_t kRefused = -1;    // answer *status and close

	// port: the one the server listens on, which a Host header may name.
	static int32_t Parse(const char* data, size_t length, const cHttpServerSettings& settings, int32_t port,
		cHttpRequest* out, int32_t* status);
};
