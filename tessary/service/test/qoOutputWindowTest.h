#pragma once
#include <string>

#include "qoGlassTestSupport.h"
#include "qoOutputWindowFixture.h"

// The output window over the presets "kite one", "kite two" (format Kite)
// and "lark one" (Lark), whose formats build destination pages.
class qoOutputWindowTest : public qoOutputWindowFixture {
protected:
	void LoadFormats() override { qoLoadPageFormats(); }
	std::string Presets() override
	{
		return "<preset_list version=\"1\">" + preset("kite one", "Kite") + preset("kite two", "Kite")
			+ preset("lark one", "Lark") + "</preset_list>\n";
	}

	static std::string preset(const char* name, const char* format)
	{
		return std::string("<preset name=\"") + name + "\" type=\"encoder\"><encoder format=\"" + format
			+ "\"><track type=\"1986618479\"/></encoder></preset>";
	}
};
