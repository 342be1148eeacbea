// One application object for the window tests of a test program, the
// program's own (it names the window of every event as the asker of what is
// said meanwhile), with the rule that keeps windows on their screens, as the
// program starts it. The offscreen platform (set by CTest) gets three
// screens side by side, from tests/support/screens.json: 1280 x 1024 (the
// primary, where windows open), 1024 x 768 and 800 x 600, for the tests of
// how windows fit a screen. A test folder with windows adds one line:
// TAMSEL_QT_TEST_ENVIRONMENT("test_name").
#pragma once

#include "uibase/messagebox.h"
#include "uibase/windowsettings.h"

#include <cstdio>

#include <gtest/gtest.h>

class TQtEnvironment : public ::testing::Environment {
public:
    explicit TQtEnvironment(const char* name) { std::snprintf(name_, sizeof name_, "%s", name); }
    void SetUp() override
    {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (platform.isEmpty() || platform == "offscreen")
            qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" TAMSEL_TEST_DATA "/support/screens.json");
        if (!QApplication::instance())
            app_ = new TApplication(argc_, argv_);
        keepwindowsonscreen();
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
