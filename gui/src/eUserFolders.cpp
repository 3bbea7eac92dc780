/*
 * Finds the user's and the system's standard folders from environment variables, with fixed
 * fallbacks in the manner of the XDG base directories. The other per-user lookups build on Home(),
 * and UserDirectory() also reads the user-dirs.dirs file under ConfigHome().
 */
#include "eUserFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// An absolute value of the variable, or "".
std::string absolute_variable(const char* name)
{
	const char* value = std::getenv(name);
	if (value == nullptr || value[0] != '/')
		return std::string();
	return value;
}

// A user-dirs.dirs value: "$HOME/Videos" or "/abs/path" between double
// quotes; "" for anything else.
std::string parse_value(const std::string& quoted, const std::string& home)
{
	if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
		return std::string();
	// The path is shell-escaped: a backslash makes the next character plain.
	std::string value;
	for (size_t i = 1; i + 1 < quoted.size(); i++) {
		// The backslash is dropped and the next character taken as it is, so a\"b becomes a"b. One
		// directly before the closing quote has nothing to escape and is kept.
		if (quoted[i] == '\\' && i + 2 < quoted.size())
			i++;
		value += quoted[i];
	}
	if (value == "$HOME")
		return home;
	// Only the five characters of $HOME are cut, so the slash stays: "$HOME/Videos" becomes home +
	// "/Videos".
	if (value.rfind("$HOME/", 0) == 0)
		return home + value.substr(5);
	if (!value.empty() && value[0] == '/')
		return value;
	return std::string();
}

}  // namespace

namespace eUserFolders {

std::string Home()
{
	if (std::string home = absolute_variable("HOME"); !home.empty())
		return home;
	struct passwd entry;
	struct passwd* found = nullptr;
	char buffer[4096];
	// getpwuid_r() also returns 0 when the user has no entry, so found must be checked. The path
	// lies in buffer and is copied into the returned string.
	if (getpwuid_r(getuid(), &entry, buffer, sizeof(buffer), &found) == 0 && found != nullptr
		&& found->pw_dir != nullptr)
		return found->pw_dir;
	return std::string();
}

std::string ConfigHome()
{
	if (std::string folder = absolute_variable("XDG_CONFIG_HOME"); !folder.empty())
		return folder;
	return Home() + "/.config";
}

std::string StateHome()
{
	if (std::string folder = absolute_variable("XDG_STATE_HOME"); !folder.empty())
		return folder;
	return Home() + "/.local/state";
}

std::string SystemConfig()
{
	const char* list = std::getenv("XDG_CONFIG_DIRS");
	if (list != nullptr && list[0] == '/') {
		std::string first(list);
		// Only the first folder of the list is used; without a colon, find() gives npos and the
		// whole string is kept.
		return first.substr(0, first.find(':'));
	}
	return "/etc/xdg";
}

std::string UserDirectory(const char* key)
{
	const std::string home = Home();
	std::ifstream file(ConfigHome() + "/user-dirs.dirs");
	const std::string wanted = std::string("XDG_") + key + "_DIR=";
	std::string line;
	while (std::getline(file, line)) {
		if (line.rfind(wanted, 0) != 0)
			continue;
		std::string folder = parse_value(line.substr(wanted.size()), home);
		// The first matching line decides, and a value that cannot be used falls back to the home
		// folder.
		return folder.empty() ? home : folder;
	}
	return home;
}

int32_t MakeFolders(const std::string& path)
{
	if (path.empty())
		return -1;
	std::error_code error;
	std::filesystem::create_directories(path, error);
	// Success depends on the folder being there, not on who made it, so one that already existed
	// counts as well.
	return std::filesystem::is_directory(path, error) ? 0 : -1;
}

}  // namespace eUserFolders
