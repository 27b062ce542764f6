// The instruction listing: prints the compiled code of a function, of the
// functions nested in it, and of every class of one engine, to standard
// output. Read-only; the facade's printGeneratedCode* forward here.
#pragma once

class CEngine;
struct tFunctionInfo;
struct tInstruction;

class CCodeListing {
public:
    explicit CCodeListing(const CEngine *owner) : engine(owner) {}

    // The code of info, then of each script function nested in it, depth
    // first. printGeneratedCode is the same.
    void printGeneratedCode(tFunctionInfo *info) const;
    void printGeneratedCode_Recursive(tFunctionInfo *info) const;
    // printGeneratedCode_Recursive of every class record in registry order.
    void printGeneratedCodeAllClasses() const;

    // One instruction line (statement s, instruction i) as the listing
    // prints it; also usable by an execution trace.
    void printInstruction(int s, int i, const tInstruction *instruction) const;

private:
    const CEngine *engine;
};
