#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "soLightWaveScene.h"
#include "soObjectLibrary.h"
#include "soSceneObject.h"
#include "zTestPaths.h"

namespace {

// What assimp's own reader makes of a fixture: its node hierarchy.
std::string AssimpNodes(const char* fixture)
{
	const std::string command = std::string("assimp info '") + zTestPath("Z_TEST_DATA_DIR") + "/" + fixture + "' 2>/dev/null";
	std::FILE* pipe = popen(command.c_str(), "r");
	if (pipe == nullptr)
		return {};
	std::string output;
	char buffer[4096];
	size_t got = 0;
	while ((got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		output.append(buffer, got);
	if (pclose(pipe) != 0)
		return {};
	const size_t nodes = output.find("Node hierarchy:");
	return nodes == std::string::npos ? std::string() : output.substr(nodes);
}

// The fixtures are ordinary scene files: a second reader finds in them
// the objects and lights the loader finds.
TEST(soSceneFixtures, AssimpListsTheObjectsAndLightsWeRead)
{
	if (std::system("command -v assimp > /dev/null 2>&1") != 0)
		GTEST_SKIP() << "assimp (assimp-utils) is not installed";
	struct Case {
		const char* fixture;
		std::vector<const char*> objects;
		int lights;
	};
	const Case cases[] = {
		{ "three_objects.lws", { "Left", "Middle", "Right" }, 1 },
		{ "no_line_end.lws", { "Quad" }, 1 },
		// assimp has no line limit and reads on past the overlong line;
		// the loader stops there.
		{ "long_line.lws", { "First" }, 0 },
	};
	soOGLObjectLibrary library(true);
	for (const Case& c : cases) {
		SCOPED_TRACE(c.fixture);
		const std::string nodes = AssimpNodes(c.fixture);
		ASSERT_FALSE(nodes.empty());
		soLightWaveScene scene(library.TextureSet(), &library);
		ASSERT_EQ(scene.Load(zTestPath("Z_TEST_DATA_DIR", c.fixture).c_str(), kSoOGLLibraryKind), 0);
		ASSERT_EQ(scene.ObjectCount(), int32_t(c.objects.size()));
		for (size_t i = 0; i < c.objects.size(); i++) {
			EXPECT_NE(std::string(scene.ObjectAt(int32_t(i))->Name().String()).find(c.objects[i]), std::string::npos);
			EXPECT_NE(nodes.find(std::string("Pivot:") + c.objects[i] + "_"), std::string::npos) << nodes;
		}
		EXPECT_EQ(scene.LightCount(), c.lights);
		// assimp numbers lights from 20000000.
		EXPECT_EQ(nodes.find("_(20000000)") != std::string::npos, c.lights > 0) << nodes;
	}
}

}  // namespace
