/*
 * Keeps one process-wide pointer to the installed hooks and falls back to a built-in base object
 * while that pointer is null. The base answers are plain: a key is its own text, and a posted
 * function is refused.
 */
#include "bGuiHooks.h"

#include <atomic>

#include "bKeys.h"
#include "zRecord.h"

namespace {

bGuiHooks gBaseHooks;
std::atomic<bGuiHooks*> gInstalled{nullptr};

}  // namespace

zString bGuiHooks::Lookup(const char* key)
{
	return zString(key != nullptr ? key : "");
}

void bGuiHooks::AddMenuItem(zRecord* menu, const char* title, bool checked)
{
	if (menu == nullptr)
		return;
	auto* item = new zRecord;
	item->SetCString(kKeyMenuTitle, title != nullptr ? title : "");
	item->SetCString(kKeyMenuCommand, "");
	item->SetBool(kKeyChecked, checked);
	menu->AddChild(item, zRecord::kAppend);
}

void bGuiHooks::AppModalAlert(const char*, const char*)
{
}

bool bGuiHooks::PostToMainThread(std::function<void()>)
{
	return false;
}

// Keeps the bare pointer, so the object must outlive its use; null brings the base hooks back.
void bGuiHooks::Install(bGuiHooks* hooks)
{
	gInstalled.store(hooks, std::memory_order_release);
}

bGuiHooks& bGuiHooks::Current()
{
	bGuiHooks* hooks = gInstalled.load(std::memory_order_acquire);
	return hooks != nullptr ? *hooks : gBaseHooks;
}
