// What host functions need from the script call that runs them: failing it
// with a message, and reading a value given as a number or shown as text.
#pragma once

#include <string>

struct tStackElement;

// Makes the running script call fail with the message once the host
// function returns (a `try` in the script catches it).
void failScriptCall(const std::string &message);

// The value as a float (an int or a float); otherwise the call fails with
// "NAME must be a number" and false is returned.
bool scriptNumber(const tStackElement *value, const char *name, float *number);

// The text of the value as `"" + value` writes it; false, with the call
// failing with the error, when a class's toString() fails.
bool scriptText(const tStackElement *value, std::string *text);
