#pragma once
#include <string>

// The user's folders after the XDG base-directory and user-directory
// conventions. Relative values of the variables are ignored, as the
// conventions ask. Safe from any thread; they read the environment.
namespace eUserFolders {

// $HOME, else the password database's home folder; "" when neither.
std::string Home();
// $XDG_CONFIG_HOME, else ~/.config.
std::string ConfigHome();
// $XDG_STATE_HOME, else ~/.local/state.
std::string StateHome();
// The first folder of $XDG_CONFIG_DIRS, else /etc/xdg.
std::string SystemConfig();
// The user folder of a user-dirs.dirs key ("DOCUMENTS", "VIDEOS") as
// $XDG_CONFIG_HOME/user-dirs.dirs sets it; the home folder when the file
// or the key is missing or its value is not a path we can read.
std::string UserDirectory(const char* key);
// Makes the folder and its missing parents; 0 when it is a folder then,
// else -1.
int32_t MakeFolders(const std::string& path);

}  // namespace eUserFolders
