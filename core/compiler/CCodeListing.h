// The instruction listing: prints the compiled code of a function, of the
// functions nested in it, and of every class, to standard output. Read-only;
// the facade's printGeneratedCode* forward here.
#pragma once

struct tFunctionInfo;
struct tInstruction;

class CCodeListing {
public:
    // The code of info, then of each script function nested in it, depth
    // first. printGeneratedCode is the same.
    static void printGeneratedCode(tFunctionInfo *info);
    static void printGeneratedCode_Recursive(tFunctionInfo *info);
    // printGeneratedCode_Recursive of every class record in registry order.
    static void printGeneratedCodeAllClasses();

    // One instruction line (statement s, instruction i) as the listing
    // prints it; also usable by an execution trace.
    static void printInstruction(int s, int i, const tInstruction *instruction);
};
