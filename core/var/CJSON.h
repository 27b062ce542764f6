// The native type behind the script class "JSON". Its only member, the
// static "parse", accepts any text and builds nothing.
#pragma once

class CStructScriptVariable;

class CJSON {
public:
    // Always null: scripts see the null value.
    static CStructScriptVariable *parse(const char *text);
};
