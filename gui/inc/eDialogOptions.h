#pragma once
#include <cstdint>

#include "zString.h"

// What a glass asks an alert or a text request: the question's identifier
// (handed back with the answer), the texts, up to three buttons (answers
// 1, 2 and 4; an empty title shows no button), the show-again check box,
// which buttons the default and escape keys choose, and the help command
// a help button runs. Titles and texts are localisation keys or plain
// texts. A plain value: copied freely.
struct eDialogOptions {
	static constexpr int32_t kButtonFirst = 1;
	static constexpr int32_t kButtonSecond = 2;
	static constexpr int32_t kButtonThird = 4;

	eDialogOptions();
	// The second text is kept only when it is not empty.
	eDialogOptions(uint32_t which, const char* message, const char* secondMessage);

	// The help command "cmd_dialog_help_html:  <first> <second>".
	void HelpButton_Set(const char* first, const char* second);
	static bool HelpButton_IsCommand(const char* command);
	// Splits a help command back into its two words: false when the
	// command is 64 characters or longer or does not hold two words.
	static bool HelpButton_ParseCommand(const char* command, zString& first, zString& second);

	uint32_t which = 0;
	zString message;
	zString secondMessage;
	zString requestText;
	bool password = false;
	zString buttons[3];  // "dialog_ok", none, none
	zString showAgainTitle;  // empty: no check box
	int32_t defaultButton = kButtonFirst;
	int32_t cancelButton = kButtonSecond;  // also the answer of a window closed without a button
	zString helpCommand;  // empty: no help button
};
