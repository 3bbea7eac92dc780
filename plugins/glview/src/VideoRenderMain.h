#pragma once
#include "eXIPlugin.h"
#include "jigPlugin.h"
#include "xCUnknown.h"

// The video view plug-in's object: it tells the plug-in manager its name
// and version and gives the framework the view kind "glview". The display
// interfaces belong to each view, not to this object. Main thread.
class VideoRenderMain : public xCObject<eXIPlugin, jigXIPluginInfo> {
public:
	static constexpr const char* kViewKind = "glview";

	int32_t Concrete_QueryInterface(const char* name, void** out) override;
	// Each output may be null.
	int32_t Info(const char** name, const char** maker, const char** notice) override;
	int32_t Version(const char** text, uint32_t* major, uint32_t* minor, uint32_t* patch) override;
	const char* EViewName() override { return kViewKind; }
	// A new view over the description; the framework owns it.
	eView* EViewFactory(ePurse& purse, const char* kind, const zRecord& description) override;

protected:
	~VideoRenderMain() override = default;
};
