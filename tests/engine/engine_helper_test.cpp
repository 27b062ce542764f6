// The vector conversion helper the CImage script constructor uses: a script
// vector of rows becomes a list of native integers.
#include "CVorla.h"
#include "core/var/CVectorScriptVariable.h"
#include "helpers/CppBindingHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Feeds hand-built script cells to vectorToIntList and compares the list that comes back. Each
// conversion of cells goes through convert, which wraps them in a vector bound to the suite's one
// engine, so that engine is created before the first test and destroyed after the last.
class VectorHelperTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { CVorla::getInstance(); }
    static void TearDownTestSuite() { CVorla::destroy(); }

    std::vector<int> convert(const std::vector<tStackElement> &cells) {
        CVectorScriptVariable *vector = new CVectorScriptVariable(CVorla::getInstance()->getEngine());
        for (const tStackElement &cell : cells) vector->elements.push_back(cell);
        std::vector<int> result = vectorToIntList(vector);
        // The cells are dropped first, so the vector's destructor finds none left to handle.
        vector->elements.clear();
        delete vector;
        return result;
    }
};

TEST_F(VectorHelperTest, IntegersPassAndOtherNumbersBecomeIntegers) {
    EXPECT_EQ(convert({makeIntElement(1), makeIntElement(-2), makeIntElement(0x7FFFFFFF)}),
              (std::vector<int>{1, -2, 0x7FFFFFFF}));
    // Floats lose their fraction towards zero: -2.9 becomes -2, where rounding down would give -3.
    EXPECT_EQ(convert({makeFloatElement(2.9f), makeFloatElement(-2.9f)}), (std::vector<int>{2, -2}));
    EXPECT_EQ(convert({STACK_ELEMENT_UNDEFINED, {STK_TYPE_NULL, 0, nullptr}}), (std::vector<int>{0, 0}));
}

TEST_F(VectorHelperTest, BoolTextOrFunctionStopsWithWhatWasConverted) {
    const char *text = "row";
    tStackElement stoppers[] = {makeBoolElement(true),
                                {STK_TYPE_STRING, reinterpret_cast<intptr_t>(text), nullptr},
                                {STK_TYPE_FUNCTION, 0, nullptr}};
    for (const tStackElement &stopper : stoppers) {
        testing::internal::CaptureStderr();
        // The 9 behind the stopper tells stopping from skipping: a converter that merely skipped
        // the cell would return 7 and 9.
        std::vector<int> result = convert({makeIntElement(7), stopper, makeIntElement(9)});
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(result, std::vector<int>{7}) << stopper.properties;
        EXPECT_NE(log.find("type not implemented to cast. Sorry."), std::string::npos) << log;
    }
}

TEST_F(VectorHelperTest, NullOrEmptyVectorGivesEmptyList) {
    EXPECT_TRUE(vectorToIntList(nullptr).empty());
    EXPECT_TRUE(convert({}).empty());
}

} // namespace
