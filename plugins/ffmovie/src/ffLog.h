#pragma once
#include <cstdint>
#include <string>

// The text with the user information (user name and password) taken out
// of every URL in it: "rtsp://user:secret@host/x" becomes
// "rtsp://host/x". FFmpeg names the URLs it opens in its log, and the log
// goes to the trace log, where no password may appear.
std::string ffRemoveUserInfo(const std::string& text);

// What a server answered when it refused a request: FFmpeg only logs its
// status line ("method ANNOUNCE failed: 401 Unauthorized"). A catcher
// collects the status lines logged on its own thread while it lives, as
// FFmpeg logs a connect's failure on the connecting thread.
class ffStatusCatcher {
public:
	ffStatusCatcher();
	~ffStatusCatcher();
	ffStatusCatcher(const ffStatusCatcher&) = delete;
	ffStatusCatcher& operator=(const ffStatusCatcher&) = delete;

	// The last status caught: 0 and "" when none.
	int32_t Code() const { return fCode; }
	const std::string& Message() const { return fMessage; }

	// Offers one logged line to the calling thread's catcher, if any.
	static void Offer(const char* line);

private:
	ffStatusCatcher* fOuter;
	int32_t fCode = 0;
	std::string fMessage;
};

// user:password@ made of the two, each percent-encoded, or "" without a
// user name.
std::string ffUserInfo(const char* user, const char* password);
