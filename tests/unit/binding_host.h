// A small host for the binding tests: a fresh library per test, scripts run
// through the facade with their standard output captured.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "CVorla.h"
#include "core/binding/CScriptClassBinding.h"
#include "helpers/CppBindingHelper.h"

class BindingHost : public testing::Test {
protected:
    void SetUp() override { vorla = CVorla::getInstance(); }
    void TearDown() override { CVorla::destroy(); }

    // Runs a script and gives what it printed; `succeeded` receives eval's result.
    std::string run(const std::string &script, bool *succeeded = nullptr) {
        testing::internal::CaptureStdout();
        bool ok = vorla->eval(script, true, nullptr);
        std::string output = testing::internal::GetCapturedStdout();
        if (succeeded != nullptr)
            *succeeded = ok;
        else
            EXPECT_TRUE(ok) << script << "\n" << CVorla::getErrorMsg() << output;
        return output;
    }

    // Runs a script that must fail and gives the error store's text.
    std::string runFailing(const std::string &script) {
        bool ok = true;
        run(script, &ok);
        EXPECT_FALSE(ok) << script;
        return CVorla::getErrorMsg();
    }

    // What the library logs while `registration` runs, and its result.
    template <typename F>
    std::string logOf(F registration, bool *result) {
        testing::internal::CaptureStderr();
        *result = registration();
        return testing::internal::GetCapturedStderr();
    }

    CVorla *vorla = nullptr;
};

inline bool contains(const std::string &text, const std::string &part) { return text.find(part) != std::string::npos; }
