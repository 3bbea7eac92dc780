// zdigest: reads files through the foundation's streams and prints their
// MD5 and SHA-1 digests and sizes; with -o it also copies the one file given.
//
//   zdigest FILE...
//   zdigest -o COPY FILE

#include <cstdio>
#include <cstring>
#include <csignal>

#include "zErrors.h"
#include "zFileStream.h"
#include "zMD5.h"
#include "zSHA1.h"

namespace {

struct Digests {
	zMD5Context md5;
	SHA1Context sha1;
	int64_t size = 0;
};

// Both digests and the copy take each block before the read's error code is looked at, so bytes
// that arrive together with an end-of-stream code still count. A failed write ends the loop at
// once.
int32_t digest_stream(zStream& in, zStream* copy, Digests* out)
{
	zMD5Init(&out->md5);
	SHA1Reset(&out->sha1);
	uint8_t block[64 * 1024];
	for (;;) {
		int32_t received = 0;
		int32_t err = in.Read(block, sizeof(block), &received);
		if (received > 0) {
			zMD5Update(&out->md5, block, received);
			SHA1Input(&out->sha1, block, received);
			out->size += received;
			int32_t written = 0;
			if (copy != nullptr) {
				if (int32_t werr = copy->Write(block, received, &written); werr < 0)
					return werr;
			}
		}
		// A stream may end with its own code or with a successful read of no bytes; without the
		// second test the latter would loop forever.
		if (err == zerr_end_of_stream || (err == 0 && received == 0))
			return 0;
		if (err < 0)
			return err;
	}
}

int32_t digest_file(const char* path, const char* copyPath)
{
	zFileStream in(path, zStream::kReadOnly);
	if (int32_t err = in.Open(); err < 0)
		return err;
	zFileStream copy(copyPath, zStream::kWriteNew);
	if (copyPath != nullptr) {
		if (int32_t err = copy.Open(); err < 0)
			return err;
	}
	Digests d;
	int32_t err = digest_stream(in, copyPath != nullptr ? &copy : nullptr, &d);
	// The copy is closed here even after a failure. Its close error counts only when nothing
	// failed earlier, so the first error is the one reported.
	if (copyPath != nullptr) {
		int32_t closeErr = copy.Close();
		if (err == 0)
			err = closeErr;
	}
	if (err < 0)
		return err;

	zMD5Final(&d.md5);
	char md5[33];
	zMD5String(&d.md5, md5);
	uint8_t sha1[kSHA1HashSize];
	SHA1Result(&d.sha1, sha1);
	char sha1Hex[2 * kSHA1HashSize + 1];
	// Each call writes two digits and a NUL that the next pair overwrites; for 20 bytes the last
	// NUL lands at index 40 of 41.
	for (size_t i = 0; i < kSHA1HashSize; i++)
		snprintf(sha1Hex + 2 * i, 3, "%02x", sha1[i]);
	printf("%s  %s  %lld  %s\n", md5, sha1Hex, (long long)d.size, path);
	return 0;
}

}  // namespace

int main(int argc, char** argv)
{
	// Writing to a closed pipe then returns an error instead of killing the process.
	signal(SIGPIPE, SIG_IGN);
	const char* copyPath = nullptr;
	int first = 1;
	if (argc > 2 && strcmp(argv[1], "-o") == 0) {
		copyPath = argv[2];
		first = 3;
	}
	if (first >= argc || (copyPath != nullptr && argc - first != 1)) {
		fprintf(stderr, "usage: zdigest FILE...\n       zdigest -o COPY FILE\n");
		return 2;
	}
	// A file that fails sets the exit status to 1, and the remaining files are still read.
	int status = 0;
	for (int i = first; i < argc; i++) {
		if (int32_t err = digest_file(argv[i], copyPath); err < 0) {
			fprintf(stderr, "zdigest: %s: error %d\n", argv[i], err);
			status = 1;
		}
	}
	return status;
}
