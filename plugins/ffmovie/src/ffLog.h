#pragma once
#include <string>

// The text with the user information (user name and password) taken out
// of every URL in it: "rtsp://user:secret@host/x" becomes
// "rtsp://host/x". FFmpeg names the URLs it opens in its log, and the log
// goes to the trace log, where no password may appear.
std::string ffRemoveUserInfo(const std::string& text);
