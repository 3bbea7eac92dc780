/*
 * Translates between the command strings of the preference popups and their integer codes, and
 * lists the choices each popup offers. Four popups use fixed tables in which an unknown command or
 * code gives the first pair; the display rate is instead computed from the number in its command.
 * Commands are compared byte for byte, so the strings in pairs and in qoPrefsChoices must stay
 * identical.
 */
#include "qoPrefsCodes.h"

#include <cstdio>
#include <cstring>

#include "bPrefs.h"

namespace {

constexpr const char* kRatePrefix = "cmd_video_display_rate_";
constexpr const char* kRateMonitor = "cmd_video_display_rate_monitor";

struct Pair {
	const char* command;
	int32_t code;
};

// The first pair is the default both ways.
const std::vector<Pair>& pairs(qoPrefsPopup popup)
{
	// 'low.' serves both here and in the quality table, so a code has a meaning only together with
	// its popup.
	static const std::vector<Pair> size = {{"cmd_device_size_reduced", 'redu'}, {"cmd_device_size_low", 'low.'},
		{"cmd_device_size_native", 'nati'}};
	static const std::vector<Pair> deinterlace = {{"cmd_deinterlancing_off", 0},
		{"cmd_deinterlacing_blend", 'blnd'}, {"cmd_deinterlacing_forced_hardware", 'fhdw'}};
	static const std::vector<Pair> quality = {{"cmd_presenter_quality_auto", 'auto'},
		{"cmd_presenter_quality_highest", 'high'}, {"cmd_presenter_quality_normal", 'norm'},
		{"cmd_presenter_quality_lowest", 'low.'}};
	static const std::vector<Pair> fps = {{"cmd_presenter_fps_auto", 'auto'}, {"cmd_presenter_fps_30", 30},
		{"cmd_presenter_fps_15", 15}, {"cmd_presenter_fps_5", 5}};
	static const std::vector<Pair> none;
	switch (popup) {
	case qoPrefsPopup::kDeviceSize:
		return size;
	case qoPrefsPopup::kDeinterlace:
		return deinterlace;
	case qoPrefsPopup::kPresenterQuality:
		return quality;
	case qoPrefsPopup::kPresenterFPS:
		return fps;
	case qoPrefsPopup::kDisplayRate:
		// Rates have no table: both callers handle this popup before calling, because front() on
		// the empty vector would be undefined.
		break;
	}
	return none;
}

// A rate is a whole positive number and nothing after it.
int32_t rate_of(const char* command)
{
	// No command at all means the default rate, unlike an unreadable one, which falls to the
	// monitor rate.
	if (command == nullptr || command[0] == '\0')
		return kPrefsDefaultDisplayRate;
	const size_t prefix = std::strlen(kRatePrefix);
	long rate = 0;
	char rest = 0;
	// The extra %c detects trailing text: a command ending in 30 converts one item and gives 30,
	// 30x converts two and "monitor" none, so both give kPreviewFPSMonitor, as do 0 and 1001.
	if (std::strncmp(command, kRatePrefix, prefix) == 0 && std::sscanf(command + prefix, "%ld%c", &rate, &rest) == 1
		&& rate > 0 && rate <= 1000)
		return int32_t(rate);
	return kPreviewFPSMonitor;
}

}  // namespace

int32_t qoPrefsCodeForCommand(qoPrefsPopup popup, const char* command)
{
	if (popup == qoPrefsPopup::kDisplayRate)
		return rate_of(command);
	const std::vector<Pair>& table = pairs(popup);
	for (const Pair& pair : table) {
		if (command != nullptr && std::strcmp(pair.command, command) == 0)
			return pair.code;
	}
	return table.front().code;
}

zString qoPrefsCommandForCode(qoPrefsPopup popup, int32_t code)
{
	if (popup == qoPrefsPopup::kDisplayRate) {
		zString command;
		// Any other code is written out as it is, so 50 gives cmd_video_display_rate_50 though the
		// popup has no such choice; rate_of reads such a command back for 1 to 1000.
		if (code == kPreviewFPSMonitor)
			command = kRateMonitor;
		else
			command.sprintf("%s%ld", kRatePrefix, long(code));
		return command;
	}
	const std::vector<Pair>& table = pairs(popup);
	for (const Pair& pair : table) {
		if (pair.code == code)
			return zString(pair.command);
	}
	return zString(table.front().command);
}

const std::vector<qoPrefsChoice>& qoPrefsChoices(qoPrefsPopup popup)
{
	static const std::vector<qoPrefsChoice> rate = {{kRateMonitor, "pref_display_rate_monitor"},
		{"cmd_video_display_rate_60", "pref_display_rate_60"}, {"cmd_video_display_rate_30", "pref_display_rate_30"},
		{"cmd_video_display_rate_25", "pref_display_rate_25"}, {"cmd_video_display_rate_15", "pref_display_rate_15"}};
	// The order of these choices differs from the one in pairs, where the default has to come
	// first.
	static const std::vector<qoPrefsChoice> size = {{"cmd_device_size_low", "pref_device_size_low"},
		{"cmd_device_size_reduced", "pref_device_size_reduced"}, {"cmd_device_size_native", "pref_device_size_native"}};
	static const std::vector<qoPrefsChoice> deinterlace = {{"cmd_deinterlancing_off", "pref_deinterlacing_off"},
		{"cmd_deinterlacing_blend", "pref_deinterlacing_blend"},
		{"cmd_deinterlacing_forced_hardware", "pref_deinterlacing_forced_hardware"}};
	static const std::vector<qoPrefsChoice> quality = {{"cmd_presenter_quality_auto", "pref_presenter_quality_auto"},
		{"cmd_presenter_quality_highest", "pref_presenter_quality_highest"},
		{"cmd_presenter_quality_normal", "pref_presenter_quality_normal"},
		{"cmd_presenter_quality_lowest", "pref_presenter_quality_lowest"}};
	static const std::vector<qoPrefsChoice> fps = {{"cmd_presenter_fps_auto", "pref_presenter_fps_auto"},
		{"cmd_presenter_fps_30", "pref_presenter_fps_30"}, {"cmd_presenter_fps_15", "pref_presenter_fps_15"},
		{"cmd_presenter_fps_5", "pref_presenter_fps_5"}};
	switch (popup) {
	case qoPrefsPopup::kDisplayRate:
		return rate;
	case qoPrefsPopup::kDeviceSize:
		return size;
	case qoPrefsPopup::kDeinterlace:
		return deinterlace;
	case qoPrefsPopup::kPresenterQuality:
		return quality;
	case qoPrefsPopup::kPresenterFPS:
		// Shares the final return, which also serves a value outside the enum.
		break;
	}
	return fps;
}
