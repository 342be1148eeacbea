// What the file window tests share: a host whose editor holds bytes, three
// programs on a tape, and a fixture that opens windows on files written to
// its own folder.
#pragma once

#include "blockwindows/filewindow/blockclipboard.h"
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "common/memorystream.h"
#include "common/utility.h"
#include "formats/meta/metafile.h"
#include "model/filetypes.h"
#include "model/savedispatch.h"
#include "model/metapacking.h"
#include "support/floodfiles.h"
#include "support/messageboxes.h"
#include "support/tapbuilder.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <sys/stat.h>

#include <gtest/gtest.h>

// A host whose editor holds bytes: what it loads it keeps, what it gives back
// is what the test put there.
struct Thost {
    std::string editor;
    int32_t address = -2;
    bool loaded = false;
    bool refuse = false;      // callback 3 answers false
    bool seterror = false;    // and sets the error flag
    int filetype = ft_tap;
    Tblockarray editable = {romblock, screensblock, mcodeblock, standardblock, customblock,
                            brokenblock, brokencustomblock, fragmentblock};
    std::vector<int> changed;  // rows reported current
    int modifiednotes = 0;

    void wire(Tfilelistform& form)
    {
        form.OnCanUseBlock = [](int, Teditorblockinfo&) { return true; };
        form.OnCanEditBlock = [this](int type, const std::string*, Teditorblockinfo&, int32_t) {
            return isblocktypein(uint16_t(type), editable);
        };
        form.OnGetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo& info) {
            if (refuse) {
                info.error = seterror;
                return false;
            }
            stream.write(editor);
            return true;
        };
        form.OnSetEditorContent = [this](int, TMemoryStream& stream, Teditorblockinfo& info) {
            editor = std::string(stream.remaining());
            address = info.address;
            loaded = true;
            return true;
        };
        form.OnCurrentBlockChanged = [this](int index, int, Teditorblockinfo&, int32_t, const std::string*) {
            changed.push_back(index);
        };
        form.OnFileModified = [this](bool) { ++modifiednotes; };
        form.OnGetFileType = [this] { return filetype; };
        form.setallowedblocktypes(editable);
    }
};

inline std::string threeprograms()
{
    return tapcode("alpha", 32768, std::string("\x3E\x01\xC9", 3)) +
           tapcode("beta", 40000, std::string("\x3E\x02\x00\xC9", 4)) +
           tapcode("gamma", 50000, std::string("\x3E\x03\x00\x00\xC9", 5));
}

class FileWindowTest : public ::testing::Test {
protected:
    void SetUp() override { QApplication::clipboard()->clear(); }

    std::string writefile(const std::string& name, const std::string& bytes) { return folder.write(name, bytes); }
    static std::string readfile(const std::string& path) { return readtestfile(path); }
    // A window wired to the host and opened on the bytes as the named file.
    std::unique_ptr<Tfilelistform> open(Thost& host, const std::string& name, const std::string& bytes)
    {
        auto form = std::make_unique<Tfilelistform>();
        host.wire(*form);
        EXPECT_TRUE(form->openfile(writefile(name, bytes), true, false));
        return form;
    }
    // The row of the data record at the address (the tape's header gives it).
    static int datarow(const Tfilelistform& form, int32_t address)
    {
        const TSpectrumFile& f = form.spectrumfile();
        for (int i = 0; i < f.getblockcount(); ++i)
            if (f.getblockdata(i) && f.getblockaddress(i, false) == address)
                return i;
        return -1;
    }
    static std::vector<std::string> records(const TSpectrumFile& f)
    {
        std::vector<std::string> all;
        for (int i = 0; i < f.getblockcount(); ++i)
            all.push_back(f.getblockrecord(i) + "|" + f.getblockdatastring(i));
        return all;
    }
    // Fields 1 and 3..10 and the data: everything but the block number.
    static std::string withoutnumber(const TSpectrumFile& f, int i)
    {
        std::string text = f.getblockrecord(i);
        setfield(text, brf_number, blockrecordseparator, "");
        return text + "|" + f.getblockdatastring(i);
    }

    TTempFolder folder;
    TRecordedMessages recorded;
};
