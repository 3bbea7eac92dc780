/*
 * Builds an X-WSSE header: make_nonce draws the random digits, SHA-1 runs over nonce, time and
 * password in that order, and base64 turns digest and nonce into text for the final sprintf.
 */
#include "cWSSE.h"

#include <sys/random.h>

#include <cstring>
#include <ctime>

#include "zBase64.h"
#include "zErrors.h"
#include "zSHA1.h"
#include "zString.h"

namespace {

zString base64(const void* data, size_t length)
{
	zString out;
	char* room = out.Preallocate(int32_t(Base64encode_len(length)));
	if (room != nullptr)
		Base64encode(room, data, length);
	return zString(room != nullptr ? room : "");
}

// 32 lower-case hexadecimal digits of 16 random bytes.
int32_t make_nonce(char nonce[33])
{
	uint8_t bytes[16];
	if (getrandom(bytes, sizeof bytes, 0) != ssize_t(sizeof bytes))
		return zerr_failed;
	static const char kHex[] = "0123456789abcdef";
	for (size_t i = 0; i < sizeof bytes; i++) {
		nonce[2 * i] = kHex[bytes[i] >> 4];
		nonce[2 * i + 1] = kHex[bytes[i] & 15];
	}
	nonce[32] = 0;
	return 0;
}

}  // namespace

int32_t cWSSE_MakeHeader(const char* user, const char* password, zString* header)
{
	// A quote or backslash would disturb the quoted Username, and a CR or LF would end the header
	// line early.
	if (user == nullptr || std::strpbrk(user, "\"\r\n\\") != nullptr)
		return zerr_http_bad_request_data;
	char nonce[33];
	if (int32_t err = make_nonce(nonce); err < 0)
		return err;
	time_t now = time(nullptr);
	struct tm utc{};
	gmtime_r(&now, &utc);
	char created[32];
	std::strftime(created, sizeof created, "%Y-%m-%dT%H:%M:%SZ", &utc);

	SHA1Context sha;
	uint8_t digest[kSHA1HashSize];
	SHA1Reset(&sha);
	// The 32 hexadecimal digits are hashed, not the 16 bytes behind them. The same digits go out
	// in Base64 below, so that the receiver can compute the same digest.
	SHA1Input(&sha, nonce, 32);
	SHA1Input(&sha, created, std::strlen(created));
	SHA1Input(&sha, password != nullptr ? password : "", password != nullptr ? std::strlen(password) : 0);
	SHA1Result(&sha, digest);

	header->sprintf("X-WSSE: UsernameToken Username=\"%s\", PasswordDigest=\"%s\", Nonce=\"%s\", Created=\"%s\"",
		user, base64(digest, sizeof digest).String(), base64(nonce, 32).String(), created);
	return 0;
}
