// Registry snapshots: saving and restoring the registry set, as a host does
// to reload a script. Script globals, functions and classes go; the host's
// registrations stay; the syntax tree comes back and is compiled again.
#include <gtest/gtest.h>
#include <malloc.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "CVorla.h"
#include "core/CState.h"
#include "core/binding/CScriptClassBinding.h"
#include "core/model/CASTNode.h"
#include "core/model/CScope.h"
#include "core/model/CScriptClass.h"
#include "core/model/CScriptFunctionObject.h"

namespace {

struct CHostThing {
    int n = 3;
};
struct CLateThing {
    int n = 4;
};
int hostScore = 7;
int hostAdd(int a, int b) { return a + b; }

int hostSnapshot = -1;

// What a registry set holds, as names and sizes, to compare two states.
struct tRegistryPicture {
    std::vector<std::string> classes;
    std::vector<std::string> functions;
    std::vector<std::string> globals;
    size_t nodes;
    size_t scopes;
    size_t sources;

    bool operator==(const tRegistryPicture &o) const {
        return classes == o.classes && functions == o.functions && globals == o.globals && nodes == o.nodes &&
               scopes == o.scopes && sources == o.sources;
    }
};

tRegistryPicture picture() {
    tRegistryPicture p;
    for (CScriptClass *c : *CScriptClass::getVecScriptClassNode()) p.classes.push_back(c->symbol.name);
    for (CScriptFunctionObject *f : *CScriptFunctionObject::getVecScriptFunctionObjectNode()) {
        p.functions.push_back(f->symbol.name);
    }
    for (const tSymbolInfo &s : CScriptFunctionObject::getScriptFunctionObject(0)->localVariables) {
        p.globals.push_back(s.name);
    }
    p.nodes = CASTNode::getAstNodePool()->size();
    p.scopes = CScope::getScopePool()->size();
    p.sources = getParsedSources()->size();
    return p;
}

bool contains(const std::vector<std::string> &names, const std::string &name) {
    for (const std::string &n : names) {
        if (n == name) return true;
    }
    return false;
}

class Snapshots : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        CVorla::getInstance();
        ASSERT_TRUE(registerNativeClass<CHostThing>("HostThing"));
        ASSERT_TRUE(registerNativeMemberVariable(&CHostThing::n, "n"));
        ASSERT_TRUE(registerNativeFunction(hostAdd, "hostAdd"));
        ASSERT_TRUE(register_C_VariableInt("hostScore", &hostScore, typeid(int *).name()));
        hostSnapshot = CState::saveState();
    }
    static void TearDownTestSuite() { CVorla::destroy(); }

    void SetUp() override { ASSERT_TRUE(CState::setState(hostSnapshot)); }
};

const char *const SCRIPT = "var g = 5;\nfunction f() { return g + 1; }\nclass Q { var m; function get() { return 2; } };\n";

}  // namespace

// Runs first, before any test has started the engine.
TEST(SnapshotsBeforeStart, SaveStateFailsWithoutEngine) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(CState::saveState(), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Vorla was not inicialized\n");
    EXPECT_STREQ(CVorla::getErrorMsg(), "[host] Vorla was not inicialized\n");
}

TEST_F(Snapshots, RestoreDropsScriptKeepsHost) {
    tRegistryPicture before = picture();
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, "script.vrl")) << CVorla::getErrorMsg();
    tRegistryPicture during = picture();
    EXPECT_TRUE(contains(during.classes, "Q"));
    EXPECT_TRUE(contains(during.functions, "f"));
    EXPECT_TRUE(contains(during.globals, "g"));

    ASSERT_TRUE(CState::setState(hostSnapshot));
    tRegistryPicture after = picture();
    EXPECT_TRUE(after == before);
    EXPECT_FALSE(contains(after.classes, "Q"));
    EXPECT_FALSE(contains(after.functions, "f"));
    EXPECT_FALSE(contains(after.globals, "g"));
    EXPECT_TRUE(contains(after.classes, "HostThing"));
    EXPECT_TRUE(contains(after.functions, "hostAdd"));
    EXPECT_TRUE(contains(after.globals, "hostScore"));
    // A restored main function has no code until the next compilation.
    EXPECT_EQ(CScriptFunctionObject::getScriptFunctionObject(0)->statements, nullptr);
}

TEST_F(Snapshots, RestoredEngineRunsLikeAFreshOne) {
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, "script.vrl")) << CVorla::getErrorMsg();
    ASSERT_TRUE(CState::setState(hostSnapshot));
    // The file parsed after the snapshot can be parsed again; the host's
    // items are usable and the script's are gone.
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, "script.vrl")) << CVorla::getErrorMsg();
    ASSERT_TRUE(CState::setState(hostSnapshot));
    EXPECT_EQ(CVorla::eval_int("hostAdd(hostScore, 1);"), 8);
    EXPECT_EQ(CVorla::eval_int("var h = new HostThing(); h.n;"), 3);
    ASSERT_TRUE(CState::setState(hostSnapshot));
    EXPECT_FALSE(CVorla::getInstance()->eval("f();", true, nullptr));
}

