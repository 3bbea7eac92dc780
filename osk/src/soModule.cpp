/*
 * Registers a fixed table of field IDs and their names with the default string ID table when the
 * boot entry's startup hook runs; shutdown has nothing to undo.
 */
#include "soModule.h"

#include "soObjectKeys.h"
#include "zBoot.h"
#include "zQuon.h"
#include "zStringID.h"

namespace {

zBoot gSceneBoot(soModule_Startup, soModule_Shutdown, 'OSK_');

struct FieldName {
	zVarID id;
	const char* name;
};

// In registration order.
constexpr FieldName kFieldNames[] = {
	{ kSoFieldBuildInOut, "obj_build_in_out" },
	{ kSoFieldPosition, "obj_pos" },
	{ kSoFieldRotation, "obj_rot" },
	{ kSoFieldScale, "obj_scale" },
	{ kSoFieldRotationOffset, "obj_rot_off" },
	{ kSoFieldOpacity, "obj_trans" },
	{ kSoFieldDrawMode, "obj_draw_mode" },
	{ kSoFieldScrollPosition, "obj_scroll_pos" },
	{ kSoFieldCropRect, "obj_crop_rect" },
	{ kSoFieldBorderDecor, "border_decor" },
};

}  // namespace

void soModule_Bind()
{
}

void soModule_Startup()
{
	// Declared before the string table is touched, so the dependency is stated ahead of the first
	// Add.
	zBoot::Depends('quon', zQuon::boot_Module);
	zStringID* ids = zStringID::Default();
	for (const FieldName& field : kFieldNames)
		ids->Add(field.id, field.name);
}

void soModule_Shutdown()
{
}
