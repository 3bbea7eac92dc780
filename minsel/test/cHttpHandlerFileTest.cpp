/*
 * Requests files over HTTP from a served folder and checks that nothing outside it comes back,
 * whether reached by dots, by a link or by a similar name. The fixture lays out the folder, then
 * starts a server on a free port and installs the file handler on it. The test sends its table of
 * paths to that server.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "cHttpHandlerFile.h"
#include "cHttpServer.h"
#include "cTestSupport.h"
#include "xRef.h"

namespace {

void write_file(const std::string& path, const std::string& text)
{
	std::ofstream out(path, std::ios::binary);
	out << text;
}

// A served folder "root" beside a secret file, with links that lead out.
class cHttpHandlerFileTest : public ::testing::Test {
protected:
	void SetUp() override
	{
		char folder[] = "/tmp/minsel_files.XXXXXX";
		ASSERT_NE(::mkdtemp(folder), nullptr);
		fFolder = folder;
		std::string root = fFolder + "/root";
		ASSERT_EQ(::mkdir(root.c_str(), 0700), 0);
		ASSERT_EQ(::mkdir((root + "/sub").c_str(), 0700), 0);
		write_file(root + "/page.html", "<p>page</p>");
		// The length is given because a C string would end at the NUL, after two bytes.
		write_file(root + "/sub/pack.zip", std::string("PK\0\3", 4));
		write_file(fFolder + "/secret.txt", "secret");
		// This path begins with the root's own path as text, so comparing prefixes without the
		// slash would let it through.
		write_file(fFolder + "/root-sibling.txt", "sibling");
		ASSERT_EQ(::symlink((fFolder + "/secret.txt").c_str(), (root + "/leak.html").c_str()), 0);
		ASSERT_EQ(::symlink(fFolder.c_str(), (root + "/up").c_str()), 0);
		// A relative link that stays inside the root, so it is served, unlike the two above.
		ASSERT_EQ(::symlink("page.html", (root + "/alias.html").c_str()), 0);

		cHttpServerSettings settings;
		settings.port = 0;
		fServer = std::make_unique<cHttpServer>(settings);
		ASSERT_EQ(fServer->InitCheck(), 0);
		xRef<cHttpHandler> handler(new cHttpHandlerFile(root.c_str()));
		fServer->InstallHandler(*handler);
	}
	void TearDown() override
	{
		fServer.reset();
		std::string command = "rm -rf '" + fFolder + "'";
		EXPECT_EQ(std::system(command.c_str()), 0);
	}

	std::string fFolder;
	std::unique_ptr<cHttpServer> fServer;
};

struct FileCase {
	const char* path;
	int32_t status;
	const char* type;
	std::string body;
};

}  // namespace

TEST_F(cHttpHandlerFileTest, ServesOnlyFilesWhoseRealPathIsInsideTheRoot)
{
	// "/sub/../page.html" would resolve inside the root and is refused all the same.
	const FileCase kCases[] = {
		{"/page.html", 200, "text/html", "<p>page</p>"},
		{"/sub/pack.zip", 200, "application/zip", std::string("PK\0\3", 4)},
		{"/alias.html", 200, "text/html", "<p>page</p>"},
		{"/leak.html", 404, "text/html", ""},
		{"/up/secret.txt", 404, "text/html", ""},
		{"/../secret.txt", 404, "text/html", ""},
		{"/sub/../page.html", 404, "text/html", ""},
		{"/../root-sibling.txt", 404, "text/html", ""},
		{"/sub", 404, "text/html", ""},
		{"/missing.html", 404, "text/html", ""},
	};
	// One connection carries all the requests, so a 404 must leave it usable for the next.
	cTestClient client(fServer->Port());
	for (const FileCase& c : kCases) {
		SCOPED_TRACE(c.path);
		std::string head;
		std::string body;
		ASSERT_TRUE(client.Send(std::string("GET ") + c.path + " HTTP/1.1\r\n\r\n"));
		ASSERT_TRUE(client.ReadReply(&head, &body));
		EXPECT_EQ(cTestStatus(head), c.status);
		EXPECT_EQ(cTestHeader(head, "Content-Type"), c.type);
		if (c.status == 200) {
			EXPECT_EQ(body, c.body);
		}
	}
}
