// The native type behind the script class "JSON". Its member "parse" is
// reserved: it accepts any text and builds nothing. The static members
// decode and encode hang on the same class (core/binding/CJSONLibrary.cpp).
#pragma once

class CStructScriptVariable;

class CJSON {
public:
    // Always null: scripts see the null value.
    static CStructScriptVariable *parse(const char *text);
};
