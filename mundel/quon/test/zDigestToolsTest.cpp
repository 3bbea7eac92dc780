// MD5, SHA-1 and Base64 against the system's md5sum, sha1sum and base64
// programs, on random data of sizes from empty to 1 MiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "zBase64.h"
#include "zHexText.h"
#include "zMD5.h"
#include "zSHA1.h"

extern char** environ;

namespace {

// A private folder (mode 0700) for the data files; removed with its files.
class TempFolder {
public:
	TempFolder()
	{
		const char* base = std::getenv("TMPDIR");
		std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/zdigest.XXXXXX";
		if (mkdtemp(pattern.data()) != nullptr)
			fPath = pattern;
	}
	~TempFolder()
	{
		for (const std::string& file : fFiles)
			unlink(file.c_str());
		if (!fPath.empty())
			rmdir(fPath.c_str());
	}
	const std::string& Path() const { return fPath; }

	// Writes a new file (never an existing one or through a link).
	bool Write(const std::string& name, const std::string& data)
	{
		std::string path = fPath + "/" + name;
		int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
		if (fd < 0)
			return false;
		fFiles.push_back(path);
		size_t done = 0;
		while (done < data.size()) {
			ssize_t n = write(fd, data.data() + done, data.size() - done);
			if (n <= 0)
				break;
			done += size_t(n);
		}
		return close(fd) == 0 && done == data.size();
	}

private:
	std::string fPath;
	std::vector<std::string> fFiles;
};

// Runs a program found on PATH with the arguments (no shell) and returns
// what it wrote to its output; fails the test when it does not exit 0.
std::string run(std::vector<std::string> args)
{
	int fds[2];
	if (pipe2(fds, O_CLOEXEC) != 0) {
		ADD_FAILURE() << "pipe";
		return "";
	}
	posix_spawn_file_actions_t actions;
	posix_spawn_file_actions_init(&actions);
	posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
	std::vector<char*> argv;
	for (std::string& arg : args)
		argv.push_back(arg.data());
	argv.push_back(nullptr);
	pid_t pid = -1;
	int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
	posix_spawn_file_actions_destroy(&actions);
	close(fds[1]);

	std::string output;
	char buffer[65536];
	ssize_t n;
	while (spawned == 0 && (n = read(fds[0], buffer, sizeof(buffer))) > 0)
		output.append(buffer, size_t(n));
	close(fds[0]);
	int status = 0;
	if (spawned != 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
		WEXITSTATUS(status) != 0)
		ADD_FAILURE() << args[0] << " failed";
	return output;
}

// Feeds the data in pieces of random sizes, so the pieces straddle the
// 64-byte blocks in every way.
template <typename Feed>
void feed_in_pieces(const std::string& data, std::mt19937& random, Feed feed)
{
	size_t done = 0;
	while (done < data.size()) {
		size_t piece = std::min<size_t>(data.size() - done, random() % 200);
		feed(data.data() + done, piece);
		done += piece;
	}
}

std::string md5_in_pieces(const std::string& data, std::mt19937& random)
{
	zMD5Context context;
	zMD5Init(&context);
	feed_in_pieces(data, random, [&](const char* p, size_t n) { zMD5Update(&context, p, n); });
	zMD5Final(&context);
	char text[33];
	zMD5String(&context, text);
	return text;
}

std::string sha1_in_pieces(const std::string& data, std::mt19937& random)
{
	SHA1Context context;
	SHA1Reset(&context);
	feed_in_pieces(data, random, [&](const char* p, size_t n) {
		EXPECT_EQ(SHA1Input(&context, p, n), kSHA1Success);
	});
	uint8_t digest[kSHA1HashSize];
	EXPECT_EQ(SHA1Result(&context, digest), kSHA1Success);
	return hex(digest, sizeof(digest));
}

}  // namespace

TEST(zDigestTools, AgreeWithTheSystemPrograms)
{
	TempFolder folder;
	ASSERT_FALSE(folder.Path().empty());

	std::mt19937 random(20240613);
	std::vector<size_t> sizes = {0, 1, 2, 3, 4, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128,
		129, 1000, 4095, 65537, 1 << 20};
	for (int i = 0; i < 8; i++)
		sizes.push_back(random() % (1 << 20));

	for (size_t size : sizes) {
		SCOPED_TRACE(size);
		std::string data(size, '\0');
		for (char& c : data)
			c = char(random());
		std::string name = "data" + std::to_string(size);
		ASSERT_TRUE(folder.Write(name, data));
		std::string path = folder.Path() + "/" + name;

		std::string md5 = run({"md5sum", "--", path}).substr(0, 32);
		std::vector<char> text(33);
		ASSERT_EQ(md5_make_hash_return_hex(data.data(), data.size(), text.data()), 0);
		EXPECT_EQ(text.data(), md5);
		EXPECT_EQ(md5_in_pieces(data, random), md5);

		EXPECT_EQ(sha1_in_pieces(data, random), run({"sha1sum", "--", path}).substr(0, 40));

		std::string base64 = run({"base64", "-w0", "--", path});
		std::vector<char> encoded(Base64encode_len(data.size()));
		EXPECT_EQ(Base64encode(encoded.data(), data.data(), data.size()), encoded.size());
		EXPECT_EQ(encoded.data(), base64);

		std::vector<char> decoded(Base64decode_len(base64.c_str()));
		size_t count = Base64decode(decoded.data(), base64.c_str());
		EXPECT_TRUE(count == data.size() && std::equal(data.begin(), data.end(), decoded.begin()));
	}
}
