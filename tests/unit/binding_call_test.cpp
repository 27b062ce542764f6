// Scripts calling into a host: argument conversion for each parameter class,
// results of each return class, a host class with members and operators, a
// derived native class, a script class deriving from a native one, a class
// scripts may not create, and native global variables.
#include <string>
#include <typeinfo>

#include "binding_host.h"

namespace {

// Instances are counted in alive by the only usable constructor and by the destructor. Copying is
// deleted, which also rules out moves, so no object can appear uncounted, and a count of 0 after
// the library is destroyed means every Point was freed.
struct CPoint {
    static int alive;
    int x = 0;
    int y = 0;
    float weight = 1.5f;
    bool visible = true;
    std::string label = "p";

    CPoint() { alive++; }
    CPoint(const CPoint &) = delete;
    ~CPoint() { alive--; }
    int sum() { return x + y; }
    void move(int dx, int dy) {
        x += dx;
        y += dy;
    }
    // Runs when a script assigns a plain number to a Point variable: after `a = 5` the variable
    // still holds a Point, with both coordinates 5.
    void _set(int value) { x = y = value; }
    // Handles `a + b` in scripts. The result is a fresh heap object that nothing in this function
    // frees, so whoever receives it must delete it; the alive count checks that. Only x and y are
    // summed, the other members keep their defaults.
    static CPoint *add(CPoint *a, CPoint *b) {
        CPoint *result = new CPoint();
        result->x = a->x + b->x;
        result->y = a->y + b->y;
        return result;
    }
    static bool equ(CPoint *a, CPoint *b) { return a->x == b->x && a->y == b->y; }
    // Two static functions of one name and count, told apart by type.
    static int scale(int v) { return v * 10; }
    static int scale(const char *text) { return static_cast<int>(std::string(text).size()); }
};
int CPoint::alive = 0;

struct CPoint3 : CPoint {
    int z = 0;
    int sum3() { return sum() + z; }
};

// Two base relations up from Point, and a cast that moves the pointer.
struct CTagged {
    // CTagged is the first base of CPoint4 and has a virtual destructor, so the CPoint3 part lies
    // further into the object. A CPoint4 pointer used as a CPoint pointer without the cast would
    // read these bytes as x and y.
    int tag = 7;
    virtual ~CTagged() = default;
};
struct CPoint4 : CTagged, CPoint3 {};

struct CScreen {
    int width = 320;
    int getWidth() { return width; }
};
// One static object serves both as the result of screen() and as the script variable display. It
// must not be deleted by the library, which is why its wrapper may not own it.
CScreen theScreen;
CScreen *screen() { return &theScreen; }
CPoint *nullPoint() { return nullptr; }
// Reads through p with no null check, so a call with undefined has to be stopped during argument
// conversion; the test for that case depends on it.
int pointSum(CPoint *p) { return p->sum(); }
int pointX(CPoint *p) { return p->x; }

int takeInt(int v) { return v; }
unsigned takeUnsigned(unsigned v) { return v; }
intptr_t takeIntptr(intptr_t v) { return v; }
int readInt(int *p) { return *p; }
float readFloat(float *p) { return *p; }
bool readBool(bool *p) { return *p; }
const char *echo(const char *text) { return text; }
int textLength(std::string *text) { return static_cast<int>(text->size()); }
// Hands back the type code of the raw cell as the binding received it, which lets a script see how
// its argument is stored: 4 for an int, 8 for a float, 2 for null.
int cellType(tStackElement *cell) { return stackElementType(*cell); }

int someInt = 11;
float someFloat = 1.25f;
bool someBool = true;
std::string someString = "str";
int *intPointer() { return &someInt; }
int *nullIntPointer() { return nullptr; }
float *floatPointer() { return &someFloat; }
bool *boolPointer() { return &someBool; }
std::string *stringPointer() { return &someString; }
std::string *nullStringPointer() { return nullptr; }
const char *constText() { return "text"; }
float aFloat() { return 0.1f; }
bool aFalse() { return false; }
unsigned anUnsigned() { return 4000000000u; }

int score = 5;
bool flag = false;
float speed = 1.0f;
std::string title = "old";
char motto[] = "hold fast";

struct tScriptCase {
    const char *script;
    const char *output;
};

class BindingCall : public BindingHost {
protected:
    // Each script on a fresh library with the host registered again.
    void runEach(const std::vector<tScriptCase> &cases) {
        // SetUp has already prepared a library before the first case, so the reset comes after
        // each run. The last reset leaves one live library for the test framework's own TearDown.
        for (const tScriptCase &c : cases) {
            EXPECT_EQ(run(c.script), c.output) << c.script;
            TearDown();
            SetUp();
        }
    }

