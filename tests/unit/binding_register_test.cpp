// Registration through the binding templates: what is accepted, where it
// lands, and every refusal with its log text.
#include <functional>
#include <sstream>
#include <typeinfo>

#include "binding_host.h"

namespace {

// The members come in pairs of an acceptable form and a refused one: add and addInt, equ and
// equInt, _set and setStatic, differing in return type or in being static. area and narrow do the
// same for variables.
struct CShape {
    int sides = 3;
    float area = 1.0f;
    short narrow = 0;
    int count() { return sides; }
    void _set(int n) { sides = n; }
    static CShape *add(CShape *a, CShape *) { return a; }
    static int addInt(CShape *, CShape *) { return 0; }
    static bool equ(CShape *a, CShape *b) { return a->sides == b->sides; }
    static int equInt(CShape *, CShape *) { return 0; }
    static void setStatic(int) {}
};
// Derived in C++, but the binding knows nothing of that until told: the refusal test uses it
// unregistered, and the acceptance test registers both the class and its base relation.
struct CSquare : CShape {};
struct CUnregistered {};
// Neither CLoose nor CBound is registered, yet the message expected for the pair names the base,
// so the base has to be checked first.
struct CLoose {};
struct CBound : CLoose {};

void takesFloat(float) {}
void takesBool(bool) {}
void takesFloatPointer(float *) {}
void takesShort(short) {}
short returnsShort() { return 0; }
// More parameters than a native function may have; int itself is an accepted type, so only the
// count can cause the refusal.
void seventeenInts(int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int, int) {}
int unregisteredArgument(CUnregistered *) { return 0; }
int plain() { return 1; }

// Turns a mangled type name into readable text, so the expected messages can be built from typeid
// instead of fixed spellings.
std::string name(const std::type_info &type) { return demangle(type.name()); }

using BindingRegister = BindingHost;

namespace {

// The error store entries of the messages of a log, one for each line.
std::string entriesOf(const std::string &log) {
    // A log of two lines a and b becomes "[host] a" and "[host] b", each ended by a newline. An
    // empty log gives an empty string.
    std::string entries;
    std::stringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) entries += "[host] " + line + "\n";
    return entries;
}

}  // namespace

TEST_F(BindingRegister, RefusalsAreLoggedAndStoredAndReturnFalse) {
    // Shape is the one class registered here. The cases share this library, and since each must be
    // refused, none should change what the next one finds.
    ASSERT_TRUE(registerNativeClass<CShape>("Shape"));
    // Gives the case with an unregistered type a real address, so that its refusal comes from the
    // type short and not from the null check.
    int variable = 0;
    struct tCase {
        const char *what;
        std::function<bool()> registration;
        std::string message;
    };
    const tCase cases[] = {
        {"same name", [] { return registerNativeClass<CSquare>("Shape"); }, "Shape already exist"},
        {"same type", [] { return register_C_SingletonClassInt<CShape>("Other"); },
         "this " + name(typeid(CShape)) + " is already registered"},
        {"float by value", [] { return registerNativeFunction(takesFloat, "f"); },
         "Argument (0) type \"" + name(typeid(float)) + "\" for function \"f\" is not supported as parameter, you "
         "should use pointer instead (i.e " + name(typeid(float)) + " *)"},
        {"bool by value", [] { return registerNativeFunction(takesBool, "b"); },
         "you should use pointer instead (i.e " + name(typeid(bool)) + " *)"},
        {"unregistered argument", [] { return registerNativeFunction(takesShort, "s"); },
         "Argument (0) type \"" + name(typeid(short)) + "\" for function \"s\" not registered"},
        {"unregistered class argument", [] { return registerNativeFunction(unregisteredArgument, "u"); },
         "Argument (0) type \"" + name(typeid(CUnregistered *)) + "\" for function \"u\" not registered"},
        {"unregistered result", [] { return registerNativeFunction(returnsShort, "r"); },
         "Return type \"" + name(typeid(short)) + "\" for function \"r\" not registered"},
        {"seventeen arguments", [] { return registerNativeFunction(seventeenInts, "seventeen"); }, "Max argyments reached!"},
        {"member class not registered", [] { return registerNativeMemberFunction<CSquare>(&CSquare::count, "count"); },
         "C class " + name(typeid(CSquare *)) + " is not registered"},
        {"static _set", [] { return registerNativeStaticMemberFunction<CShape>(CShape::setStatic, "_set"); },
         "error! cannot register metamethod set on static function. Must be member function!"},
        {"_add not returning C *", [] { return registerNativeStaticMemberFunction<CShape>(CShape::addInt, "_add"); },
         "error registering metamethod " + name(typeid(CShape)) + "::_add. Expected return " +
             name(typeid(CShape *)) + " but it was " + name(typeid(int))},
        {"_equ not returning bool", [] { return registerNativeStaticMemberFunction<CShape>(CShape::equInt, "_equ"); },
         "error registering metamethod " + name(typeid(CShape)) + "::_equ. Expected return bool but it was " +
             name(typeid(int))},
        {"member variable of unregistered type", [] { return registerNativeMemberVariable(&CShape::narrow, "narrow"); },
         "Shape::narrow has not valid type (" + name(typeid(short)) + ")"},
        {"base not registered", [] { return registerNativeBaseClass<CBound, CLoose>(); },
         "base class " + name(typeid(CLoose *)) + " not registered"},
        {"derived not registered", [] { return registerNativeBaseClass<CSquare, CShape>(); },
         "class " + name(typeid(CSquare *)) + " not registered"},
        {"null variable", [] { return register_C_VariableInt("nothing", nullptr, typeid(int *).name()); },
         "cannot register var \"nothing\" with NULL reference value"},
        {"variable of unregistered type",
         [&variable] { return register_C_VariableInt("v", &variable, typeid(short *).name()); },
         "v has not valid type (short*)"},
    };
    for (const tCase &c : cases) {
        // result starts as true, so the false that is expected must come from the registration.
        bool result = true;
        std::string log = logOf(c.registration, &result);
        EXPECT_FALSE(result) << c.what;
        EXPECT_TRUE(contains(log, c.message)) << c.what << "\n  expected: " << c.message << "\n  log: " << log;
        // The log needs only to contain the message, but the store must equal the log's lines
        // exactly. Over successive cases this holds only if no earlier case's entries remain in
        // the store.
        EXPECT_EQ(CVorla::getErrorMsg(), entriesOf(log)) << c.what;
    }
}

