// Layout and payload encoding of the value cell.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "core/vm/tStackElement.h"

TEST(StackElement, FieldsAreNaturallyAlignedInOrder) {
    EXPECT_EQ(offsetof(tStackElement, properties), 0u);
    EXPECT_EQ(offsetof(tStackElement, value) % alignof(intptr_t), 0u);
    EXPECT_LT(offsetof(tStackElement, value), offsetof(tStackElement, varRef));
    EXPECT_EQ(sizeof(tStackElement::value), sizeof(void *));
    // Three vector elements occupy three strides.
    tStackElement elements[3];
    EXPECT_EQ(reinterpret_cast<char *>(&elements[1]) - reinterpret_cast<char *>(&elements[0]),
              static_cast<ptrdiff_t>(sizeof(tStackElement)));
    EXPECT_EQ(sizeof elements, 3 * sizeof(tStackElement));
}

// What an `int *`, `float *` or `bool *` aimed at a cell's value reads: the
// first bytes of the word (copied, so the test itself stays free of aliasing).
template <typename T>
T readPayloadAs(const tStackElement &e) {
    T result;
    std::memcpy(&result, &e.value, sizeof result);
    return result;
}

TEST(StackElement, ScalarPayloadsLiveInTheLowBits) {
    tStackElement negative = makeIntElement(-1);
    EXPECT_EQ(static_cast<uintptr_t>(negative.value), 0xFFFFFFFFu);
    EXPECT_EQ(stackElementInt(negative), -1);
    EXPECT_EQ(readPayloadAs<int>(negative), -1);

    tStackElement minusZero = makeFloatElement(-0.0f);
    EXPECT_TRUE(stackElementIsTrue(minusZero)) << "the bits of -0.0 are not zero";
    EXPECT_EQ(readPayloadAs<float>(minusZero), -0.0f);

    tStackElement truth = makeBoolElement(true);
    EXPECT_EQ(truth.value, 1);
    EXPECT_TRUE(readPayloadAs<bool>(truth));

    tStackElement object = {STK_TYPE_OBJECT, 0, &truth};
    EXPECT_FALSE(stackElementIsTrue(object)) << "an object cell's value is 0";
}
