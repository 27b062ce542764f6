// The classes, functions and key flags the host gives to scripts.
#pragma once

// Registers the whole script interface in its fixed order. On the first
// refusal (already logged by the binding) returns false with the exit status
// the program ends with.
bool registerScriptInterface(int *exitStatus);