TEST_F(BindingRegister, AcceptedRegistrationsLandInTheRegistries) {
    ASSERT_TRUE(registerNativeClass<CShape>("Shape"));
    ASSERT_TRUE(registerNativeClass<CSquare>("Square"));
    // The derived class comes first and the base second, and both must be registered before the
    // relation is.
    ASSERT_TRUE((registerNativeBaseClass<CSquare, CShape>()));
    ASSERT_TRUE(registerNativeMemberFunction(&CShape::count, "count"));
    ASSERT_TRUE(registerNativeMemberFunction(&CShape::_set, "_set"));
    ASSERT_TRUE(registerNativeStaticMemberFunction<CShape>(CShape::add, "_add"));
    ASSERT_TRUE(registerNativeStaticMemberFunction<CShape>(CShape::equ, "_equ"));
    ASSERT_TRUE(registerNativeMemberVariable(&CShape::area, "area"));
    ASSERT_TRUE(registerNativeFunction(takesFloatPointer, "takesFloatPointer"));

    CScriptClass *shape = CScriptClass::getScriptClassByName("Shape");
    ASSERT_NE(shape, nullptr);
    EXPECT_EQ(shape->nativeTypeName, typeid(CShape *).name());
    EXPECT_EQ(shape->symbol.properties, SYMBOL_PROPERTY_NATIVE);
    EXPECT_NE(shape->nativeConstructor, nullptr);
    // count, _set, _add and _equ make four: operator functions are listed with the ordinary ones
    // and again in metamethodFunctions. takesFloatPointer is a global function and does not belong
    // to the class.
    ASSERT_EQ(shape->localFunctions.size(), 4u);
    ASSERT_EQ(shape->metamethodFunctions[METAMETHOD_SET].size(), 1u);
    ASSERT_EQ(shape->metamethodFunctions[METAMETHOD_ADD].size(), 1u);
    ASSERT_EQ(shape->metamethodFunctions[METAMETHOD_EQU].size(), 1u);
    CScriptFunctionObject *add =
        CScriptFunctionObject::getScriptFunctionObject(shape->metamethodFunctions[METAMETHOD_ADD][0]);
    EXPECT_EQ(add->symbol.name, "_add");
    // The static flag marks functions that receive both operands as arguments; count below, a
    // member function, carries the native flag alone.
    EXPECT_EQ(add->symbol.properties, SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_STATIC);
    EXPECT_EQ(add->idxReturnType, shape->idxClass);
    ASSERT_EQ(add->args.size(), 2u);
    EXPECT_EQ(add->args[1].idxType, shape->idxClass);
    // Index 0 is count because it was the first function registered on Shape, so changing the
    // order of registration above breaks this lookup.
    CScriptFunctionObject *count = CScriptFunctionObject::getScriptFunctionObject(shape->localFunctions[0]);
    EXPECT_EQ(count->symbol.properties, SYMBOL_PROPERTY_NATIVE);
    EXPECT_EQ(count->idxReturnType, IDX_CLASS_INT);

    ASSERT_EQ(shape->localVariables.size(), 1u);
    // For a member variable, nativePointer holds the byte offset inside the object, not an
    // address.
    EXPECT_EQ(shape->localVariables[0].nativePointer, static_cast<intptr_t>(offsetof(CShape, area)));
    // The stored type is that of a pointer to the member, here float *.
    EXPECT_EQ(shape->localVariables[0].nativeTypeName, typeid(float *).name());

    CScriptClass *square = CScriptClass::getScriptClassByName("Square");
    EXPECT_TRUE(CScriptClass::isIdxClassInstanceOf(square->idxClass, shape->idxClass));
    bool result = true;
    // Repeating a relation is refused, though it agrees with the one already recorded.
    std::string log = logOf([] { return registerNativeBaseClass<CSquare, CShape>(); }, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(contains(log, "C++ class \"" + name(typeid(CSquare)) + "\" is already registered as base of \"" +
                                  name(typeid(CShape)) + "\" "))
        << log;

    // The scripts see them: a native class is one a script can inherit from.
    EXPECT_EQ(run("var s = new Shape(); print(\"\" + s.count() + \" \" + s.area);"), "3 1.000000\n");
}

TEST_F(BindingRegister, StaticValuesAreReadOnlyConstantsOfTheClass) {
    ASSERT_TRUE(vorla->registerClass<CShape>("Shape"));
    ASSERT_TRUE(vorla->registerStaticValue<CShape>("SIDES", 4));
    ASSERT_TRUE(vorla->registerStaticValue<CShape>("RATIO", 0.5));
    ASSERT_TRUE(vorla->registerStaticValue<CShape>("FILLED", true));
    ASSERT_TRUE(vorla->registerStaticValue<CShape>("NAME", "polygon"));
    ASSERT_TRUE(vorla->registerStaticValue<CShape>("KIND", std::string("flat")));
    // The refused second value must not replace the first: SIDES + 1 prints 5 below, which is 4 +
    // 1.
    EXPECT_FALSE(vorla->registerStaticValue<CShape>("SIDES", 5));
    EXPECT_TRUE(contains(vorla->errorMessage(), "static value \"Shape::SIDES\" already exists")) << vorla->errorMessage();
    // CUnregistered has no class on the script side to hold the constant.
    EXPECT_FALSE(vorla->registerStaticValue<CUnregistered>("X", 1));

    EXPECT_EQ(run("print(Shape.SIDES + 1, Shape.RATIO, Shape.FILLED, Shape.NAME.size(), Shape.KIND);"),
              "5 0.500000 true 7 flat\n");
    EXPECT_TRUE(contains(runFailing("Shape.SIDES = 3;"), "\"SIDES\" is a read-only value"));
    // A compound assignment is a separate script form, so it is tried too: the refusal has to
    // cover writes that first read the value.
    EXPECT_TRUE(contains(runFailing("Shape.SIDES += 3;"), "\"SIDES\" is a read-only value"));
}

TEST_F(BindingRegister, NothingRegistersAfterScriptDefinitions) {
    // One script defines both a class and a function, since functions and classes are refused
    // separately and each has its own message.
    run("class A { }; function f() { } print(\"compiled\");");
    bool result = true;
    std::string log = logOf([] { return registerNativeFunction(plain, "plain"); }, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(contains(log, "function \"plain\" should register after C functions. Register after script functions "
                              "is not allowed"))
        << log;
    // logOf overwrites result with the new outcome, so the earlier false does not hide an accepted
    // registration.
    log = logOf([] { return registerNativeClass<CShape>("Shape"); }, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(contains(log, "C class \"Shape\" should register after C classes. Register C classes after script "
                              "classes are not allowed"))
        << log;

    // A new start of the library accepts them again.
    CVorla::destroy();
    // CVorla::destroy has ended the old library, so the fixture's pointer must be fetched again
    // before run uses it.
    vorla = CVorla::getInstance();
    EXPECT_TRUE(registerNativeFunction(plain, "plain"));
    EXPECT_EQ(run("print(\"\" + plain());"), "1\n");
}

TEST_F(BindingRegister, GlobalVariableNameTakenTwiceIsRefused) {
    int a = 1, b = 2;
    ASSERT_TRUE(register_C_VariableInt("counter", &a, typeid(int *).name()));
    bool result = true;
    // A different address under the same name is refused, so the name alone decides.
    std::string log = logOf([&b] { return register_C_VariableInt("counter", &b, typeid(int *).name()); }, &result);
    EXPECT_FALSE(result);
    EXPECT_TRUE(contains(log, "\"counter\" already registered")) << log;
}

TEST_F(BindingRegister, StartupRegistersTheBuiltins) {
    // Each IDX_CLASS constant must lead to the record with the paired name; code that uses these
    // constants as indexes breaks if the two drift apart.
    const std::vector<std::pair<int, std::string>> classes = {
        {IDX_CLASS_STACK_ELEMENT, "tStackElement"},      {IDX_CLASS_SCRIPT_VAR, "CScriptVariable"},
        {IDX_CLASS_STRING, "CStringScriptVariable"},     {IDX_CLASS_VECTOR, "CVectorScriptVariable"},
        {IDX_CLASS_FUNCTOR, "CFunctorScriptVariable"},   {IDX_CLASS_STRUCT, "CStructScriptVariable"},
        {IDX_CLASS_JSON, "JSON"}};
    for (const auto &entry : classes) {
        CScriptClass *record = CScriptClass::getScriptClass(entry.first);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->symbol.name, entry.second);
        EXPECT_NE(record->nativeConstructor, nullptr) << entry.second;
        // JSON, like Math, gives way to a script's own class of its name.
        const uint16_t properties =
            entry.first == IDX_CLASS_JSON ? SYMBOL_PROPERTY_NATIVE | SYMBOL_PROPERTY_BUILTIN : SYMBOL_PROPERTY_NATIVE;
        EXPECT_EQ(record->symbol.properties, properties);
    }
    CScriptClass *json = CScriptClass::getScriptClass(IDX_CLASS_JSON);
    // parse, decode, encode(value), encode(value, indent).
    ASSERT_EQ(json->localFunctions.size(), 4u);
    CScriptFunctionObject *parse = CScriptFunctionObject::getScriptFunctionObject(json->localFunctions[0]);
    EXPECT_EQ(parse->symbol.name, "parse");
    EXPECT_EQ(parse->args.size(), 1u);
    EXPECT_EQ(parse->idxReturnType, IDX_CLASS_STRUCT);

    std::vector<std::string> globals;
    // Function 0 is the main function, and its local functions are the global ones a script sees.
    // The names are gathered in list order.
    CScriptFunctionObject *mainFunction = CScriptFunctionObject::getScriptFunctionObject(0);
    for (int idx : mainFunction->localFunctions)
        globals.push_back(CScriptFunctionObject::getScriptFunctionObject(idx)->symbol.name);
    // print: one overload for each argument count a host call takes.
    std::vector<std::string> expected(MAX_NATIVE_ARGS + 1, "print");
    // toString is listed twice because each overload is a separate entry. The comparison covers
    // order and repeats, so adding, removing or moving a builtin function means updating this
    // list.
    for (const char *name : {"toInt", "toFloat", "typeOf", "ticks", "error", "toString", "toString", "args"})
        expected.push_back(name);
    EXPECT_EQ(globals, expected);
    CScriptClass *vector = CScriptClass::getScriptClass(IDX_CLASS_VECTOR);
    std::vector<std::string> members;
    for (int idx : vector->localFunctions)
        members.push_back(CScriptFunctionObject::getScriptFunctionObject(idx)->symbol.name);
    // The same holds for the vector's members: sort has two entries, and the list must match in
    // order.
    EXPECT_EQ(members, (std::vector<std::string>{"size", "add", "pop", "insert", "remove", "indexOf", "contains", "join",
                                                 "slice", "reverse", "clear", "sort", "sort"}));
}

}  // namespace
