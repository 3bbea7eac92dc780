#pragma once
#include <cstdint>

class moOutputAccessor;

// The program that shows network outputs' addresses: started with the URL
// as its one argument, no shell, not waited for. "xdg-open" until set.
// Main thread.
void set_output_player(const char* program);
// Starts the player on an rtsp:// URL; any other text is refused with -1,
// as is a player that cannot start.
int32_t open_in_player(const char* url);
// The output's RTSP address in the player: -1 when it has none.
int32_t OpenOutputInPlayer(const moOutputAccessor& output);
