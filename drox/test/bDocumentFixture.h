#pragma once
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "bAssetManagerFixture.h"
#include "roBufferGroup.h"
#include "xRef.h"

// What the command printed on its standard output ("" when it could not
// be started).
std::string output_of(const std::string& command);

// The whole of the file, byte for byte ("" when it cannot be read).
std::string contents(const std::string& path);

// Extends a fixture with a folder of the test's own under the temporary
// folder, named by the prefix and the process; made before each test and
// removed with all it holds after it.
template <class Fixture>
class bFolderFixture : public Fixture {
protected:
	explicit bFolderFixture(const char* prefix)
		: fFolder(std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(getpid())))
	{
	}
	void SetUp() override
	{
		Fixture::SetUp();
		std::filesystem::create_directories(fFolder);
	}
	void TearDown() override
	{
		std::filesystem::remove_all(fFolder);
		Fixture::TearDown();
	}

	std::string Path(const char* name) const { return (fFolder / name).string(); }

	const std::filesystem::path fFolder;
};

// Documents over the fixture's fake molds and main-thread handler, all
// sharing one buffer group.
class bDocumentFixture : public bAssetManagerFixture {
protected:
	// A new document of that class, made with the arguments and set up.
	template <class Document, class... Args>
	std::unique_ptr<Document> NewDocument(Args&&... args)
	{
		auto document = std::make_unique<Document>(std::forward<Args>(args)...);
		EXPECT_EQ(document->Init(fGroup.Get(), &fMolds, &fHandler), 0);
		return document;
	}

	xRef<roBufferGroup> fGroup{ new roBufferGroup };
};