    // Order matters: the base class obtains the library first, then types are registered before
    // the functions that take or return them, since a function with an unregistered class argument
    // is refused. Each ASSERT_TRUE leaves SetUp at the first refusal.
    void SetUp() override {
        BindingHost::SetUp();
        CPoint::alive = 0;
        score = 5;
        flag = false;
        speed = 1.0f;
        title = "old";
        ASSERT_TRUE(registerNativeClass<CPoint>("Point"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint::x, "x"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint::y, "y"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint::weight, "weight"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint::visible, "visible"));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint::label, "label"));
        ASSERT_TRUE(registerNativeMemberFunction(&CPoint::sum, "sum"));
        ASSERT_TRUE(registerNativeMemberFunction(&CPoint::move, "move"));
        // _set, _add and _equ are the names the binding ties to assignment, + and ==. The first
        // must be a member function, while the other two are registered as static functions taking
        // both operands.
        ASSERT_TRUE(registerNativeMemberFunction(&CPoint::_set, "_set"));
        ASSERT_TRUE(registerNativeStaticMemberFunction<CPoint>(CPoint::add, "_add"));
        ASSERT_TRUE(registerNativeStaticMemberFunction<CPoint>(CPoint::equ, "_equ"));
        // scale is overloaded, so its bare name gives the template no single type to deduce from.
        // Each cast selects one overload, and both then share the script name scale.
        ASSERT_TRUE(registerNativeStaticMemberFunction<CPoint>(static_cast<int (*)(int)>(CPoint::scale), "scale"));
        ASSERT_TRUE(
            registerNativeStaticMemberFunction<CPoint>(static_cast<int (*)(const char *)>(CPoint::scale), "scale"));
        ASSERT_TRUE(registerNativeClass<CPoint3>("Point3"));
        ASSERT_TRUE((registerNativeBaseClass<CPoint3, CPoint>()));
        ASSERT_TRUE(registerNativeMemberVariable(&CPoint3::z, "z"));
        ASSERT_TRUE(registerNativeMemberFunction(&CPoint3::sum3, "sum3"));
        ASSERT_TRUE(registerNativeClass<CPoint4>("Point4"));
        ASSERT_TRUE((registerNativeBaseClass<CPoint4, CPoint3>()));
        // &CPoint4::move has the type of a CPoint member, because move is declared there. Naming
        // CPoint4 explicitly puts the function on Point4 instead of on the class that deduction
        // would pick.
        ASSERT_TRUE(registerNativeMemberFunction<CPoint4>(&CPoint4::move, "move"));
        ASSERT_TRUE(register_C_SingletonClassInt<CScreen>("Screen"));
        ASSERT_TRUE(registerNativeMemberFunction(&CScreen::getWidth, "getWidth"));

        ASSERT_TRUE(registerNativeFunction(screen, "screen"));
        ASSERT_TRUE(registerNativeFunction(nullPoint, "nullPoint"));
        ASSERT_TRUE(registerNativeFunction(pointSum, "pointSum"));
        ASSERT_TRUE(registerNativeFunction(pointX, "pointX"));
        ASSERT_TRUE(registerNativeFunction(takeInt, "takeInt"));
        ASSERT_TRUE(registerNativeFunction(takeUnsigned, "takeUnsigned"));
        ASSERT_TRUE(registerNativeFunction(takeIntptr, "takeIntptr"));
        ASSERT_TRUE(registerNativeFunction(readInt, "readInt"));
        ASSERT_TRUE(registerNativeFunction(readFloat, "readFloat"));
        ASSERT_TRUE(registerNativeFunction(readBool, "readBool"));
        ASSERT_TRUE(registerNativeFunction(echo, "echo"));
        ASSERT_TRUE(registerNativeFunction(textLength, "textLength"));
        ASSERT_TRUE(registerNativeFunction(cellType, "cellType"));
        ASSERT_TRUE(registerNativeFunction(intPointer, "intPointer"));
        ASSERT_TRUE(registerNativeFunction(nullIntPointer, "nullIntPointer"));
        ASSERT_TRUE(registerNativeFunction(floatPointer, "floatPointer"));
        ASSERT_TRUE(registerNativeFunction(boolPointer, "boolPointer"));
        ASSERT_TRUE(registerNativeFunction(stringPointer, "stringPointer"));
        ASSERT_TRUE(registerNativeFunction(nullStringPointer, "nullStringPointer"));
        ASSERT_TRUE(registerNativeFunction(constText, "constText"));
        ASSERT_TRUE(registerNativeFunction(aFloat, "aFloat"));
        ASSERT_TRUE(registerNativeFunction(aFalse, "aFalse"));
        ASSERT_TRUE(registerNativeFunction(anUnsigned, "anUnsigned"));

