// Host variables passed straight to calls: a call's arguments that are
// plain variables are taken as values where the call is made, and a host
// variable is read through its host storage there, each time, whatever the
// host wrote between two runs of the same code.
#include <gtest/gtest.h>

#include "CVorla.h"

namespace {

int plusOne(int n) { return n + 1; }

TEST(HostVariableArguments, EachCallReadsTheHostVariableAsItIsThen) {
    CVorla *vorla = CVorla::newInstance();
    ASSERT_NE(vorla, nullptr);
    int lives = 3;
    float speed = 0;
    ASSERT_TRUE(vorla->registerVariable("lives", &lives));
    ASSERT_TRUE(vorla->registerVariable("speed", &speed));
    ASSERT_TRUE(vorla->registerFunction(plusOne, "plusOne"));
    ASSERT_TRUE(vorla->eval("function pair(a, b) { return a * 10 + b; }\n"
                            "function both() { return pair(lives, lives); }\n"
                            "function scaled(k) { return pair(k, speed); }\n"));
    for (int round = 0; round < 3; round++) {
        lives = round;
        speed = 0.5f * static_cast<float>(round);
        EXPECT_EQ(vorla->evalInt("both();"), round * 11) << round;
        EXPECT_EQ(vorla->evalInt("pair(lives, 1);"), round * 10 + 1) << round;
        EXPECT_EQ(vorla->evalInt("plusOne(lives);"), round + 1) << round;
        EXPECT_EQ(vorla->evalFloat("scaled(1);"), 10.0f + speed) << round;
    }
    CVorla::deleteInstance(vorla);
}

}  // namespace
