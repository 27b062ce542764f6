// A string object: text held by a variable, a vector element or a member.
// A cell holding one is {STK_TYPE_STRING | STK_TYPE_OBJECT, strValue.c_str(), object}.
#pragma once

#include "core/var/CScriptVariable.h"

class VORLA_API CStringScriptVariable : public CScriptVariable {
public:
    // A string object of `engine`'s string class.
    explicit CStringScriptVariable(CEngine *engine);
    size_t objectBytes() const override { return sizeof(*this); }
    CStringScriptVariable(CEngine *engine, const std::string &text);
    // Gives the engine back what the text's storage was charged.
    ~CStringScriptVariable() override;
    // Takes `text`, charging what its storage grows by to the engine. (Most
    // texts fit the storage the object already has.)
    void setText(const char *text) {
        const size_t before = strValue.capacity();
        strValue.assign(text);
        if (strValue.capacity() != before) chargeGrowth(before);
    }

    // Only empties the text: a string object has no slots or native side.
    void resetFields() override;
    std::string *toString() override { return &strValue; }

    std::string strValue;

private:
    void chargeGrowth(size_t capacityBefore);
};
