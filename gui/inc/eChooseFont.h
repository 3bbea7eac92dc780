#pragma once
#include <cstdint>

class zRecord;
struct zColor;

// The application's shared, modeless font panel. A glass hands it a font
// record (its "text_id" names the text being edited) and the observer that
// hears of the choice; every font then picked comes back to that observer
// as a copy of the record with `font_family`, `font_style` (letters b, i,
// u) and `font_size`. Asking again for the same text while the panel shows
// hides it and stops the notifications. Windows report closing and
// activation so that the panel hides and comes back with them.
//
// Main thread only: the panel, its answers and this state.
class eChooseFont {
public:
	// The platform's panel; not owned.
	class Panel {
	public:
		virtual ~Panel() = default;
		virtual bool IsVisible() = 0;
		// Whether the panel itself is the active window (the user is
		// choosing in it).
		virtual bool IsActive() = 0;
		virtual void SetVisible(bool visible) = 0;
		// The font the record describes becomes the panel's selection.
		virtual void SetSelection(const zRecord& font) = 0;
	};
	static void SetPanel(Panel* panel);  // null: no panel

	// Module boot: an empty record, nobody to notify, never used.
	static void Startup();
	static void Shutdown();

	// Always -1: the answers come as notifications.
	static int32_t AskUser(const zRecord& font, int32_t observerID);
	// Posts a copy of record with the font to the observer (no coalescing).
	static void SendNotification(int32_t observerID, const zRecord& record, const char* family, const char* style,
		int32_t size);
	// The panel's choice, sent to the current observer when there is one.
	static void FontChosen(const char* family, const char* style, int32_t size);
	static void WindowClosing();
	// On deactivation *wasVisible keeps whether the panel showed, and the
	// panel hides, unless the panel itself took the activation; on
	// activation the panel is made to match *wasVisible. Nothing before
	// the panel was first used.
	static void WindowActivating(bool activating, bool* wasVisible);
	static bool IsFontPanelVisible();
	static void SetFontPanelVisibility(bool visible);
};

// The platform's modal colour picker.
class eChooseColor {
public:
	// Returns 0 with the chosen colour in colour (its alpha untouched), or
	// -1 when cancelled; initial null starts from black.
	using Picker = int32_t (*)(zColor& colour, const zColor* initial);
	static void SetPicker(Picker picker);
	// -1 without a picker. Main thread.
	static int32_t AskUser(zColor& colour, const zColor* initial);
};
