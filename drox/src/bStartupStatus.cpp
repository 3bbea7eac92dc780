/*
 * Writes the splash screen's opening, status texts and closing as notes to the default trace,
 * turning null texts into empty ones before they reach the format.
 */
#include "bStartupStatus.h"

#include "zTrace.h"

namespace {

const char* text_or_empty(const char* text)
{
	return text != nullptr ? text : "";
}

}  // namespace

void splash_open(const char* productName, const char* editionCode)
{
	zTrace::Default()->TraceNote("splash: open %s (%s)\n", text_or_empty(productName), text_or_empty(editionCode));
}

void splash_set_status(const char* text, const char* detail)
{
	zTrace::Default()->TraceNote("splash: %s %s\n", text_or_empty(text), text_or_empty(detail));
}

void splash_close()
{
	zTrace::Default()->TraceNote("splash: close\n");
}
