// Objects that hold one another in a cycle: freed between runs once nothing
// outside the cycle holds them, kept while a variable reaches them.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "CVorla.h"

namespace {

// A host class whose objects count their destruction.
struct tTag {
    static int destroyed;
    ~tTag() { destroyed++; }
};
int tTag::destroyed = 0;

struct tEngine {
    CVorla *vorla = CVorla::newInstance();
    tEngine() {
        EXPECT_NE(vorla, nullptr);
        EXPECT_TRUE(vorla->registerClass<tTag>("Tag"));
    }
    ~tEngine() { CVorla::deleteInstance(vorla); }
    CVorla *operator->() const { return vorla; }
};

// Runs 60 frames, each leaving 1,000 cycles of `shape` (with a Tag in each)
// unreachable. Passes come every 10,000 objects or more: all but the last
// few frames' cycles must be gone.
void expectFramesFreeTheirCycles(const char *classes, const char *name, const char *shape, const char *source) {
    tEngine e;
    ASSERT_TRUE(e->eval(std::string(classes) + "function frame() {\nfor (var i = 0; i < 1000; i++) { " + shape +
                            " }\n}",
                        true, source))
        << e->errorMessage();
    std::function<void()> frame = e->bindScriptFunction<void()>("frame");
    ASSERT_TRUE(frame);
    tTag::destroyed = 0;
    for (int i = 0; i < 60; i++) frame();
    EXPECT_GE(tTag::destroyed, 40000) << name;
}

// Frames of a game that each leave 1,000 cycles behind: what they leave is
// freed as the frames go on, so memory stays flat.
TEST(VmCycles, CyclesLeftByEachRunAreFreed) {
    const std::pair<const char *, const char *> shapes[] = {
        {"self", "var a = new Node(); a.next = a; a.tag = new Tag();"},
        {"pair", "var a = new Node(); var b = new Node(); a.next = b; b.next = a; a.tag = new Tag();"},
        {"vector", "var a = new Node(); var v = [a]; a.next = v; a.tag = new Tag();"},
    };
    for (const auto &shape : shapes)
        expectFramesFreeTheirCycles("class Node { var next; var tag; };\n", shape.first, shape.second, "cycles.vrl");
}

// Closures in cycles: one stored in the object whose `this` it keeps, a
// local closure that calls itself through its own variable, a named nested
// function that calls itself, a struct's function attribute capturing the
// variable holding the struct. Each frame leaves 1,000 of them unreachable.
TEST(VmCycles, ClosureCyclesAreFreed) {
    const std::pair<const char *, const char *> shapes[] = {
        {"member", "var a = new Node(); a.next = a.keeper(); a.tag = new Tag();"},
        {"local", "var t = new Tag(); var f; f = function(n) { if (n > 0) { return f(n - 1); } return t; }; f(2);"},
        {"named", "var t = new Tag(); function rec(n) { if (n > 0) { return rec(n - 1); } return t; } rec(2);"},
        {"struct", "var s; s = {tag: new Tag(), f: function() { return s.tag; }}; s.f();"},
    };
    for (const auto &shape : shapes)
        expectFramesFreeTheirCycles("class Node { var next; var tag;\n"
                                    "function keeper() { return function() { return this.tag; }; } };\n",
                                    shape.first, shape.second, "closure_cycles.vrl");
}

// A cycle that a global reaches stays whole, however many passes run.
TEST(VmCycles, ACycleAVariableReachesStays) {
    tEngine e;
    ASSERT_TRUE(e->eval("class Node { var next; var tag; var n; };\n"
                        "var kept = new Node(); kept.next = new Node(); kept.next.next = kept; kept.n = 42;\n"
                        "kept.tag = new Tag();\n"
                        "function frame() { for (var i = 0; i < 1000; i++) { var a = new Node(); a.next = a; } }",
                        true, "kept.vrl"))
        << e->errorMessage();
    std::function<void()> frame = e->bindScriptFunction<void()>("frame");
    tTag::destroyed = 0;
    for (int i = 0; i < 50; i++) frame();
    EXPECT_EQ(tTag::destroyed, 0);
    EXPECT_EQ(e->evalInt("kept.next.next.n;"), 42) << e->errorMessage();
}

}  // namespace
