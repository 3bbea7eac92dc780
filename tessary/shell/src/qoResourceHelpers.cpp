/*
 * Sets popup item text through a view's popup interface, and loads resource XML into a record
 * without the parts meant for another operating system. The caller owns the record that
 * load_resource_xml returns.
 */
#include "qoResourceHelpers.h"

#include <cstring>
#include <memory>

#include "eDataGlass.h"
#include "ePhoenix.h"
#include "eResources.h"
#include "eRukVocabulary.h"
#include "eView.h"
#include "zRecord.h"
#include "zString.h"
#include "zXML.h"

void set_popup_item_text(eView* view, int32_t index, const char* text)
{
	if (view == nullptr || text == nullptr)
		return;
	ePopup_XI* popup = nullptr;
	if (view->QueryInterface("ePopup_XI", reinterpret_cast<void**>(&popup)) != 0 || popup == nullptr)
		return;
	popup->SetItemText(index, text);
	// Gives back the reference that QueryInterface handed out.
	popup->Release();
}

void drop_other_os_entries(zRecord& record)
{
	for (int32_t i = 0; i < record.ChildCount();) {
		zRecord* child = record.Child(uint32_t(i));
		const char* os = child->AsCString(kRukOnlyForOs, nullptr);
		if (os != nullptr && std::strcmp(os, kePhoenix_MyOS) != 0) {
			// The next child moves into this index, so i stays; RemoveChild hands over the child,
			// which is deleted here.
			delete record.RemoveChild(uint32_t(i));
			continue;
		}
		// A matching marker has done its work and is removed, so the kept entry looks like one
		// without it.
		if (os != nullptr)
			child->RemoveID(kRukOnlyForOs);
		drop_other_os_entries(*child);
		i++;
	}
}

zRecord* load_resource_xml(eResources& resources, const char* name)
{
	zString path;
	if (name == nullptr || name[0] == '\0' || resources.GetResourcePath(name, &path, false) != 0)
		return nullptr;
	auto record = std::make_unique<zRecord>();
	if (zXML::ParseFile(zXML::kOptAttributes, record.get(), path.String()) != 0)
		return nullptr;
	drop_other_os_entries(*record);
	return record.release();
}
