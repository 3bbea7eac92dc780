#pragma once

// The start-up splash hooks: what the application would show on a splash
// screen while it loads. This system shows no splash: each call only
// writes a line to the trace log, so that a slow start can be followed
// there. Main thread.
void splash_open(const char* productName, const char* editionCode);
void splash_set_status(const char* text, const char* detail);
void splash_close();
