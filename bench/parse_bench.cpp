// Parser timing: a long flat program at several sizes (time should grow
// linearly with the size) and one expression nested in parentheses at
// several depths (time per level should stay flat). Prints a table; it is a
// benchmark, not a test, and checks nothing.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/CEngine.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/parser/CParser.h"
#include "utils/CErrorStore.h"

namespace {

// Parses `text` into fresh pools `repeats` times; the mean time in microseconds.
double timeParse(const std::string &text, int repeats) {
    // An engine of its own holds the records.
    CEngine engine;
    CEngineScope current(&engine);
    std::vector<tInfoParsedSource> sources{{"undefined"}};
    bindParsedSources(&sources);
    double total = 0;
    for (int i = 0; i < repeats; i++) {
        std::vector<CASTNode *> nodes;
        std::vector<CScope *> scopes;
        CASTNode::setAstNodePool(&nodes);
        CScope::setScopePool(&scopes);
        CASTNode::createProgramBody();
        clearErrors();
        auto start = std::chrono::steady_clock::now();
        bool ok = CParser(&engine).parseProgram(text.c_str());
        total += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
        if (!ok) fprintf(stderr, "parse failed: %s", getErrorStoreText());
        for (CASTNode *node : nodes) CASTNode::destroy(&engine, node);
        for (CScope *scope : scopes) CScope::destroy(&engine, scope);
    }
    CASTNode::setAstNodePool(nullptr);
    CScope::setScopePool(nullptr);
    bindParsedSources(nullptr);
    return total / repeats;
}

// `count` statements of a few kinds; the node pool (32767 nodes) bounds how
// rich each may be.
std::string flatProgram(int count) {
    static const char *const kinds[] = {"i++;\n", "x = y + 1;\n", "{ }\n", "z; // note\n"};
    std::string text = "var i, x, y, z;\n";
    for (int i = 0; i < count; i++) text += kinds[i % 4];
    return text;
}

std::string nestedExpression(int depth) {
    return "x = " + std::string(depth, '(') + "1 + y" + std::string(depth, ')') + ";";
}

}  // namespace

int main() {
    printf("%-34s %12s %14s\n", "program", "time (us)", "per unit (ns)");
    for (int count : {1000, 5000, 10000}) {
        double us = timeParse(flatProgram(count), 20);
        printf("%-34s %12.1f %14.1f\n", (std::to_string(count) + " statements").c_str(), us, us * 1000 / count);
    }
    for (int depth : {3, 30, 200}) {
        double us = timeParse(nestedExpression(depth), 2000);
        printf("%-34s %12.2f %14.1f\n", ("expression nested " + std::to_string(depth) + " deep").c_str(), us,
               us * 1000 / depth);
    }
    return 0;
}
