/*
 * Fills in the options of a dialog and carries a help target inside a command string.
 * HelpButton_Set writes two words behind a fixed prefix, HelpButton_IsCommand knows the command by
 * that prefix, and HelpButton_ParseCommand takes the words out again. The format, the prefix and
 * the scan pattern must therefore change together.
 */
#include "eDialogOptions.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHelpFormat = "cmd_dialog_help_html:  %s %s";
constexpr const char* kHelpPrefix = "cmd_dialog_help_html: ";
// The length of kHelpPrefix with its colon and one space; what follows is not compared.
constexpr size_t kHelpPrefixLength = 22;
// Help commands are short: one this long or longer is not one of ours.
constexpr size_t kHelpCommandLimit = 64;

}  // namespace

eDialogOptions::eDialogOptions()
{
	buttons[0] = "dialog_ok";
}

// Starts from the default constructor, so the first button has its title here too.
eDialogOptions::eDialogOptions(uint32_t id, const char* text, const char* explanation) : eDialogOptions()
{
	which = id;
	message = text != nullptr ? text : "";
	if (explanation != nullptr && explanation[0] != '\0')
		secondMessage = explanation;
}

void eDialogOptions::HelpButton_Set(const char* first, const char* second)
{
	char command[256];
	std::snprintf(command, sizeof(command), kHelpFormat, first != nullptr ? first : "",
		second != nullptr ? second : "");
	helpCommand = command;
}

bool eDialogOptions::HelpButton_IsCommand(const char* command)
{
	return command != nullptr && std::strncmp(command, kHelpPrefix, kHelpPrefixLength) == 0;
}

bool eDialogOptions::HelpButton_ParseCommand(const char* command, zString& first, zString& second)
{
	if (command == nullptr || std::strlen(command) >= kHelpCommandLimit)
		return false;
	// Each word fits: the whole command is shorter than the buffers.
	char one[kHelpCommandLimit] = "";
	char two[kHelpCommandLimit] = "";
	// Words end at white space: "cmd_dialog_help_html:  book page" gives "book" and "page". With
	// one word missing the count is 1, and first and second stay untouched.
	if (std::sscanf(command, "cmd_dialog_help_html:  %63s %63s", one, two) != 2)
		return false;
	first = one;
	second = two;
	return true;
}
