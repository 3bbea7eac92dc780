#pragma once

// The start-up status hook: what the application would show on a splash
// screen while it loads (the text and its detail). This system shows no
// splash, so it does nothing; callers keep reporting through it.
void splash_set_status(const char* text, const char* detail);
