#pragma once

typedef struct _PangoContext PangoContext;
typedef struct _PangoFontMap PangoFontMap;

// The calling thread's Pango font map and a context on it, made on the
// thread's first use and freed when the thread ends: Pango's objects are
// not safe to share between threads, so every thread measures and lays
// out text with its own. Neither is to be unreferenced by the caller nor
// handed to another thread.
PangoFontMap* clThreadFontMap();
PangoContext* clThreadFontContext();
