/*
 * Registers names for the built-in variable IDs; the zStringID service must be started first, as
 * zQuon::boot_Startup does.
 */
#include "zQuonStrings.h"

void zQuon::string_defines()
{
	static const struct {
		zVarID id;
		const char* name;
	} kNames[] = {
		{kVarRecIndex, "rec_index"},
		{kVarWhat, "what"},
		{kVarTableID, "table_id"},
		{kVarObserverID, "obs_id"},
		{kVarSize, "size"},
		{kVarColor, "color"},
		{kVarType, "type"},
		{kVarXMLTag, "_xml_tag"},
	};
	zStringID* registry = zStringID::Default();
	for (const auto& entry : kNames)
		registry->Add(entry.id, entry.name);
}
