/*
 * Checks how the mold registry picks the mold that makes a renderer, how its iterator lists the
 * molds' descriptions, and in which order setup fills it. CreateRenderer offers a source record to
 * the molds in the order they were added until one handles it, so that order decides who wins.
 * Fake molds count how often they are asked, and a small plug-in adds a mold of its own to show
 * that plug-ins come before the built-in ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "jigManager.h"
#include "jigPlugin.h"
#include "roErrors.h"
#include "roFieldIDs.h"
#include "roMoldRegistry.h"
#include "roRenderer.h"
#include "roTestMolds.h"
#include "zRecord.h"

namespace {

// The names of every description the registry's molds give, in order.
std::vector<std::string> described(roMoldRegistry& registry)
{
	std::vector<std::string> names;
	roMoldIterator* it = registry.NewIterator();
	zRecord record;
	while (it->Next(&record)) {
		names.push_back(record.AsCString("name", ""));
		// The record is used again for the next description, so it is emptied first; otherwise a
		// description without a name would seem to have the last one's.
		record.MakeEmpty();
	}
	// Finish is called before the iterator is deleted; the iterator test below expects the first
	// mold to be told once that its walk has ended.
	it->Finish();
	delete it;
	return names;
}

zRecord source_of_type(const char* type)
{
	zRecord source;
	source.SetCString("type", type);
	return source;
}

void release_all(zList<roRenderer*>& renderers)
{
	renderers.RemoveAndReleaseAll();
}

TEST(roMoldRegistry, EmptyRegistryHasNoMoldToAsk)
{
	roMoldRegistry registry;
	zRecord source = source_of_type("file");
	zList<roRenderer*> renderers;
	EXPECT_EQ(registry.CreateRenderer(&source, &renderers, nullptr, nullptr, nullptr, nullptr),
		roerr_no_mold);
	EXPECT_TRUE(described(registry).empty());
}

// The first mold that handles a source makes it, failing or not; the
// later ones are not asked.
TEST(roMoldRegistry, FirstHandlingMoldDecides)
{
	roMoldRegistry registry;
	auto* failing = new roFakeMold("failing", "file", -9);
	auto* later = new roFakeMold("later", "file");
	registry.AddMold(new roFakeMold("titles", "title"));
	// A null mold must not get in the way: the molds added after it are still reached.
	registry.AddMold(nullptr);
	registry.AddMold(failing);
	registry.AddMold(later);

	zList<roRenderer*> renderers;
	zRecord file = source_of_type("file");
	EXPECT_EQ(registry.CreateRenderer(&file, &renderers, nullptr, nullptr, nullptr, nullptr), -9);
	EXPECT_EQ(failing->Asked(), 1);
	EXPECT_EQ(later->Asked(), 0);
	EXPECT_TRUE(renderers.IsEmpty());

	zRecord title = source_of_type("title");
	EXPECT_EQ(registry.CreateRenderer(&title, &renderers, nullptr, nullptr, nullptr, nullptr), 0);
	EXPECT_EQ(renderers.Count(), 1u);
	EXPECT_EQ(failing->Asked(), 1);

	zRecord unknown = source_of_type("pdf");
	// When each mold declines, the caller gets the molds' own answer. The error for having no mold
	// is kept for an empty registry.
	EXPECT_EQ(registry.CreateRenderer(&unknown, &renderers, nullptr, nullptr, nullptr, nullptr),
		roFakeMold::kNotMine);
	EXPECT_EQ(later->Asked(), 1);
	release_all(renderers);
}

TEST(roMoldRegistry, IteratorWalksEveryDescription)
{
	roMoldRegistry registry;
	// The last argument is the number of descriptions the mold gives: two here, then none and one,
	// so the walk must pass over a silent mold without stopping.
	auto* first = new roFakeMold("first", "a", 0, 2);
	registry.AddMold(first);
	registry.AddMold(new roFakeMold("silent", "b", 0, 0));
	registry.AddMold(new roFakeMold("last", "c", 0, 1));
	EXPECT_EQ(described(registry), (std::vector<std::string>{ "first", "first", "last" }));
	EXPECT_EQ(first->Ended(), 1);
}

// A plug-in whose object answers "roXIPlugin" and adds one mold of its own.
class MoldPluginObject : public xCObject<roXIPlugin> {
public:
	int32_t Concrete_QueryInterface(const char* name, void** out) override
	{
		if (CompareInterfaceName(name, kroXIPlugin))
			return GetInterface(static_cast<roXIPlugin*>(this), out);
		return xCUnknown::Concrete_QueryInterface(name, out);
	}
	void AddMolds(roMoldRegistry* registry) override
	{
		// It handles "file", as the built-in movie file mold should, so the two compete and the
		// order decides.
		registry->AddMold(new roFakeMold("plug-in mold", "file"));
	}
};

// Owns its object through the first reference and gives it up in the destructor. Queries go
// straight to that object, which is where the interface lives.
class MoldPlugin : public jigPlugin {
public:
	~MoldPlugin() override { fObject->Release(); }
	int32_t QueryInterface(const char* name, void** out) override
	{
		return fObject->QueryInterface(name, out);
	}

private:
	MoldPluginObject* fObject = new MoldPluginObject;
};

struct SetupCase {
	const char* name;
	bool noGPUKey;
	bool coreImage;
	bool capture;
	uint32_t keyType;
	std::vector<std::string> molds;
};

TEST(roMoldRegistry, SetupOrdersPluginsThenBuiltIns)
{
	// Between the first two cases, TambNoGPUKey takes out "Blur Fade" and changes the key renderer
	// from 'GLck' to 'RchK'. The other two switches each drop one entry: "core image filters" or
	// "capture".
	const SetupCase kCases[] = {
		{ "shaders", false, true, true, 'GLck',
			{ "plug-in mold", "chroma key", "Blur Fade", "pdf", "squash", "quartz composer",
				"core image filters", "movie file", "presenter screen", "capture" } },
		{ "TambNoGPUKey", true, true, true, 'RchK',
			{ "plug-in mold", "chroma key", "pdf", "squash", "quartz composer",
				"core image filters", "movie file", "presenter screen", "capture" } },
		{ "no capture, no Core Image", false, false, false, 'GLck',
			{ "plug-in mold", "chroma key", "Blur Fade", "pdf", "squash", "quartz composer",
				"movie file", "presenter screen" } },
	};
	for (const SetupCase& c : kCases) {
		SCOPED_TRACE(c.name);
		jigManager plugins;
		plugins.Add(new jigPlugin);  // answers nothing: passed over
		plugins.Add(new MoldPlugin);
		if (c.noGPUKey)
			setenv("TambNoGPUKey", "", 1);
		gCoreImageFiltersAvailable = c.coreImage;
		roMoldRegistry registry;
		roMoldRegistry_Setup(&plugins, &registry, c.capture);
		// Cleared before the key renderer is made below, so the choice of renderer has to be
		// settled during setup. Both global settings are restored before the first ASSERT can
		// leave the test, and so do not reach later tests.
		unsetenv("TambNoGPUKey");
		gCoreImageFiltersAvailable = true;
		EXPECT_EQ(described(registry), c.molds);

		// The plug-in's mold is asked first and makes the movie file.
		zList<roRenderer*> renderers;
		zRecord file = source_of_type("file");
		EXPECT_EQ(registry.CreateRenderer(&file, &renderers, nullptr, nullptr, nullptr, nullptr), 0);
		EXPECT_EQ(renderers.Count(), 1u);
		release_all(renderers);

		// A chroma-key filter as the key's own description names it.
		zRecord key = source_of_type("filter");
		key.SetCString("class", "chroma_key");
		key.SetCString(kRoFieldUniqueID, "chroma key");
		EXPECT_EQ(registry.CreateRenderer(&key, &renderers, nullptr, nullptr, nullptr, nullptr), 0);
		ASSERT_EQ(renderers.Count(), 1u);
		// The molds' names alone cannot tell the two key renderers apart, so the type of the one
		// made is checked.
		EXPECT_EQ(renderers.First()->Value()->Type(), c.keyType);
		release_all(renderers);
	}
}

}  // namespace