TEST_F(Snapshots, RestoringTwiceGivesTheSameRegistries) {
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, nullptr));
    ASSERT_TRUE(CState::setState(hostSnapshot));
    tRegistryPicture first = picture();
    ASSERT_TRUE(CState::setState(hostSnapshot));
    EXPECT_TRUE(picture() == first);
}

TEST_F(Snapshots, SnapshotHoldsSyntaxTreeButNoScriptFunctions) {
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, nullptr));
    int snapshot = CState::saveState();
    ASSERT_GE(snapshot, 0);
    // Saving truncated the live registries too.
    EXPECT_FALSE(contains(picture().functions, "f"));
    EXPECT_FALSE(contains(picture().classes, "Q"));

    ASSERT_TRUE(CState::setState(snapshot));
    EXPECT_FALSE(contains(picture().functions, "f"));
    // The restored tree compiles into the script's functions and classes again.
    ASSERT_TRUE(CVorla::getInstance()->compile()) << CVorla::getErrorMsg();
    EXPECT_TRUE(contains(picture().functions, "f"));
    EXPECT_TRUE(contains(picture().classes, "Q"));
    EXPECT_EQ(CVorla::eval_int("f();"), 6);
}

TEST_F(Snapshots, InvalidIndexIsRefused) {
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, nullptr));
    tRegistryPicture before = picture();
    for (int index : {-1, CState::getSnapshotCount()}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(CState::setState(index));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "index out of bounds\n") << index;
        // One entry: each restore starts with an empty store.
        EXPECT_STREQ(CVorla::getErrorMsg(), "[host] index out of bounds\n") << index;
    }
    EXPECT_TRUE(picture() == before);
    EXPECT_EQ(CVorla::eval_int("g;"), 5);
}

TEST_F(Snapshots, RestoreReleasesObjectsHeldByGlobals) {
    // Run under the sanitizer build, a leak or an object used after it was
    // freed shows as a failure. A snapshot saved after the run takes the
    // globals out of the main function while their slots still hold the
    // objects; the restore must release those slots too.
    for (bool saveAfterRun : {false, true}) {
        SCOPED_TRACE(saveAfterRun ? "snapshot saved after the run" : "host snapshot");
        for (int i = 0; i < 3; i++) {
            ASSERT_TRUE(CState::setState(hostSnapshot));
            ASSERT_TRUE(CVorla::getInstance()->eval(
                "class Box { var v; }; var a = new Box(); var b = [1, 2, new Box()]; var s = \"text\" + 1;", true,
                nullptr))
                << CVorla::getErrorMsg();
            const int snapshot = saveAfterRun ? CState::saveState() : hostSnapshot;
            ASSERT_TRUE(CState::setState(snapshot));
            EXPECT_EQ(CVorla::eval_int("var x = 1;\nx + 2;"), 3) << CVorla::getErrorMsg();
            if (saveAfterRun) {
                EXPECT_TRUE(CState::deleteState(snapshot));
            }
        }
    }
}

TEST_F(Snapshots, HostClassRegisteredAfterSnapshotGoesWithRestore) {
    ASSERT_TRUE(registerNativeClass<CLateThing>("LateThing"));
    EXPECT_EQ(CVorla::eval_int("var l = new LateThing(); 1;"), 1) << CVorla::getErrorMsg();
    // Its native constructor and destructor are released with it (the
    // sanitizer build reports them otherwise).
    ASSERT_TRUE(CState::setState(hostSnapshot));
    EXPECT_FALSE(CScriptClass::isClassRegistered("LateThing"));
    EXPECT_FALSE(CVorla::getInstance()->eval("var l = new LateThing();", true, nullptr));
}

// Snapshots a host no longer needs can go: the others keep their indexes, a
// deleted one is refused, and a thousand saved and deleted keep the heap flat.
TEST_F(Snapshots, DeletedSnapshotsFreeTheirMemoryAndKeepTheOthers) {
    ASSERT_TRUE(CVorla::getInstance()->eval(SCRIPT, true, nullptr));
    const int withScript = CState::saveState();
    const int spare = CState::saveState();
    ASSERT_TRUE(CState::deleteState(spare));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(CState::setState(spare));
    EXPECT_FALSE(CState::deleteState(spare));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "index out of bounds\nindex out of bounds\n");
    ASSERT_TRUE(CState::setState(withScript));
    EXPECT_EQ(CVorla::eval_int("1 + 1;"), 2);

    size_t atStart = 0;
    for (int i = 0; i < 1000; i++) {
        if (i == 10) atStart = mallinfo2().uordblks;
        ASSERT_TRUE(CState::deleteState(CState::saveState()));
    }
    EXPECT_LT(mallinfo2().uordblks, atStart + 64 * 1024);
    ASSERT_TRUE(CState::deleteState(withScript));
}
