/*
 * Opens an output's stream in an external player. OpenOutputInPlayer builds the URL, and
 * open_in_player checks it and starts the program without waiting for it to end. The program is
 * xdg-open unless set_output_player names another, and a null or empty name restores xdg-open.
 */
#include "qoOutputPlayer.h"

#include <glib.h>

#include <cstring>
#include <string>

#include "bOutputLists.h"
#include "moOutputAccessor.h"
#include "zErrors.h"
#include "zString.h"

namespace {

std::string& player()
{
	static std::string program = "xdg-open";
	return program;
}

}  // namespace

void set_output_player(const char* program)
{
	player() = program != nullptr && program[0] != '\0' ? program : "xdg-open";
}

int32_t open_in_player(const char* url)
{
	if (url == nullptr || std::strncmp(url, "rtsp://", 7) != 0)
		return zerr_failed;
	// Local copies, because argv needs writable character pointers.
	std::string program = player();
	std::string address = url;
	char* argv[] = { program.data(), address.data(), nullptr };
	// Without G_SPAWN_DO_NOT_REAP_CHILD the player is reaped for us.
	GError* error = nullptr;
	const gboolean started = g_spawn_async(nullptr, argv, nullptr,
		GSpawnFlags(G_SPAWN_SEARCH_PATH | G_SPAWN_STDIN_FROM_DEV_NULL), nullptr, nullptr, nullptr, &error);
	if (error != nullptr)
		g_error_free(error);
	return started ? 0 : zerr_failed;
}

int32_t OpenOutputInPlayer(const moOutputAccessor& output)
{
	zString url;
	if (create_url_string(output, url) < 0)
		return zerr_failed;
	return open_in_player(url.String());
}
