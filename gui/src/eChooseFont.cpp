/*
 * Keeps one shared font panel in step with the latest request and passes colour requests to a
 * replaceable picker. AskUser stores the request and its observer and shows the panel; FontChosen
 * later posts the choice to that observer. The window calls hide the panel and bring it back. The
 * font state has no lock, while the picker is atomic.
 */
#include "eChooseFont.h"

#include <atomic>
#include <cstring>
#include <memory>

#include "clTovar.h"
#include "zColor.h"
#include "zObserverHandler.h"
#include "zRecord.h"

namespace {

// Main thread only.
eChooseFont::Panel* gPanel = nullptr;
std::unique_ptr<zRecord> gFont;  // a copy of the last request
int32_t gObserverID = 0;         // 0: nobody
// Until a first request or an explicit visibility call sets this, window events leave the panel
// alone.
bool gEverUsed = false;

std::atomic<eChooseColor::Picker> gPicker{nullptr};

bool panel_visible()
{
	return gPanel != nullptr && gPanel->IsVisible();
}

void show_panel(bool visible)
{
	if (gPanel != nullptr && gPanel->IsVisible() != visible)
		gPanel->SetVisible(visible);
}

}  // namespace

void eChooseFont::SetPanel(Panel* panel)
{
	gPanel = panel;
}

void eChooseFont::Startup()
{
	gFont = std::make_unique<zRecord>();
	gObserverID = 0;
	gEverUsed = false;
}

void eChooseFont::Shutdown()
{
	gFont.reset();
	gObserverID = 0;
	gEverUsed = false;
}

// Returns -1 in either case, since the choice arrives later as a notification. Asking again with
// the same text id while the panel shows closes it and drops the observer.
int32_t eChooseFont::AskUser(const zRecord& font, int32_t observerID)
{
	gEverUsed = true;
	// The defaults differ on purpose: two requests without an id compare "." with "" and do not
	// count as a repeat.
	const char* asked = font.AsCString(kTovarTextID, ".");
	const char* current = gFont != nullptr ? gFont->AsCString(kTovarTextID, "") : "";
	if (panel_visible() && std::strcmp(asked, current) == 0) {
		gObserverID = 0;
		show_panel(false);
		return -1;
	}
	gObserverID = observerID;
	auto copy = std::make_unique<zRecord>();
	copy->Copy(font, true, true);
	gFont = std::move(copy);
	if (gPanel != nullptr)
		gPanel->SetSelection(*gFont);
	show_panel(true);
	return -1;
}

void eChooseFont::SendNotification(int32_t observerID, const zRecord& record, const char* family, const char* style,
	int32_t size)
{
	// Starts from the stored request, so the observer gets its own fields back along with the
	// chosen font.
	auto* note = new zRecord();
	note->Copy(record, true, true);
	note->SetCString(kTovarFontFamily, family != nullptr ? family : "", kNotifyNever);
	note->SetCString(kTovarFontStyle, style != nullptr ? style : "", kNotifyNever);
	note->SetInt32(kTovarFontSize, size, kNotifyNever);
	zObserverHandler::PostNotification(observerID, note);
}

void eChooseFont::FontChosen(const char* family, const char* style, int32_t size)
{
	if (gObserverID == 0 || gFont == nullptr)
		return;
	SendNotification(gObserverID, *gFont, family, style, size);
}

void eChooseFont::WindowClosing()
{
	if (gEverUsed)
		show_panel(false);
}

// The caller must pass the same wasVisible both times: deactivation writes it and activation reads
// it.
void eChooseFont::WindowActivating(bool activating, bool* wasVisible)
{
	if (!gEverUsed || wasVisible == nullptr)
		return;
	if (!activating) {
		*wasVisible = panel_visible();
		// A click into the panel deactivates the window it serves.
		if (gPanel != nullptr && gPanel->IsActive())
			return;
		show_panel(false);
	} else {
		show_panel(*wasVisible);
	}
}

bool eChooseFont::IsFontPanelVisible()
{
	return gEverUsed && panel_visible();
}

void eChooseFont::SetFontPanelVisibility(bool visible)
{
	gEverUsed = true;
	show_panel(visible);
}

void eChooseColor::SetPicker(Picker picker)
{
	gPicker.store(picker);
}

int32_t eChooseColor::AskUser(zColor& colour, const zColor* initial)
{
	// Loaded once, so the null test and the call see the same picker even if SetPicker runs in
	// between.
	Picker picker = gPicker.load();
	return picker != nullptr ? picker(colour, initial) : -1;
}
