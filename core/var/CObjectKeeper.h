// What script objects need of the machine that keeps them alive: records in
// its share pool, the assignment of a value to a slot with the share it
// takes, and the results and errors of the native members they offer. The virtual machine is the one keeper; objects reach it through
// their engine, so that they need not know the machine itself.
#pragma once

#include <cstdint>
#include <string>

#include "utils/VorlaExport.h"

struct tStackElement;
class CScriptVariable;

// One share record per tracked script object. `shares` counts the variables,
// member slots and vector elements that hold the object; the record sits in
// the unheld ring (no share) or the held ring of call depth `depth`.
//
// `refDepth` is the shallowest call depth whose frames may still hold the
// object without a share (as an operand, `this`, an argument or a call
// result). An object whose last share goes is filed at that depth, or the
// current one if it is shallower, so that no frame still using it destroys
// it: unheld objects are destroyed when a scope or frame of their depth ends.
//
// Every object is its own record (CScriptVariable derives from it), so the
// rings link the objects themselves; CScriptVariable::ofRecord gives the
// object of a record.
struct tSharedNode {
    uint32_t shares;
    int32_t depth;
    int32_t refDepth;
    // Scratch of the cycle collector (CVirtualMachine::collectCycles).
    uint32_t collectorCount;
    tSharedNode *previous;
    tSharedNode *next;
};

class VORLA_API CObjectKeeper {
public:
    // Variables, slots and elements that may hold one object at a time: the
    // count's own range, which no program reaches (it would take 64 GiB of
    // cells holding the one object).
    static constexpr uint32_t MAX_SHARES = UINT32_MAX;

    // newSharedNode files a new record as unheld at the current depth;
    // shareNode fails with an error at MAX_SHARES; unshareNode files an
    // object whose last share goes as unheld (see tSharedNode::refDepth).
    virtual tSharedNode *newSharedNode(CScriptVariable *object) = 0;
    virtual bool shareNode(tSharedNode *node) = 0;
    virtual void unshareNode(tSharedNode *node) = 0;
    // Stores `value` into `slot` as an assignment does (text gets a string
    // object of its own, an object one more share); false after an error.
    virtual bool assignToSlot(tStackElement *slot, const tStackElement &value) = 0;
    // Makes the running native call fail with `message` once it returns.
    virtual void setNativeError(const char *message) = 0;
    // The cell a native member function leaves its script result in.
    virtual tStackElement *getReturnValue() = 0;
    // Makes the running native call fail with the error its own work already
    // wrote (a class's toString() it ran failed).
    virtual void failNativeCall() = 0;
    // The text of a value, as `+` with a text writes it; false after an error.
    virtual bool valueText(const tStackElement &value, std::string &text) = 0;
    // A native call's text result, kept for the statement that called it;
    // null, with the call made to fail, when it cannot be kept.
    virtual tStackElement *textResult(const std::string &text) = 0;
    // Calls the function value `callee` (a function or a closure, as a
    // script's call of it would) from the running host function with the
    // n_args values at `arguments`, in a run nested in the script's. True
    // with the call's value in `result`; false after the error, written at
    // its own line (the callee failed) or at the script's call of the host
    // function (`callee` is no function); the host function then fails the
    // call with failNativeCall.
    // A struct is about to remove its member variable at `position` (named
    // `name`). The member references the running statements hold follow it:
    // those to later members move down one, one to this member finds it by
    // name again when it is used (adding it back when written).
    virtual void memberRemoving(CScriptVariable *container, int position, const std::string &name) = 0;
    virtual bool callFunctionValue(const tStackElement &callee, const tStackElement *arguments, int n_args,
                                   tStackElement &result) = 0;

protected:
    ~CObjectKeeper() = default;
};
