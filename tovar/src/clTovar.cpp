/*
 * Starts the module and registers the text names of its record fields. The static zBoot object is
 * given the startup and shutdown functions, and startup names zQuon as a dependency before
 * string_defines fills the default zStringID registry.
 */
#include "clTovar.h"

#include "zBoot.h"
#include "zQuon.h"

namespace {

zBoot gTovarBoot(clTovar::boot_Startup, clTovar::boot_Shutdown, clTovar::kModuleKey);

}  // namespace

void clTovar::boot_Module()
{
}

void clTovar::boot_Startup()
{
	zBoot::Depends('quon', zQuon::boot_Module);
	string_defines();
}

void clTovar::boot_Shutdown()
{
}

void clTovar::string_defines()
{
	// Ties each numeric ID to the name it goes by as text. A new ID needs a row here to be
	// registered under its name.
	static const struct {
		zVarID id;
		const char* name;
	} kNames[] = {
		{kTovarURL, "url"},
		{kTovarRect, "rect"},
		{kTovarFit, "fit"},
		{kTovarFontFamily, "font_family"},
		{kTovarFontSize, "font_size"},
		{kTovarTitle, "title"},
		{kTovarText, "text"},
		{kTovarTimescale, "timescale"},
		{kTovarDuration, "duration"},
		{kTovarTextID, "text_id"},
		{kTovarFontStyle, "font_style"},
		{kTovarShadow, "shadow"},
		{kTovarShadowColor, "shadow_color"},
		{kTovarShadowOffset, "shadow_offset"},
		{kTovarShadowBlur, "shadow_blur"},
		{kTovarWidth, "width"},
		{kTovarHeight, "height"},
		{kTovarFlow, "flow"},
		{kTovarBorder, "border"},
		{kTovarGap, "gap"},
		{kTovarInputCount, "input_count"},
		{kTovarJustification, "justification"},
		{kTovarDefaultPosition, "default_position"},
		{kTovarFontID, "font_id"},
		{kTovarName, "name"},
		{kTovarLanguage, "language"},
	};
	zStringID* registry = zStringID::Default();
	for (const auto& entry : kNames)
		registry->Add(entry.id, entry.name);
}
