// Messages about normal operation (an image loaded, the audio device
// opened), printed on standard output only when `engine --verbose` asks.
#pragma once

#include "utils/CLog.h"

void setVerboseLog(bool on);

// printf-like; the format is always a literal of the host, never script text.
void logVerbose(const char *format, ...) VORLA_PRINTF_LIKE(1, 2);