        // The address arrives without a type, so the typeid text alone says how the memory is to
        // be read. It has to name a pointer to the variable's real type.
        ASSERT_TRUE(register_C_VariableInt("score", &score, typeid(int *).name()));
        ASSERT_TRUE(register_C_VariableInt("flag", &flag, typeid(bool *).name()));
        ASSERT_TRUE(register_C_VariableInt("speed", &speed, typeid(float *).name()));
        ASSERT_TRUE(register_C_VariableInt("title", &title, typeid(std::string *).name()));
        ASSERT_TRUE(register_C_VariableInt("display", &theScreen, typeid(CScreen *).name()));
        ASSERT_TRUE(register_C_VariableInt("motto", motto, typeid(const char *).name()));
    }
};


TEST_F(BindingCall, ArgumentsArriveConvertedByParameterClass) {
    // In the last two cases pointSum sees only the CPoint part: the Point3 with z = 2 gives 0 from
    // x + y but 2 from sum3(), and the Point4 moved by (2, 3) gives 5, which needs the pointer
    // adjusted past CTagged.
    const std::vector<tScriptCase> cases = {
        {"print(\"\" + takeInt(7));", "7\n"},
        // The call resolves with an int; later calls of it may pass floats.
        {"function f(x) { return takeInt(x); } f(1); print(\"\" + f(2.9) + \" \" + f(-2.9));", "2 -2\n"},
        {"print(\"\" + takeUnsigned(5) + \" \" + takeIntptr(-3));", "5 -3\n"},
        {"print(\"\" + readInt(4) + \" \" + readFloat(2.5) + \" \" + readBool(true));", "4 2.500000 true\n"},
        {"print(echo(\"constant\"));", "constant\n"},
        {"var s = \"held\"; print(echo(s)); print(s);", "held\nheld\n"},
        {"print(\"\" + textLength(\"abc\"));", "3\n"},
        {"var t = \"abcd\"; print(\"\" + textLength(t));", "4\n"},
        {"print(\"\" + cellType(1) + \" \" + cellType(1.5) + \" \" + cellType(null));", "4 8 2\n"},
        // A Point3 is accepted where a Point * is expected.
        {"var q = new Point3(); q.z = 2; print(\"\" + pointSum(q) + \" \" + q.sum3());", "0 2\n"},
        {"var r = new Point4(); r.move(2, 3); print(\"\" + pointSum(r));", "5\n"},
    };
    runEach(cases);
}

TEST_F(BindingCall, ArgumentsThatCannotConvertFailTheCall) {
    // f(1) succeeds and settles the call inside f on takeInt with an int. f(true) then reaches the
    // same call with a bool, which is refused although a float there would be truncated.
    std::string error = runFailing("function f(x) { return takeInt(x); } f(1); f(true);");
    EXPECT_TRUE(contains(error, "Function takeInt, param 0: cannot convert bool into int. The function C takeInt "
                                "that was found for first time it has different argument types now."))
        << error;

    // Calls resolved for one kind of argument, then given another.
    const std::pair<const char *, const char *> cases[] = {
        {"function f(x) { return textLength(x); } f(\"abc\"); f(\"a\" + \"b\");",
         "Function textLength, param 0: (string *)Expected varRef not NULL."},
        {"class Plain { }; function f(x) { return pointSum(x); } f(new Point()); f(new Plain());",
         "Function pointSum, param 0:  Error calling function, no C-object parameter! Unexpected script variable "
         "(Plain)!."},
        {"function f(x) { return pointSum(x); } f(new Point()); f(undefined);",
         "Function pointSum, param 0: cannot convert undefined into "},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        error = runFailing(c.first);
        EXPECT_TRUE(contains(error, c.second)) << c.first << "\n" << error;
    }
}

