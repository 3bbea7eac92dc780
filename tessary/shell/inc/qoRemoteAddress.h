#pragma once
#include <cstdint>

#include "zString.h"

// The port a presenter serves on when an address names none.
constexpr int32_t kPresenterDefaultPort = 7272;

// A remote source's address is its identity, so every window writes it
// one way: "http://host:port" followed by the path and query, if any.
// The presenter speaks only HTTP, so any scheme (or none: "host",
// "host:8000") becomes http; the host is lower-cased (an IPv6 literal
// keeps its brackets), a missing port becomes 7272, user information and
// fragments are left out, and trailing "/" go. 0 with out set;
// zerr_malformed_url for a text that names no host (out untouched), or
// zerr_bad_argument for a null text.
int32_t qoNormalizeRemoteAddress(const char* text, zString& out);
