/* A capture hook for the tests: remembers what it was last given. */
#include <stdint.h>
#include <string.h>

int32_t gHookCalls;
int32_t gHookWidth, gHookHeight, gHookBytesPerRow, gHookKind;
char gHookName[64];

int32_t video_received(const void* data, int32_t width, int32_t height, int32_t bytesPerRow,
	int32_t kind, const char* name)
{
	(void)data;
	gHookCalls++;
	gHookWidth = width;
	gHookHeight = height;
	gHookBytesPerRow = bytesPerRow;
	gHookKind = kind;
	strncpy(gHookName, name, sizeof gHookName - 1);
	return 0;
}
