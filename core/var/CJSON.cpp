// The reserved JSON.parse: registered so that scripts find it; it parses nothing.
#include "core/var/CJSON.h"

CStructScriptVariable *CJSON::parse(const char *) { return nullptr; }