// A static function is picked by name and count when compiled; each call's
// arguments then pick among the functions of that name, or fail to match.
TEST_F(BindingCall, StaticFunctionsMatchTheirArgumentsAtEachCall) {
    // A single call site inside f goes from int to text and back: 2 * 10 gives 20, the three
    // letters of "abc" give 3, and 3 * 10 gives 30.
    EXPECT_EQ(run("function f(x) { return Point.scale(x); } print(f(2), f(\"abc\"), f(3));"), "20 3 30\n");
    // Matching here is stricter than for takeInt: 1.5 is not truncated to fit scale(int) but
    // refused. The other cases fail on the number of arguments or, for JSON.decode, on their type.
    const std::pair<const char *, const char *> cases[] = {
        {"Point.scale(1.5);", "Cannot match function \"Point::scale(float)\" ."},
        {"Point.scale(1, 2);", "Cannot match function \"Point::scale(int,int)\" ."},
        {"JSON.decode(3);", "Cannot match function \"JSON::decode(int)\" .\n\n\t\tPossible candidates are:\n\n"
                            "\t\t-JSON::decode(char const*);"},
        {"Math.min(1);", "Cannot match function \"Math::min(int)\" ."},
    };
    for (const auto &c : cases) {
        TearDown();
        SetUp();
        std::string error = runFailing(c.first);
        EXPECT_TRUE(contains(error, c.second)) << c.first << "\n" << error;
    }
    TearDown();
    SetUp();
    std::string error = runFailing("Point.scale(true);");
    EXPECT_TRUE(contains(error, "-Point::scale(int);") && contains(error, "-Point::scale(char const*);")) << error;
}

TEST_F(BindingCall, ResultsComeBackByReturnClass) {
    // The unsigned 4000000000 does not fit a signed 32-bit integer and comes out less 2 to the
    // power 32: 4000000000 - 4294967296 = -294967296. Type code 2 stands for a null Point as well
    // as for the object from JSON.parse.
    const std::vector<tScriptCase> cases = {
        {"print(\"\" + intPointer() + \" \" + floatPointer() + \" \" + boolPointer());", "11 1.250000 true\n"},
        {"print(stringPointer()); print(constText());", "str\ntext\n"},
        {"print(\"\" + aFloat() + \" \" + aFalse());", "0.100000 false\n"},
        {"print(\"\" + anUnsigned());", "-294967296\n"},
        // Null pointers: undefined for value pointers, null for objects.
        {"print(\"\" + nullIntPointer() + \" \" + nullStringPointer());", "undefined undefined\n"},
        {"print(\"\" + cellType(nullPoint()) + \" \" + cellType(JSON.parse(\"{}\")));", "2 2\n"},
        // A native object handed over is wrapped, not owned.
        {"var s = screen(); print(\"\" + s.getWidth());", "320\n"},
    };
    runEach(cases);
}

TEST_F(BindingCall, HostClassMembersAndOperators) {
    // Coordinates 3 and 4 sum to 7, and move(1, 1) makes them 4 and 5. Then a.x = 1 and b.x = 2
    // give c.x = 3. The final `a = 5` goes through _set, so a.x and a.y can still be read.
    EXPECT_EQ(run("var p = new Point(); p.x = 3; p.y = 4; print(\"\" + p.sum());"
                  "p.move(1, 1); print(\"\" + p.x + \",\" + p.y + \" \" + pointX(p));"
                  "p.weight = 2.5; p.visible = false; p.label = \"abc\";"
                  "print(\"\" + p.weight + \" \" + p.visible + \" \" + p.label);"
                  "var a = new Point(); a.x = 1; var b = new Point(); b.x = 2;"
                  "var c = a + b; print(\"\" + c.x + \" \" + (a == b) + \" \" + (a == a));"
                  "a = 5; print(\"\" + a.x + \",\" + a.y);"),
              "7\n4,5 4\n2.500000 false abc\n3 false true\n5,5\n");
    // Script variables may still hold their Points when run returns, so the count is checked only
    // after the library is destroyed. The object made by add is included in it. vorla is fetched
    // again because the old pointer no longer refers to a live library.
    CVorla::destroy();
    vorla = CVorla::getInstance();
    EXPECT_EQ(CPoint::alive, 0);
}

