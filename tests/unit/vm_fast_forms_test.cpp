// The virtual machine with and without its fast forms: number programs that
// the joined records, number statements and loop steps take when the fast
// forms are on, and that the general operators alone run when they are off,
// give the same value or the same error both ways.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "CVorla.h"
#include "core/CState.h"
#include "core/vm/CVirtualMachine.h"

namespace {

class EngineTeardown : public ::testing::Environment {
public:
    void TearDown() override { CVorla::destroy(); }
};
::testing::Environment *const engineTeardown = ::testing::AddGlobalTestEnvironment(new EngineTeardown);

// What a program left: "int 5", "float 1.5", "bool true", or the error text.
// `prepare` registers what the host gives the script, in the fresh state.
std::string outcome(const char *script, bool fastForms, void (*prepare)(CVorla *) = nullptr) {
    CVorla *vorla = CVorla::getInstance();
    if (!CState::setState(0)) return "setState(0) failed";
    if (prepare != nullptr) prepare(vorla);
    vorla->getVirtualMachine()->setFastForms(fastForms);
    const bool ok = vorla->eval(script, true, nullptr);
    vorla->getVirtualMachine()->setFastForms(true);
    if (!ok) return CVorla::getErrorMsg();
    const tStackElement *last = vorla->getVirtualMachine()->getLastStackValue();
    if (last == nullptr) return "no value";
    char text[64];
    switch (stackElementType(*last)) {
        case STK_TYPE_INTEGER: snprintf(text, sizeof text, "int %d", stackElementInt(*last)); break;
        case STK_TYPE_FLOAT:
            snprintf(text, sizeof text, "float %.9g", static_cast<double>(stackElementFloat(*last)));
            break;
        case STK_TYPE_BOOL: snprintf(text, sizeof text, "bool %s", stackElementBool(*last) ? "true" : "false"); break;
        default: snprintf(text, sizeof text, "type %s", stackElementTypeName(*last)); break;
    }
    return text;
}

struct tCase {
    const char *script;
    const char *expected;  // the outcome, or a part of the error text
};

void expectSameBothWays(const tCase &c, void (*prepare)(CVorla *) = nullptr) {
    const std::string fast = outcome(c.script, true, prepare);
    const std::string plain = outcome(c.script, false, prepare);
    EXPECT_EQ(fast, plain) << c.script;
    EXPECT_NE(fast.find(c.expected), std::string::npos) << c.script << " gave " << fast;
}

TEST(VmFastForms, NumberOperatorsAgree) {
    const tCase cases[] = {
        // int and int: wrapping, truncating, shifting.
        {"var a = 2147483647; var b = 1; var r = a + b; r;", "int -2147483648"},
        {"var a = 65536; var r = a * a + 3; r;", "int 3"},
        {"var a = -7; var b = 2; var r = a / b + a % b * 10; r;", "int -13"},
        {"var a = -7; a - 3;", "int -10"},
        {"var a = 1; var b = 33; (a << b) + (-8 >> 1);", "int -2"},
        {"var a = 6; var b = 3; (a & b) * 100 + (a | b) * 10 + (a ^ b);", "int 275"},
        {"var m = -2147483647 - 1; var d = -1; var r = m / d; r;", "int -2147483648"},
        {"var m = -2147483647 - 1; var d = -1; var r = m % d; r;", "int 0"},
        {"var m = -2147483647 - 1; m / -1;", "int -2147483648"},
        // int and float, float and float.
        {"var a = 3; var b = 0.5; var r = a * b + a / b; r;", "float 7.5"},
        {"var a = 0.25; var b = 0.5; var r = a + b * a - b; r;", "float -0.125"},
        {"var a = 7.5; var r = a % 2; r;", "float 1.5"},
        {"var a = 1.5; var r = -a + 1; r;", "float -0.5"},
        {"var a = 1; var z = 0.0; var r = a / z; r;", "float inf"},
        // Comparisons, also as conditions of jumps and loops.
        {"var a = 2; var b = 3.5; a < b;", "bool true"},
        {"var a = 4; var b = 4; (a <= b) == (a >= b);", "bool true"},
        {"var z = 0.0; var n = z / z; n == n;", "bool false"},
        {"var a = 5; var n = 0; if (a != 5) { n = 1; } else if (a > 4) { n = 2; } n;", "int 2"},
        {"var t = 0; for (var i = 0; i < 10; i++) { t = t + i * 2; } t;", "int 90"},
        {"var t = 0.0; for (var i = 10; i > 0; i--) { t = t * 0.5 + i; } t;", "float 3.9765625"},
        {"var n = 0; var x = 0.5; while (x < 100) { x = x * 2; n++; } n;", "int 8"},
        // Errors.
        {"var a = 1; var z = 0; var r = a / z;", ":1] Division by zero"},
        {"var a = 1; var z = 0; var r = a % z;", ":1] Division by zero"},
        {"var a = 1; var s = true; var r = a * s + 1;", ":1] cannot perform operator \"int\" *  \"bool\"."},
    };
    for (const tCase &c : cases) expectSameBothWays(c);
}

// Host variables as the target's index, the source and the source's index
// of a vector element store: read through host memory, as the plain
// records read them, with the same outcome both ways.
int hostAt;
float hostValue = 1.5f;

TEST(VmFastForms, ElementStoresOfHostVariablesAgree) {
    auto registerHost = [](CVorla *vorla) {
        hostAt = 2;
        vorla->registerVariable("hostAt", &hostAt);
        vorla->registerVariable("hostValue", &hostValue);
    };
    const tCase cases[] = {
        {"var v = [0, 0, 0]; v[hostAt] = 4; v[hostAt];", "int 4"},
        {"var v = [0, 0, 0]; var i = 1; v[i] = hostValue; v[i] * 2;", "float 3"},
        {"var v = [0, 0, 0]; var w = [5, 6, 7]; v[0] = w[hostAt]; v[0];", "int 7"},
        {"var v = [0, 0, 0]; hostAt = 5; v[hostAt] = 1;", "Index vector out of bounds (5)!"},
    };
    for (const tCase &c : cases) expectSameBothWays(c, registerHost);
}

}  // namespace
