#pragma once
#include <cstdint>

class eResources;
class eView;
class zRecord;

// Small helpers over the GUI framework that the application's windows and
// services share. Main thread.

// Sets the title of the popup view's item at the index through its
// "ePopup_XI" interface; nothing for a null text or a view without one.
void set_popup_item_text(eView* view, int32_t index, const char* text);

// Drops, at every depth, the children meant for another system: a child
// whose "only_for_os" is ours ("mac", the description store's name) loses
// the mark and is searched; one with any other value goes with its
// children; one without the mark is searched.
void drop_other_os_entries(zRecord& record);

// The resource's XML (attributes as variables) with other systems'
// entries dropped, the caller's to delete; null when the name does not
// resolve or the file is not XML.
zRecord* load_resource_xml(eResources& resources, const char* name);
