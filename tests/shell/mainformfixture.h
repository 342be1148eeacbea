// What the main-window tests share: settings kept in a temporary folder, a
// private runtime folder of their own (family sockets, extracted archive
// members), an empty clipboard, a recording message sink, a folder for files, and a main
// window started with a command line, its first activation and one idle run
// done, whose Save As chooser answers savename (counting the dialogs).
#pragma once

#include "common/memorystream.h"
#include "platform/saferegistry.h"
#include "platform/system.h"
#include "shell/mainform.h"
#include "support/testsupport.h"

#include <QApplication>
#include <QClipboard>

#include <memory>

#include <gtest/gtest.h>

class TMainformFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        TSafeRegistry::setstorefolders(config.path(), config.path() + "/system");
        QApplication::clipboard()->clear();
    }
    void TearDown() override { TSafeRegistry::setstorefolders("", ""); }

    std::unique_ptr<Tmainform> start(const TStringList& arguments = {})
    {
        auto form = std::make_unique<Tmainform>();
        form->OnGetCommandLineParameter = [arguments](const std::string& name, std::string& value) {
            return getcommandlineparameter(arguments, name, value);
        };
        form->OnChooseSaveFile = [this] {
            ++dialogs;
            return savename;
        };
        form->ApplicationEvents1Activate();
        form->ApplicationEvents1Idle();
        return form;
    }
    std::string writefile(const std::string& name, const std::string& bytes) { return files.write(name, bytes); }
    static std::string readfile(const std::string& path) { return readtestfile(path); }
    // The grid row holding the instruction (the disassembly writes upper case).
    static int gridline(Tmainform& form, const std::string& instruction)
    {
        for (int line = 1; line <= form.model().getlinecount(); ++line)
            if (form.model().cell(line, sc_commands) == instruction)
                return line;
        return -1;
    }

    TTempFolder config;
    TTempFolder privatefolder;
    TScopedEnvironment privateenvironment{"XDG_RUNTIME_DIR", privatefolder.path().c_str()};
    TTempFolder files;
    TRecordedMessages recorded;
    std::string savename;
    int dialogs = 0;
};
