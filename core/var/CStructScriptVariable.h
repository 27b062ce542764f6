// The struct object (the anonymous object written in braces as key: value
// pairs, or `{}`), also a map from texts to values. Its attributes are the
// base's slots, added one by one at run time: value attributes as variable
// slots (in insertion order, found through the layout's index), function
// attributes as function slots.
#pragma once

#include <string>

#include "core/var/CScriptVariable.h"

class CVectorScriptVariable;

class VORLA_API CStructScriptVariable : public CScriptVariable {
public:
    explicit CStructScriptVariable(CEngine *engine);
    size_t objectBytes() const override { return sizeof(*this); }

    // Number of value attributes (function attributes are not counted).
    int size();
    // Whether a value attribute has the key.
    bool has(tStackElement *key);
    // Removes the value attribute of the key; true when it was there.
    bool remove(tStackElement *key);
    // A new vector of the value attributes' names in insertion order.
    CVectorScriptVariable *keys();

    // The attribute name a key value stands for: a text itself, an integer
    // its decimal text. False for any other value.
    static bool keyText(const tStackElement &key, std::string &text);

private:
    // The key's position, -1 when absent; -2, with the error set, for a key
    // of another type.
    int keyPosition(const tStackElement *key, const char *member);
};