TEST_F(BindingCall, ScriptClassDerivesFromNativeClass) {
    EXPECT_EQ(run("class Big : Point { function total() { return this.sum() + 100; } };"
                  "var b = new Big(); b.x = 1; b.y = 2;"
                  "print(\"\" + b.total() + \" \" + b.sum() + \" \" + pointSum(b));"),
              "103 3 3\n");
    CVorla::destroy();
    vorla = CVorla::getInstance();
    EXPECT_EQ(CPoint::alive, 0);
}

TEST_F(BindingCall, ClassWithoutConstructorCannotBeCreated) {
    std::string error = runFailing("var s = new Screen();");
    EXPECT_TRUE(contains(error, "Screen")) << error;
}

TEST_F(BindingCall, NativeGlobalVariablesAreHostMemory) {
    // score is changed in C++ after SetUp registered it. The script printing 7 rather than 5 shows
    // that the registration keeps the address and not the value.
    score = 7;
    EXPECT_EQ(run("print(\"\" + score + \" \" + flag + \" \" + speed + \" \" + title);"
                  "score = score + 10; flag = true; speed = 2.5; title = \"new\";"
                  "print(\"\" + display.getWidth()); print(motto);"),
              "7 false 1.000000 old\n320\nhold fast\n");
    EXPECT_EQ(score, 17);
    EXPECT_TRUE(flag);
    EXPECT_EQ(speed, 2.5f);
    EXPECT_EQ(title, "new");
}

// Truncation happens at each store, not at the end: p.x becomes 2, then 2 + 1.5 = 3.5 is stored as
// 3, and p.y becomes -2, then -2 * 1.5 = -3. In setBoth, -0.5 and 0.5 both end as 0.
TEST_F(BindingCall, HostNumbersConvertOnAssignment) {
    // A number converts as C++ assignment does (a float truncates toward
    // zero into an int) and the host storage keeps its type.
    EXPECT_EQ(run("var p = new Point(); p.x = 2.9; p.y = -2.9; p.weight = 3;"
                  "score = 7.5; speed = 2; p.x += 1.5; p.y = p.y * 1.5;"
                  "print(p.x, p.y, p.weight, score, speed, typeOf(p.x), typeOf(p.weight), pointX(p));"
                  "class Big : Point { function setBoth(v) { this.x = v; this.y = v + 1; } };"
                  "var b = new Big(); b.setBoth(-0.5); print(b.x, b.y);"),
              "3 -3 3.000000 7 2.000000 integer float 3\n0 0\n");
    EXPECT_EQ(score, 7);
    EXPECT_EQ(speed, 2.0f);
}

TEST_F(BindingCall, HostStorageRefusesOtherKinds) {
    struct tCase {
        const char *script;
        const char *message;
    };
    const tCase cases[] = {
        {"var p = new Point(); p.x = \"3\";", "Cannot assign string to int member \"x\""},
        {"var p = new Point(); p.weight = null;", "Cannot assign null to float member \"weight\""},
        {"var p = new Point(); p.visible = 1;", "Cannot assign integer to bool member \"visible\""},
        {"var p = new Point(); p.label = 3;", "Cannot assign integer to std::string member \"label\""},
        {"var p = new Point(); var q = p; q.x = [1];", "Cannot assign vector to int member \"x\""},
        {"score = {a: 1};", "Cannot assign struct to int variable \"score\""},
        {"speed = true;", "Cannot assign bool to float variable \"speed\""},
        {"title = 1.5;", "Cannot assign float to std::string variable \"title\""},
        {"function f() { } score = f;", "Cannot assign function to int variable \"score\""},
    };
    for (const tCase &c : cases) {
        std::string error = runFailing(c.script);
        EXPECT_TRUE(contains(error, c.message)) << c.script << "\n" << error;
        TearDown();
        SetUp();
    }
    // The refusal can be caught in the script, e.line is 1 as the script is a single line, and
    // score still holds 5, so a refused assignment leaves host memory untouched.
    EXPECT_EQ(run("try { score = \"x\"; } catch (e) { print(e.line, score); }"), "1 5\n");
    EXPECT_EQ(score, 5);
}

