#pragma once
#include <cstdint>

class zString;

// The WSSE UsernameToken header of one request: a fresh random nonce
// (getrandom), the creation time in UTC and the digest
// Base64(SHA-1(nonce + created + password)), the nonce sent in Base64.
// 0, zerr_http_bad_request_data for a user name that cannot sit in a
// quoted header value, or zerr_failed when no random bytes can be had.
int32_t cWSSE_MakeHeader(const char* user, const char* password, zString* header);
