#include "bStartupStatus.h"

void splash_set_status(const char*, const char*)
{
}
