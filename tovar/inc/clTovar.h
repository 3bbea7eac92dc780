#pragma once
#include "zStringID.h"

// The record keys of the drawing library: fonts, font tables and title
// templates. Their field names are the attribute names of the same keys
// in XML.
constexpr zVarID kTovarURL = 'url.';             // "url": picture of a title image
constexpr zVarID kTovarRect = 'rect';            // "rect": rectangle of a title element
constexpr zVarID kTovarFit = 'fit.';             // "fit"
constexpr zVarID kTovarFontFamily = 'FFam';      // "font_family"
constexpr zVarID kTovarFontSize = 'FSiz';        // "font_size"
constexpr zVarID kTovarTitle = 'titl';           // "title"
constexpr zVarID kTovarText = 'text';            // "text": string of a title text
constexpr zVarID kTovarTimescale = 'tmsc';       // "timescale": units per second
constexpr zVarID kTovarDuration = 'dura';        // "duration"; scroll period of a dynamic text
constexpr zVarID kTovarTextID = 'txID';          // "text_id"
constexpr zVarID kTovarFontStyle = 'FSty';       // "font_style": style letters
constexpr zVarID kTovarShadow = 'shdT';          // "shadow": present means on
constexpr zVarID kTovarShadowColor = 'shdC';     // "shadow_color"
constexpr zVarID kTovarShadowOffset = 'shdO';    // "shadow_offset"
constexpr zVarID kTovarShadowBlur = 'shdB';      // "shadow_blur"
constexpr zVarID kTovarWidth = 'wdth';           // "width"
constexpr zVarID kTovarHeight = 'hght';          // "height"
constexpr zVarID kTovarFlow = 'flow';            // "flow": 'v' or 'h' stacking
constexpr zVarID kTovarBorder = 'bord';          // "border": insets of a flow
constexpr zVarID kTovarGap = 'gap.';             // "gap": space between stacked children
constexpr zVarID kTovarInputCount = '#inp';      // "input_count"
constexpr zVarID kTovarJustification = 'just';   // "justification"
constexpr zVarID kTovarDefaultPosition = 'dPos'; // "default_position"
constexpr zVarID kTovarFontID = 'fnID';          // "font_id": font table entry
constexpr zVarID kTovarName = 'name';            // "name": platform of a font table entry
constexpr zVarID kTovarLanguage = 'lang';        // "language"

// The drawing library's boot module, 'Tovr'. It starts after the
// foundation ('quon') and registers the keys above. Linking the library
// registers it; other modules name it to zBoot::Depends with boot_Module.
class clTovar {
public:
	static constexpr uint32_t kModuleKey = 'Tovr';

	static void boot_Module();  // binds the library; the registration is static
	static void boot_Startup();
	static void boot_Shutdown();
	static void string_defines();
};
