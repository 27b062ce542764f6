// The native call bridge on its own: uniform callables of 0 to 6 words, the
// four return kinds, proxy creators and the refusal of a seventh argument.
#include <gtest/gtest.h>

#include <cstring>

#include "CVorla.h"
#include "core/binding/CNativeFunction.h"

namespace {

int noArguments() { return 42; }
// Each argument has its own weight, so swapped or lost words change the sum. With 1 to 5 and -6 it
// is 55 - 36 = 19.
intptr_t sixArguments(int a, int b, int c, int d, int e, intptr_t f) {
    return a + 2 * b + 3 * c + 4 * d + 5 * e + 6 * f;
}
int sevenArguments(int, int, int, int, int, int, int) { return 0; }
bool isPositive(int a) { return a > 0; }
float half(int a) { return a / 2.0f; }
const char *greeting() { return "hello"; }
// Written by store, which returns nothing, so this is how a test sees that the call happened and
// which value arrived.
int lastValue = 0;
void store(int a) { lastValue = a; }
int negate(int *a) { return -*a; }

// add changes the object and get is const, so proxies are tried with both kinds of member
// function.
struct CCounter {
    int count = 0;
    int add(int n) { return count += n; }
    int get() const { return count; }
};

struct CCounterSeven {
    void f(int, int, int, int, int, int, int) {}
};

// Widening keeps the sign: -1 stays -1 as a word, so negative arguments arrive intact.
intptr_t word(int i) { return static_cast<intptr_t>(i); }

// The bridge is the default engine's.
class BindingBridge : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(CVorla::getInstance(), nullptr); }
};

TEST_F(BindingBridge, CallablesPassWordsAndReturnEachKind) {
    CNativeFunction *bridge = CNativeFunction::getInstance();
    // Without arguments no words are read, so a null array is enough.
    EXPECT_EQ(bridge->newNativeFunction(noArguments)->call(nullptr), 42);

    intptr_t six[] = {word(1), word(2), word(3), word(4), word(5), word(-6)};
    EXPECT_EQ(bridge->newNativeFunction(sixArguments)->call(six), 1 + 4 + 9 + 16 + 25 - 36);

    // A false bool is the word 0, not whatever the register held.
    CNativeCallable *positive = bridge->newNativeFunction(isPositive);
    intptr_t minusOne = word(-1), one = word(1);
    EXPECT_EQ(positive->call(&minusOne), 0);
    EXPECT_EQ(positive->call(&one), 1);

    // A float comes back as its exact bits in the low 32 bits.
    intptr_t three = word(3);
    intptr_t bits = bridge->newNativeFunction(half)->call(&three);
    float result;
    // Cut to 32 bits first, then copied byte by byte, because converting the word to float would
    // change its value instead of reinterpreting its bits.
    uint32_t low = static_cast<uint32_t>(bits);
    std::memcpy(&result, &low, sizeof result);
    EXPECT_EQ(result, 1.5f);
    EXPECT_EQ(static_cast<uintptr_t>(bits) >> 32, 0u);

    EXPECT_STREQ(reinterpret_cast<const char *>(bridge->newNativeFunction(greeting)->call(nullptr)), "hello");

    intptr_t seven = word(7);
    // A void function gives the word 0.
    EXPECT_EQ(bridge->newNativeFunction(store)->call(&seven), 0);
    EXPECT_EQ(lastValue, 7);

    int value = 9;
    intptr_t address = reinterpret_cast<intptr_t>(&value);
    // The cast keeps the low int of the word, so the check does not depend on how the upper half
    // is filled for a negative result.
    EXPECT_EQ(static_cast<int>(bridge->newNativeFunction(negate)->call(&address)), -9);
}

TEST_F(BindingBridge, VoidAndValueFunctionsAreKeptApart) {
    CNativeFunction *bridge = CNativeFunction::getInstance();
    // The bridge is shared with the other tests, which register functions too, so growth is
    // compared and not absolute sizes.
    size_t withResult = bridge->getFunctionsWithResult().size();
    size_t withoutResult = bridge->getFunctionsWithoutResult().size();
    bridge->newNativeFunction(store);
    bridge->newNativeFunction(noArguments);
    EXPECT_EQ(bridge->getFunctionsWithoutResult().size(), withoutResult + 1);
    EXPECT_EQ(bridge->getFunctionsWithResult().size(), withResult + 1);
    EXPECT_EQ(bridge->getFunctionsWithResult().back().nArgs, 0);
}

// Refusal gives null, yet an entry stays in the lists: the function with nArgs 7 and a null
// callable, the member function as a null creator. Code that walks these lists must expect such
// entries.
TEST_F(BindingBridge, SeventhArgumentIsRefused) {
    CNativeFunction *bridge = CNativeFunction::getInstance();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bridge->newNativeFunction(sevenArguments), nullptr);
    EXPECT_EQ(bridge->newProxyCreator<CCounterSeven>(&CCounterSeven::f), nullptr);
    std::string log = testing::internal::GetCapturedStderr();
    // The search is literal, so this spelling has to stay the same as in the logged message.
    EXPECT_NE(log.find("Max argyments reached!"), std::string::npos);
    const tNativeCallable &entry = bridge->getFunctionsWithResult().back();
    EXPECT_EQ(entry.nArgs, 7);
    EXPECT_EQ(entry.callable, nullptr);
    EXPECT_EQ(bridge->getProxyCreators().back(), nullptr);
}

// One creator serves a member function and makes a callable for each object. Two calls with 5
// bring first to 10 while second gets only its 2, so the callables do not share state.
TEST_F(BindingBridge, ProxyCreatorBindsMemberFunctionsToOneObject) {
    CNativeFunction *bridge = CNativeFunction::getInstance();
    CNativeProxyCreator *adder = bridge->newProxyCreator<CCounter>(&CCounter::add);
    CNativeProxyCreator *getter = bridge->newProxyCreator<CCounter>(&CCounter::get);
    CCounter first, second;
    CNativeCallable *addFirst = adder->create(&first);
    CNativeCallable *addSecond = adder->create(&second);
    CNativeCallable *getFirst = getter->create(&first);
    intptr_t five = word(5), two = word(2);
    addFirst->call(&five);
    addFirst->call(&five);
    addSecond->call(&two);
    EXPECT_EQ(getFirst->call(nullptr), 10);
    EXPECT_EQ(second.count, 2);
    // Each callable goes back to the creator that made it, and destroy also accepts null.
    adder->destroy(addFirst);
    adder->destroy(addSecond);
    getter->destroy(getFirst);
    adder->destroy(nullptr);
}

}  // namespace
