// Soak: one engine with the host's natives registered evaluates a script
// that makes objects, strings, vectors and structs, restores its start-up
// snapshot and evaluates it again, 1,000 times, the way a host reloads a
// script. Every cycle must print the same, and the heap in use after the last
// cycle must stay within a small bound of what it was after the tenth (the
// sanitizer build adds the leak check at exit). The script leaves reference
// cycles behind, which a reload must free as well.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <typeinfo>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's allocator keeps its own count (malloc statistics do not see
// it); declared here because not every toolchain installs its header.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

struct CSprite {
    int x = 0;
    int frames = 0;
    void step(int by) {
        x += by;
        frames++;
    }
};

int hostScore = 0;
std::string collected;

void out(const char *text) {
    collected += text;
    collected += '\n';
}

size_t heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return mallinfo2().uordblks;
#endif
}

const char *const SOAK_SCRIPT = R"(
class Shape {
    var name, size;
    function Shape(n, s) { this.name = n; this.size = s; }
    function describe() { return this.name + ":" + this.size; }
    function join(b) { return new Shape(this.name + b.name, this.size + b.size); }
};
class Square : Shape {
    var sprite;
    function Square(s) { super("sq", s); this.sprite = new Sprite(); }
};
var shapes = [];
for (var i = 0; i < 50; i++) { shapes.add(new Shape("s" + i, i)); }
var squares = [];
for (var i = 0; i < 20; i++) {
    var q = new Square(i);
    q.sprite.step(i);
    squares.add(q);
    squares.add(q);
}
var total = shapes[0];
for (var i = 1; i < 10; i++) { total = total.join(shapes[i]); }
var text = "";
for (var i = 0; i < 100; i++) { text = text + (i % 10); }
var records = [];
for (var i = 0; i < 30; i++) {
    records.add({id: i, label: "r" + i, tags: [i, i * 2, "t" + i], area: function(w, h) { return w * h; }});
}
var pool = [];
for (var i = 0; i < 40; i++) { pool.add(new Shape("tmp", i)); }
while (pool.size() > 0) { pool.pop(); }
delete total;
var loop = [];
loop.add(loop);
var node = {next: null, label: "n"};
node.next = node;
score = score + squares[3].sprite.x;
out(shapes[49].describe() + " " + squares.size() + " " + squares[39].sprite.frames + " " + text);
out(records[29].label + records[29].tags[2] + " " + records[7].area(6, 7) + " " + score);
)";

// "0123456789" ten times: what the script's string loop builds.
std::string repeatedDigits() {
    std::string digits;
    for (int i = 0; i < 10; i++) digits += "0123456789";
    return digits;
}

class Soak : public ::testing::Test {
protected:
    void SetUp() override {
        vorla = CVorla::getInstance();
        ASSERT_TRUE(registerNativeClass<CSprite>("Sprite"));
        ASSERT_TRUE(registerNativeMemberFunction(&CSprite::step, "step"));
        ASSERT_TRUE(registerNativeMemberVariable(&CSprite::x, "x"));
        ASSERT_TRUE(registerNativeMemberVariable(&CSprite::frames, "frames"));
        ASSERT_TRUE(registerNativeFunction(out, "out"));
        ASSERT_TRUE(register_C_VariableInt("score", &hostScore, typeid(int *).name()));
        startSnapshot = CState::saveState();
    }
    void TearDown() override { CVorla::destroy(); }

    // One reload cycle: back to the start-up snapshot, then the script again;
    // the output and the error store.
    std::string cycle(const std::string &script) {
        CState::setState(startSnapshot);
        collected.clear();
        hostScore = 0;
        vorla->eval(script, true, "soak.vrl");
        return collected + CVorla::getErrorMsg();
    }

    // The heap in use after the last of 1,000 cycles against after the tenth.
    void expectSteady(const std::string &script, const std::string &expected) {
        const std::string first = cycle(script);
        EXPECT_EQ(first, expected);
        size_t afterTenth = 0;
        for (int i = 2; i <= 1000; i++) {
            std::string output = cycle(script);
            if (output != first) {
                ADD_FAILURE() << "cycle " << i << " printed:\n" << output;
                break;
            }
            if (i == 10) afterTenth = heapInUse();
        }
        const size_t afterLast = heapInUse();
        // A leak of even one small object per cycle would pass 64 KiB by far.
        EXPECT_LT(afterLast, afterTenth + 64 * 1024)
            << "after the 10th cycle " << afterTenth << " bytes, after the last " << afterLast;
    }

    CVorla *vorla = nullptr;
    int startSnapshot = -1;
};

TEST_F(Soak, ThousandReloadsGiveTheSameOutputAndKeepTheHeapFlat) {
    expectSteady(SOAK_SCRIPT, "s49:49 40 1 " + repeatedDigits() + "\nr29t29 42 1\n");
}

// The same with a run-time error deep in calls at the end of every cycle,
// while all those objects are alive.
TEST_F(Soak, ThousandFailingRunsKeepTheHeapFlat) {
    const std::string failing = std::string(SOAK_SCRIPT) +
                                "function fail(n) { var s = \"deep\" + n; if (n == 0) { error(s); } return fail(n - 1); }\n"
                                "fail(30);\n";
    expectSteady(failing, "s49:49 40 1 " + repeatedDigits() + "\nr29t29 42 1\n[soak.vrl:40] deep0\n");
}

}  // namespace
