// One application object for the window tests of a test program, the
// program's own (it names the window of every event as the asker of what is
// said meanwhile); the offscreen platform is set by CTest. A test folder with windows adds one
// line: TAMSEL_QT_TEST_ENVIRONMENT("test_name").
#pragma once

#include "uibase/messagebox.h"

#include <cstdio>

#include <gtest/gtest.h>

class TQtEnvironment : public ::testing::Environment {
public:
    explicit TQtEnvironment(const char* name) { std::snprintf(name_, sizeof name_, "%s", name); }
    void SetUp() override
    {
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        if (!QApplication::instance())
            app_ = new TApplication(argc_, argv_);
    }
    void TearDown() override
    {
        delete app_;
        app_ = nullptr;
    }

private:
    int argc_ = 1;
    char name_[32] = {};
    char* argv_[2] = {name_, nullptr};
    QApplication* app_ = nullptr;
};

#define TAMSEL_QT_TEST_ENVIRONMENT(name)                                                                     \
    namespace {                                                                                              \
    const ::testing::Environment* const qtenvironment = ::testing::AddGlobalTestEnvironment(new TQtEnvironment(name)); \
    }