TEST_F(BindingCall, HostVariablesInNumberStatementsAndLoops) {
    // Host variables read and written where whole number statements and
    // loop steps run in one go: each read sees host memory, each write
    // reaches it, and a host loop variable counts in host memory.
    score = 2;
    speed = 0.5f;
    // Over the four turns s grows 4, 11, 21, 34 as score goes 2, 3, 4, 5, ending at 6, and speed
    // goes 1, 3, 8, 19. The second loop restarts score at 0 and stops at 3 after three turns.
    EXPECT_EQ(run("var s = 0;"
                  "for (var i = 0; i < 4; i++) { s = s + score * 2 + i; score = score + 1 * 1; speed = speed * 2 + i; }"
                  "var turns = 0;"
                  "for (score = 0; score < 3; score++) { turns = turns + 1 * 1; }"
                  "print(\"\" + s + \" \" + turns + \" \" + score + \" \" + speed);"),
              "34 3 3 19.000000\n");
    EXPECT_EQ(score, 3);
    EXPECT_EQ(speed, 19.0f);
}

TEST_F(BindingCall, HostVariableAssignedByANumberStatement) {
    // A host variable that a number statement assigns without reading it:
    // each turn's value reaches host memory, converted as any assignment is.
    score = 0;
    speed = 0.0f;
    EXPECT_EQ(run("var seen = \"\";"
                  "for (var i = 0; i < 3; i++) { score = i * 2 + 1; speed = i * 0.5 + 1; seen = seen + score + \";\"; }"
                  "print(seen + speed);"),
              "1;3;5;2.000000\n");
    EXPECT_EQ(score, 5);
    EXPECT_EQ(speed, 2.0f);
}

TEST_F(BindingCall, HostVariablesInConditionsAndReturns) {
    // A host variable compared with a constant, returned by name and passed
    // by name: each reads host memory at that moment, not a copy.
    score = 1;
    EXPECT_EQ(run("function below() { if (score < 3) { return \"below\"; } return \"not below\"; }"
                  "function current() { return score; }"
                  "function passed(n) { return n; }"
                  "var seen = below() + \" \" + current() + \" \" + passed(score);"
                  "score = 5;"
                  "print(seen + \" \" + below() + \" \" + current() + \" \" + passed(score));"),
              "below 1 1 not below 5 5\n");
    EXPECT_EQ(score, 5);
}

TEST_F(BindingCall, BuiltinFunctions) {
    // s.size() is 2 for a struct with a, b and a function f: the function member is not counted.
    // %s and %n must print as they stand, so the text may not be used as a format string.
    EXPECT_EQ(run("var v = [1, 2]; v.add(3); print(\"\" + v.size()); print(\"\" + v.pop() + \" \" + v.size());"
                  "var s = {a: 1, b: 2, f: function() { }}; print(\"\" + s.size());"
                  "print(\"100%s%n\");"),
              "3\n3 2\n2\n100%s%n\n");
    std::string error = runFailing("error(\"bad %s%n\");");
    EXPECT_TRUE(contains(error, "bad %s%n")) << error;
}

}  // namespace

// The text of host values: a host object is <ClassName> (its `_add` takes
// no text, so it does not run), a host text inside a container is quoted
// with JSON's escapes, and the facade gives the text of a run's value.
TEST_F(BindingCall, HostValuesHaveTheirText) {
    title = "say \"hi\"\\\n\x01";
    EXPECT_EQ(run("class Big : Point { };"
                  "print(\"\" + new Point() + \" \" + screen() + \" \" + new Big());"
                  "print(\"\" + [title, display]);"
                  "print(toString(score) + toString([score]));"),
              "<Point> <Screen> <Big>\n[\"say \\\"hi\\\"\\\\\\n\\u0001\", <Screen>]\n5[5]\n");
    // A fresh library: each evaluation runs everything parsed before it.
    TearDown();
    SetUp();
    EXPECT_EQ(vorla->evalText("[1, {a: \"b\"}];"), "[1, {a: \"b\"}]");
    EXPECT_EQ(vorla->evalText("class T { function toString() { return \"a T\"; } }; new T();"), "a T");
    // toString fails on the division even though the object is nested in an array, and then no
    // text comes back at all; the cause is left in the error message.
    EXPECT_EQ(vorla->evalText("class U { function toString() { return 1 / 0; } }; [new U()];"), std::nullopt);
    EXPECT_TRUE(contains(vorla->errorMessage(), "Division by zero")) << vorla->errorMessage();
}
