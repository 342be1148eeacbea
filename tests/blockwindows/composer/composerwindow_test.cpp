// The composer window driven through the file window as a user drives it, on
// the offscreen platform: records composed into a new file save as TZX and
// read back the same, Modify rebuilds a header under its own block number
// (and a cancelled edit changes nothing), and the header changer moves a
// tape header pair to +3DOS and back. Then the composer's reads of files (a
// palette tape, a snapshot, the Beta BASIC interpreter, a CSW recording):
// under the window's bar from the first byte with every way of ending them,
// a file too large refused unread, a failed read said with its reason, and
// names with any letters.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "controls/dialogresizing.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/headerchangerform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "blockwindows/filewindow/filelistmodel.h"
#include "controls/databasegrid.h"
#include "common/utility.h"
#include "controls/modalrun.h"
#include "formats/basic/loadergenerators.h"
#include "model/loadmessagesink.h"
#include "formats/pictures/ulapalette.h"
#include "model/filetypes.h"
#include "model/machinestate.h"
#include "support/tapbuilder.h"
#include "support/mdrbuilder.h"
#include "support/testsupport.h"
#include "support/windowtesting.h"
#include "composertesting.h"
#include "platform/saferegistry.h"
#include "uibase/textbridge.h"

#include <QAction>
#include <QComboBox>
#include <QListWidget>
#include <QProgressBar>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <deque>
#include <filesystem>
#include <functional>
#include <tuple>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// A TZX block stores the pause it is played with; the file's own information
// records shift the block numbers.
std::vector<std::string> datarecords(const TSpectrumFile& f) { return datarecords(f, {brf_pause, brf_number}); }

int firstoftype(const TSpectrumFile& f, int type)
{
    for (int i = 0; i < f.getblockcount(); ++i)
        if (f.getblocktype(i) == type)
            return i;
    return -1;
}

class ComposerWindowTest : public ::testing::Test {
protected:
    // A host whose editor takes the data blocks.
    void wire(Tfilelistform& form) { host.wire(form); }
    Tbyteshost host{"", {romblock, screensblock, sysvarblock, channelblock, programblock, varsblock, stacksblock,
                         mcodeblock, udgblock, standardblock}};
    std::unique_ptr<Tfilelistform> openform(const std::string& name, const std::string& bytes)
    {
        auto form = std::make_unique<Tfilelistform>();
        wire(*form);
        form->OnGetFileType = [] { return int(ft_tap); };
        form->OnQuerySaveChanges = [] { return true; };
        recorded.sink.answers = {qa_no};
        EXPECT_TRUE(form->openfile(folder.write(name, bytes), false, false));
        return form;
    }

    TTempFolder folder;
    TRecordedMessages recorded;
};

const std::string basicline("\x00\x0A\x05\x00\xF5\x22\x41\x22\x0D", 9);  // 10 PRINT "A"

} // namespace

TEST_F(ComposerWindowTest, AProgramHeaderAndBlockComposedIntoANewFileSaveAsTzxAndReadBack)
{
    Tfilelistform form;
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(composer.AddAction->isVisible());
        EXPECT_TRUE(composer.InsertAction->isVisible());
        EXPECT_FALSE(composer.OKAction->isVisible());
        EXPECT_TRUE(selectcomposertype(composer, tapeprogramheader));
        typevalue(composer, "program name", "hello");
        composer.AddAction->trigger();
        return dialog.result();
    });
    dialogs.steps.push_back(addcomposedblock(programblock, [](Tdatablockcomposerform& composer) {
        composer.ByteEditor->setDataBlock(basicline);
    }));
    form.ComposeAction->trigger();
    form.ComposeAction->trigger();
    EXPECT_EQ(dialogs.shown, 2);

    const TSpectrumFile& file = form.spectrumfile();
    ASSERT_EQ(file.getblockcount(), 2);
    EXPECT_EQ(file.getblocktype(0), tapeprogramheader);
    EXPECT_EQ(file.getblocktype(1), programblock);
    EXPECT_EQ(file.getblockdatastring(1), basicline);
    EXPECT_EQ(file.getblockdatastring(0).substr(1, 10), "hello     ");
    // The header took the length of the program composed after it.
    int32_t program, variables;
    ASSERT_TRUE(file.getprogramheaderlengths(0, program, variables));
    EXPECT_EQ(program, 9);
    // The types used come first on the recently used tab next time.
    ASSERT_FALSE(recentblocktypes().empty());
    EXPECT_EQ(recentblocktypes()[0], programblock);

    const std::string name = folder.file("composed.tzx");
    ASSERT_TRUE(form.savefile(name));
    Tfilelistform reread;
    wire(reread);
    ASSERT_TRUE(reread.openfile(name, false, false));
    EXPECT_EQ(datarecords(reread.spectrumfile()), datarecords(file));
    EXPECT_TRUE(recorded.sink.messages.empty());
}

TEST_F(ComposerWindowTest, ANewDataBlockShowsItsHeadersAddressAtOnce)
{
    // Mended: a data block composed after its byte header showed no address
    // in the list until the file was opened again.
    Tfilelistform form;
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back(addcomposedblock(tapebyteheader, [](Tdatablockcomposerform& composer) {
        typevalue(composer, "code name", "border");
        typevalue(composer, "start address", "32768");
    }));
    dialogs.steps.push_back(addcomposedblock(standardblock, [](Tdatablockcomposerform& composer) {
        composer.ByteEditor->setDataBlock(std::string("\x3E\x02\xD3\xFE\xC9", 5));
    }));
    form.ComposeAction->trigger();
    form.ComposeAction->trigger();
    ASSERT_EQ(dialogs.shown, 2);
    const TSpectrumFile& file = form.spectrumfile();
    ASSERT_EQ(file.getblockcount(), 2);
    ASSERT_EQ(file.getblocktype(1), standardblock);
    const QAbstractItemModel* model = form.listview()->model();
    EXPECT_EQ(model->data(model->index(1, flc_address)).toString(), "32768");
    EXPECT_EQ(model->data(model->index(1, flc_length)).toString(), "5");
}

TEST_F(ComposerWindowTest, ModifyRenamesAHeaderAndKeepsItsBlockNumberAndACancelChangesNothing)
{
    auto form = openform("two.tap", tapcode("alpha", 32768, "abc") + tapcode("beta", 40000, "defg"));
    TSpectrumFile& file = form->spectrumfile();
    const int header = firstoftype(file, tapebyteheader);
    ASSERT_GE(header, 0);
    const int number = file.getblocknumber(header);
    const int count = file.getblockcount();
    const auto before = datarecords(file);

    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    file.selectlistitem(header);
    form->updateactions();
    ASSERT_TRUE(form->ModifyAction->isEnabled());
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        typevalue(composer, "code name", "renamed");
        composer.CancelAction->trigger();
        return dialog.result();
    });
    form->ModifyAction->trigger();
    EXPECT_EQ(datarecords(file), before);

    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(composer.OKAction->isVisible());
        EXPECT_FALSE(composer.AddAction->isVisible());
        EXPECT_EQ(composer.currentblocktype(), tapebyteheader);
        typevalue(composer, "code name", "renamed");
        composer.OKAction->trigger();
        return dialog.result();
    });
    form->ModifyAction->trigger();
    EXPECT_EQ(dialogs.shown, 2);
    ASSERT_EQ(file.getblockcount(), count);
    EXPECT_EQ(file.getblocktype(header), tapebyteheader);
    EXPECT_EQ(file.getblockdatastring(header).substr(1, 10), "renamed   ");
    EXPECT_EQ(file.getblocknumber(header), number);
    int32_t start, length;
    ASSERT_TRUE(file.getcodeheaderparams(header, start, length));
    EXPECT_EQ(start, 32768);
    EXPECT_EQ(length, 3);
}

TEST_F(ComposerWindowTest, TheHeaderChangerMovesATapeHeaderPairToPlus3DosAndBack)
{
    auto form = openform("two.tap", tapcode("alpha", 32768, "abc") + tapcode("beta", 40000, "defg"));
    TSpectrumFile& file = form->spectrumfile();
    const int header = firstoftype(file, tapebyteheader);
    ASSERT_GE(header, 0);
    const int datatype = file.getblocktype(header + 1);
    const std::string data = file.getblockdatastring(header + 1);
    const auto pickgroup = [](int row) {
        return [row](QDialog& dialog) {
            auto& changer = dynamic_cast<THeaderChangerForm&>(dialog);
            changer.GroupList->setCurrentRow(row);
            dialog.done(QDialog::Accepted);
            return dialog.result();
        };
    };
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back(pickgroup(1));  // DSK headers
    file.selectlistrange(header, header + 1);
    form->updateactions();
    ASSERT_TRUE(form->HeaderChangerAction->isEnabled());
    form->HeaderChangerAction->trigger();
    const uint16_t dsktype = convertheadertype(tapebyteheader, hg_plus3dos, allheaderkinds);
    ASSERT_NE(dsktype, 0);
    EXPECT_EQ(file.getblocktype(header), dsktype);
    EXPECT_EQ(file.getblocktype(header + 1), datatype);
    EXPECT_EQ(file.getblockdatastring(header + 1), data);
    int32_t start, length;
    ASSERT_TRUE(file.getcodeheaderparams(header, start, length));
    EXPECT_EQ(start, 32768);
    EXPECT_EQ(length, 3);

    dialogs.steps.push_back(pickgroup(0));  // tape headers
    file.selectlistrange(header, header + 1);
    form->updateactions();
    form->HeaderChangerAction->trigger();
    EXPECT_EQ(file.getblocktype(header), tapebyteheader);
    // A +3DOS name is an upper-case 8.3 name: it comes back without its
    // padding and dot; start and length come back.
    EXPECT_EQ(file.getblockdatastring(header).substr(1, 10), "ALPHA     ");
    ASSERT_TRUE(file.getcodeheaderparams(header, start, length));
    EXPECT_EQ(start, 32768);
    EXPECT_EQ(length, 3);
    EXPECT_EQ(file.getblockdatastring(header + 1), data);
    EXPECT_EQ(dialogs.shown, 2);
}

TEST_F(ComposerWindowTest, NewDataBlocksTakeThePauseAndGroupTheirFileTypeGives)
{
    struct Tcase {
        int filetype;
        const char* action;
        int type;
        int32_t length;
        const char* pause;
    };
    const Tcase cases[] = {
        {ft_tap, "CreateScreensBlockAction", screensblock, 6912, "0"},
        {ft_dsk, "CreateScreensBlockAction", screensblock, 6912, ""},
        {ft_mlt, "CreateTimexScreensBlockAction", mltscreensblock, 12288, "0"},
        {ft_tap, "CreateTimexScreensBlockAction", timexhicolorscreensblock, 12288, "0"},
        {ft_tap, "CreateBtileBlockAction", btileblock, 48, ""},
        {ft_tap, "CreateCtileBlockAction", ctileblock, 64, ""},
        {ft_tap, "CreateProgramBlockAction", programblock, 0, "0"},
        {ft_hobetabasic, "CreateVariablesBlockAction", varsblock, 0, ""},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.action + std::string(" ") + std::to_string(c.filetype));
        Tfilelistform form;
        wire(form);
        const int filetype = c.filetype;
        form.OnGetFileType = [filetype] { return filetype; };
        form.OnCanEditBlock = [](int, const std::string*, Teditorblockinfo&, int32_t) { return true; };
        form.findChild<QAction*>(c.action)->trigger();
        const TSpectrumFile& file = form.spectrumfile();
        ASSERT_EQ(file.getblockcount(), 1);
        EXPECT_EQ(file.getblocktype(0), c.type);
        EXPECT_EQ(file.getblocklength(0), c.length);
        EXPECT_EQ(file.getpause(0), c.pause);
        EXPECT_EQ(form.currentblock(), 0);
    }

    // Kind 2 brings a palette record; the screen is current. A program
    // after variables shares their block number; after a screen it does not.
    Tfilelistform form;
    wire(form);
    form.OnCanEditBlock = [](int, const std::string*, Teditorblockinfo&, int32_t) { return true; };
    form.addscreenblock(false, nb_data, false, 2, 1, false);
    const TSpectrumFile& file = form.spectrumfile();
    ASSERT_EQ(file.getblockcount(), 2);
    EXPECT_EQ(file.getblocktype(1), ulapluspalette);
    EXPECT_EQ(file.getblocklength(1), 64);
    EXPECT_EQ(form.currentblock(), 0);
    form.addprogramblock(false, nb_data, false, 1);
    EXPECT_NE(file.getblocknumber(2), file.getblocknumber(1));
    form.addvariablesblock(false, nb_data, false, 1);
    form.addprogramblock(false, nb_data, false, 1);
    EXPECT_EQ(file.getblocknumber(3), file.getblocknumber(2));
    EXPECT_EQ(file.getblocknumber(4), file.getblocknumber(3));
}

TEST_F(ComposerWindowTest, ANewCharMapTakesTheNextIdAndTheSizeOfTheImageFormat)
{
    Tfilelistform form;
    wire(form);
    form.addcharmapblock(false, nb_header, false, false, 20, 16, {});
    form.addcharmapblock(false, nb_data, false, false, 0, 0, "A");
    form.addcharmapblock(false, nb_data, true, false, 0, 0, {});
    const TSpectrumFile& file = form.spectrumfile();
    ASSERT_EQ(file.getblockcount(), 3);
    EXPECT_EQ(file.getblocktype(0), imageformatdescription);
    EXPECT_EQ(file.getblocktype(2), transparentcharmap);
    std::string params;
    ASSERT_TRUE(file.getparams(2, params));
    EXPECT_EQ(getfield(params, 1, templatevalueseparator), "B");
    EXPECT_EQ(getfield(params, 2, templatevalueseparator), "3");
    EXPECT_EQ(getfield(params, 3, templatevalueseparator), "2");
    EXPECT_EQ(file.getblocklength(2), 3 * 2 * 8);
}

TEST_F(ComposerWindowTest, TheProgramHeaderCommandOffersTheHeadersOfTheFilesMedium)
{
    Tfilelistform form;
    wire(form);
    form.OnGetFileType = [] { return int(ft_dsk); };
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_EQ(dialog.windowTitle(), "Add program header...");
        EXPECT_TRUE(composer.OKAction->isVisible());
        EXPECT_FALSE(selectcomposertype(composer, tapeprogramheader));
        EXPECT_TRUE(selectcomposertype(composer, dskprogramheader));
        typevalue(composer, "program name", "disk");
        composer.OKAction->trigger();
        return dialog.result();
    });
    form.CreateProgramHeaderAction->trigger();
    ASSERT_EQ(form.spectrumfile().getblockcount(), 1);
    EXPECT_EQ(form.spectrumfile().getblocktype(0), dskprogramheader);
}

TEST_F(ComposerWindowTest, ModifyIsOfferedOnlyForBlocksTheComposerRebuildsByteForByte)
{
    // A numeric array header whose second parameter is not the usual one
    // would lose it in a rebuild.
    auto form = openform("arrays.tap", tapheader(1, "usual", 30, 0x8200, 32768) + tapheader(1, "unusual", 30, 0x8200, 7) +
                                           tapcode("code", 32768, "abc"));
    TSpectrumFile& file = form->spectrumfile();
    const int usual = firstoftype(file, tapenumheader);
    ASSERT_GE(usual, 0);
    const std::pair<int, bool> cases[] = {{usual, true}, {usual + 1, false}};
    for (const auto& [index, offered] : cases) {
        file.selectlistitem(index);
        form->updateactions();
        EXPECT_EQ(form->ModifyAction->isEnabled(), offered) << index;
    }
}

TEST_F(ComposerWindowTest, ATurboAdditionConnectedToADataBlockJoinsItsGroup)
{
    auto form = openform("two.tap", tapcode("alpha", 32768, "abc") + tapcode("beta", 40000, "defg"));
    TSpectrumFile& file = form->spectrumfile();
    const int data = firstoftype(file, tapebyteheader) + 1;
    const int count = file.getblockcount();
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    file.selectlistitem(data);
    form->updateactions();
    ASSERT_TRUE(form->AddTurboDataAction->isEnabled());
    // Cancelled: nothing changes.
    form->AddTurboDataAction->trigger();
    EXPECT_EQ(file.getblockcount(), count);

    bool connectenabled = false;
    dialogs.steps.push_back([&connectenabled](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        connectenabled = composer.ConnectAction->isEnabled();
        EXPECT_EQ(composer.currentblocktype(), tzxturbodata);
        EXPECT_TRUE(composer.ConnectAction->isVisible());
        EXPECT_FALSE(composer.AddAction->isVisible());
        composer.ConnectAction->trigger();
        return dialog.result();
    });
    file.selectlistitem(data);
    form->AddTurboDataAction->trigger();
    EXPECT_EQ(dialogs.shown, 2);
    EXPECT_TRUE(connectenabled);
    ASSERT_EQ(file.getblockcount(), count + 1);
    EXPECT_EQ(file.getblocktype(data + 1), tzxturbodata);
    // The addition holds timings only (the default ROM timings); the bytes
    // stay in the data block it is joined to.
    EXPECT_EQ(file.getblockdatastring(data + 1), "");
    std::string params;
    ASSERT_TRUE(file.getparams(data + 1, params));
    EXPECT_NE(params.find("2168"), std::string::npos) << params;
    EXPECT_EQ(file.getblocknumber(data + 1), file.getblocknumber(data));
    EXPECT_EQ(file.getblocknumber(data + 2), file.getblocknumber(data) + 1);
}

// The window takes the layout size Compose passes: its font grows with it,
// and the type list keeps its icons as large as the block icons.
TEST(ComposerWindowScaling, TheWindowScalesToTheLayoutSizeItIsGiven)
{
    Tdatablockcomposerform form;
    TSpectrumFile output;
    const int smallfont = form.fontInfo().pixelSize();
    int iconsize = 0, fontsize = 0;
    TScopedModalHandler handler([&](QDialog& dialog) {
        form.DialogResizer->applyscaling();
        iconsize = form.blocktype_ComboBox->iconSize().width();
        fontsize = form.fontInfo().pixelSize();
        dialog.done(QDialog::Rejected);
        return int(QDialog::Rejected);
    });
    uint8_t action = 0;
    form.execute(ics_medium, false, 0, nullptr, "Compose", output, getallblocktypes(), false, action, 2,
                 standardblock, 0);
    EXPECT_EQ(iconsize, 24);
    EXPECT_GT(fontsize, smallfont);
}

// Mended: a jump to block 99 of a tape of six blocks was added without a
// word (and saved as a distance into nowhere). A jump, call or selection
// names a block of the file or is refused with the blocks it may name.
TEST_F(ComposerWindowTest, AJumpToABlockTheFileDoesNotHoldIsRefusedWithTheBlocksItMayName)
{
    auto form = openform("two.tap", tapcode("alpha", 32768, "abc") + tapcode("beta", 40000, "defg"));
    TSpectrumFile& file = form->spectrumfile();
    const int count = file.getblockcount();
    const int lowest = file.getblocknumber(0), highest = file.lastblocknumber();
    ASSERT_LT(lowest, highest);
    auto blocktext = [](int n) { return fittedstring(std::to_string(n), 4, '0', fit_right); };
    for (int type : {tzxjumpblock, tzxcallblock, tzxselectionblock}) {
        SCOPED_TRACE(type);
        Tdialogsteps dialogs;
        TScopedModalHandler handler(dialogs.handler());
        bool refused = false;
        std::string label;
        const size_t messages = recorded.sink.messages.size();
        dialogs.steps.push_back([&](QDialog& dialog) -> int {
            Tdatablockcomposerform& composer = composerof(dialog);
            EXPECT_TRUE(selectcomposertype(composer, type));
            int row = 0;
            std::string value;
            EXPECT_TRUE(composer.composer().findrowbylabel("block no", row, value));
            label = composer.composer().labelofrow(row);
            label.pop_back();  // its ":"
            typevalue(composer, "block no", "99");
            composer.AddAction->trigger();
            refused = dialog.result() == QDialog::Rejected && recorded.sink.messages.size() == messages + 1;
            typevalue(composer, "block no", std::to_string(highest));
            composer.AddAction->trigger();
            return dialog.result();
        });
        form->ComposeAction->trigger();
        EXPECT_TRUE(refused);
        ASSERT_EQ(recorded.sink.messages.size(), messages + 1);
        EXPECT_EQ(recorded.sink.messages.back().text,
                  "The value of \"" + label + "\" must name a block of the file (" + blocktext(lowest) + " to " +
                      blocktext(highest) + "), not \"0099\"!");
        ASSERT_EQ(file.getblockcount(), count + 1);
        EXPECT_EQ(file.getblocktype(count), type);
        std::string params;
        ASSERT_TRUE(file.getparams(count, params));
        EXPECT_EQ(texttointeger(getfield(params, 1, templatevalueseparator), -1), highest);
        file.deleteblock(count);
    }
}

// A jump composed, and edited in the composer, leads to the block it names
// while records go in before it, and while the block it leads to is edited.
TEST_F(ComposerWindowTest, AJumpComposedOrEditedFollowsTheBlockItNames)
{
    auto form = openform("two.tap", tapcode("alpha", 32768, "abc") + tapcode("beta", 40000, "defg"));
    TSpectrumFile& file = form->spectrumfile();
    const auto target = [&file](int index) {
        std::string params;
        EXPECT_TRUE(file.getparams(index, params));
        return texttointeger(getfield(params, 1, templatevalueseparator), -1);
    };
    const auto headerof = [&file](const char* name) {
        for (int i = 0; i < file.getblockcount(); ++i)
            if (file.getblocktype(i) == tapebyteheader && file.getblockdatastring(i).substr(1, 5) == name)
                return i;
        return -1;
    };
    Tdialogsteps dialogs;
    TScopedModalHandler handler(dialogs.handler());
    const int beta = headerof("beta ");
    ASSERT_GE(beta, 0);
    dialogs.steps.push_back([&](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        EXPECT_TRUE(selectcomposertype(composer, tzxjumpblock));
        typevalue(composer, "block no", std::to_string(file.getblocknumber(beta)));
        composer.AddAction->trigger();
        return dialog.result();
    });
    form->ComposeAction->trigger();
    const int jump = file.getblockcount() - 1;
    ASSERT_EQ(file.getblocktype(jump), tzxjumpblock);
    const uint64_t jumpid = file.getrecordid(jump);

    EXPECT_EQ(target(jump), file.getblocknumber(beta));

    // Edited to lead to alpha's header, it follows that one.
    const int alpha = headerof("alpha");
    file.selectlistitem(file.findrecordid(jumpid));
    form->updateactions();
    ASSERT_TRUE(form->ModifyAction->isEnabled());
    dialogs.steps.push_back([&](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        typevalue(composer, "block no", std::to_string(file.getblocknumber(alpha)));
        composer.OKAction->trigger();
        return dialog.result();
    });
    form->ModifyAction->trigger();
    ASSERT_GE(file.findrecordid(jumpid), 0);
    EXPECT_EQ(target(file.findrecordid(jumpid)), file.getblocknumber(headerof("alpha")));
    file.insertblockparams(0, tzxtextblock, {std::string("first")}, std::nullopt, -1, -1);
    EXPECT_EQ(target(file.findrecordid(jumpid)), file.getblocknumber(headerof("alpha")));
    EXPECT_NE(target(file.findrecordid(jumpid)), file.getblocknumber(alpha));
    file.deleteblock(0);
    EXPECT_EQ(target(file.findrecordid(jumpid)), file.getblocknumber(headerof("alpha")));

    // The header it leads to renamed in the composer is still the block it
    // leads to.
    file.selectlistitem(headerof("alpha"));
    form->updateactions();
    dialogs.steps.push_back([](QDialog& dialog) {
        Tdatablockcomposerform& composer = composerof(dialog);
        typevalue(composer, "code name", "gamma");
        composer.OKAction->trigger();
        return dialog.result();
    });
    form->ModifyAction->trigger();
    ASSERT_GE(headerof("gamma"), 0);
    EXPECT_EQ(target(file.findrecordid(jumpid)), file.getblocknumber(headerof("gamma")));
    EXPECT_TRUE(file.losttargets().empty());
}

// ---------------------------------------------------------------- the composer's file reads

namespace {

// A composer window shown on a type as execute shows it, the steps run on it
// as on the window a user sees; cancelled after them unless they ended it.
void runcomposer(uint16_t type, TSpectrumFile& output, const std::function<void(Tdatablockcomposerform&)>& steps)
{
    TScopedModalHandler handler(showandanswer<Tdatablockcomposerform>(steps, QDialog::Rejected));
    Tdatablockcomposerform form;
    uint8_t action = ca_cancel;
    form.execute(ics_small, false, 0, nullptr, "", output, getallblocktypes(), false, action, 2, type, 0);
}

// Clicks the "..." button of the row's value cell.
void clickrowbutton(Tdatablockcomposerform& form, const std::string& label)
{
    const int row = rowoflabel(form, label);
    ASSERT_GT(row, 0) << label;
    form.valuelist->setcurrentcell(0, row);
    form.valuelist->setcurrentcell(1, row);
    ASSERT_NE(form.searchfilebutton, nullptr);
    form.searchfilebutton->click();
}

// What the user sees of the window's work: every row's value and the
// memory editor's bytes.
std::vector<std::string> shownvalues(Tdatablockcomposerform& form)
{
    std::vector<std::string> values;
    for (int row = 1; row <= form.composer().rowcount(); ++row)
        values.push_back(form.composer().valueofrow(row));
    values.push_back(form.ByteEditor->DataBlock());
    return values;
}

// One of the composer's reads of a file: the type it is composed in, the
// file chosen (a dialog answered, a setting made), then what starts the read.
struct Tcomposerread {
    const char* what;
    uint16_t type;
    std::function<void(Tdatablockcomposerform&, const std::string& file)> choose;
    std::function<void(Tdatablockcomposerform&)> read;
    // What the memory editor holds before the read, when the read fills it.
    std::vector<std::string> memories = {""};
};

std::vector<Tcomposerread> composerreads()
{
    const auto dialog = [](const char* label) {
        return [label](Tdatablockcomposerform& form, const std::string& file) {
            form.OnChooseOpenFile = [file](const Tfiledialogsetup&) { return file; };
            form.ByteEditor->OnChooseOpenFile = [file] { return file; };
            if (std::string_view(label) == "read from snapshot")
                clickrowbutton(form, label);  // the row only names the file
        };
    };
    const auto add = [](Tdatablockcomposerform& form) { form.AddAction->trigger(); };
    const auto button = [](const char* label) {
        return [label](Tdatablockcomposerform& form) { clickrowbutton(form, label); };
    };
    return {
        {"ULAplus palette", ulapluspalette, dialog("read from palette file"), button("read from palette file")},
        {"M.G.T. snapshot", mgt48ksnapshotheader, dialog("read from snapshot"), add},
        {"Beta BASIC loader", betabasicloader,
         [](Tdatablockcomposerform&, const std::string& file) { ASSERT_TRUE(writebetabasicsetting("3.0", file)); },
         add},
        {"CSW recording", cswrecordingblock, dialog("read from file"), button("read from file"),
         {"abc", composertesting::pattern(300, 5)}},
    };
}

// A file of that size that takes no room on the disk.
std::string sparsefile(const TTempFolder& folder, const std::string& name, uint64_t size)
{
    const std::string path = folder.write(name, "");
    std::filesystem::resize_file(path, size);
    return path;
}

class ComposerFileReadTest : public ::testing::Test {
protected:
    void SetUp() override { TSafeRegistry::setstorefolders(folder.file("user"), folder.file("system")); }
    void TearDown() override { TSafeRegistry::setstorefolders("", ""); }

    TTempFolder folder;
    TRecordedMessages recorded;
};

} // namespace

// Every read of a file the composer makes shows the window's bar and stop
// button from the file's first piece on, and each way of ending it ends the
// read with nothing changed and nothing said: a click on the stop button, a
// close of the window asked for through the window system (the window
// stays), and Escape pressed before the bar showed. One case a read and a
// way, so that each runs on its own.
class ComposerFileReadEnding : public ComposerFileReadTest,
                               public ::testing::WithParamInterface<std::tuple<size_t, std::string>> {};

TEST_P(ComposerFileReadEnding, ShowsItsBarFromTheFirstByteAndStops)
{
    // Mended: the palette, snapshot and interpreter files were read whole
    // before the display could show (an 800 MB tape: 9-18 s), a CSW
    // recording unpacked with no display at all, and a close of the
    // composer or an early Escape was dropped while the read went on. The
    // CSW row starts from bytes in the memory editor, which a stopped read
    // keeps (from an empty editor, a stop that emptied it would pass).
    constexpr uint64_t big = uint64_t(800) << 20;
    const size_t n = std::get<0>(GetParam());
    const std::string way = std::get<1>(GetParam());
    const std::vector<Tcomposerread> reads = composerreads();
    ASSERT_LT(n, reads.size());
    const Tcomposerread& r = reads[n];
    std::string file;
    switch (n) {
    case 0: file = sparsefile(folder, "big.tap", big); break;
    case 1: file = sparsefile(folder, "big.sna", big); break;
    case 2: file = sparsefile(folder, "beta.tap", big); break;
    default:
        // A recording that unpacks to more than is unpacked at once.
        file = folder.write("big.csw", composertesting::csw2file(
                                           44100, std::string(inflateatonce + (size_t(1) << 20), '\x10'), -1));
    }
    for (const std::string& memory : r.memories) {
        SCOPED_TRACE(std::string(r.what) + ", " + way + ", " + std::to_string(memory.size()) + " bytes before");
        bool shown = false, stillshown = true, visible = false;
        int maximum = 0, value = -1;
        std::vector<std::string> before, after;
        TSpectrumFile output;
        runcomposer(r.type, output, [&](Tdatablockcomposerform& form) {
            ASSERT_EQ(form.currentblocktype(), r.type);
            form.composer().loadprogress.setdelay(0);
            if (!memory.empty()) {
                form.composer().setmemory(memory);
                ASSERT_EQ(form.ByteEditor->DataBlock(), memory);
            }
            r.choose(form, file);
            before = shownvalues(form);
            const TWhenShown stopping(form.LoadStopButton, [&] {
                shown = form.LoadProgressBar->isVisible() && form.LoadStopButton->isVisible();
                maximum = form.LoadProgressBar->maximum();
                value = form.LoadProgressBar->value();
                if (way == "click")
                    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                                      form.LoadStopButton->mapTo(&form, form.LoadStopButton->rect().center()));
                else if (way == "close")
                    form.windowHandle()->close();
            });
            if (way == "early Escape")
                QCoreApplication::postEvent(form.valuelist,
                                            new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
            r.read(form);
            after = shownvalues(form);
            visible = form.isVisible();
            stillshown = !form.LoadProgressBar->isHidden() || !form.LoadStopButton->isHidden();
        });
        EXPECT_TRUE(shown);
        if (n < 3) {
            // The file's first piece read, the range its size.
            EXPECT_EQ(maximum, int(big));
            EXPECT_LE(value, 1 << 20);
        }
        EXPECT_TRUE(visible);
        EXPECT_FALSE(stillshown);
        EXPECT_EQ(after, before);
        EXPECT_EQ(output.getblockcount(), 0);
        EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
        recorded.sink.messages.clear();
    }
}

std::string readandway(const ::testing::TestParamInfo<std::tuple<size_t, std::string>>& info)
{
    static const char* const reads[] = {"Palette", "Snapshot", "BetaBasic", "Csw"};
    std::string way = std::get<1>(info.param);
    std::erase(way, ' ');
    return reads[std::get<0>(info.param)] + way;
}

INSTANTIATE_TEST_SUITE_P(EveryReadEachWay, ComposerFileReadEnding,
                         ::testing::Combine(::testing::Values(size_t(0), size_t(1), size_t(2), size_t(3)),
                                            ::testing::Values("click", "close", "early Escape")),
                         readandway);

// A file larger than a load reads is refused before a byte of it is read
// (no display shows), said as every failed read is; the CSW row's bytes go
// through the memory editor, which refuses what is far beyond any block.
TEST_F(ComposerFileReadTest, AFileLargerThanALoadReadsIsRefusedBeforeItIsRead)
{
    const uint64_t huge = uint64_t(TSpectrumFile::maxloadfilesize) + 1;
    const std::string files[] = {sparsefile(folder, "huge.tap", huge), sparsefile(folder, "huge.sna", huge),
                                 sparsefile(folder, "hugebeta.tap", huge),
                                 sparsefile(folder, "huge.csw", uint64_t(16 << 20) + 1)};
    const std::string toolarge = "\" could not be read: " + std::string(loadfailuremessage(lfm_toolarge));
    const std::string expected[] = {"File \"" + files[0] + toolarge, "File \"" + files[1] + toolarge,
                                    "The Beta BASIC loader was not generated: File \"" + files[2] + toolarge,
                                    "File \"" + files[3] + "\" is too big for the byte editor."};
    const std::vector<Tcomposerread> reads = composerreads();
    for (size_t n = 0; n < reads.size(); ++n) {
        const Tcomposerread& r = reads[n];
        SCOPED_TRACE(r.what);
        bool polled = false;
        std::vector<std::string> before, after;
        TSpectrumFile output;
        runcomposer(r.type, output, [&](Tdatablockcomposerform& form) {
            form.composer().loadprogress.setdelay(0);
            r.choose(form, files[n]);
            before = shownvalues(form);
            QTimer::singleShot(0, &form, [&] { polled = true; });
            r.read(form);
            after = shownvalues(form);
        });
        EXPECT_FALSE(polled);
        EXPECT_EQ(after, before);
        ASSERT_EQ(recorded.sink.messages.size(), 1u);
        EXPECT_EQ(recorded.sink.messages[0].text, expected[n]);
        recorded.sink.messages.clear();
    }
}

// A snapshot file that cannot be read, or is gone, is said once with the
// reason, naming the file, as every failed read is.
namespace {

void expectsnapshotreadsaid(TRecordedMessages& recorded, const std::string& file, const std::string& message)
{
    TSpectrumFile output;
    bool visible = false;
    runcomposer(mgt48ksnapshotheader, output, [&](Tdatablockcomposerform& form) {
        composerreads()[1].choose(form, file);
        form.AddAction->trigger();
        visible = form.isVisible();
    });
    EXPECT_TRUE(visible);
    EXPECT_EQ(output.getblockcount(), 0);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, message);
    EXPECT_EQ(recorded.sink.messages[0].kind, message.starts_with("File") ? mk_error : mk_warning);
    recorded.sink.messages.clear();
}

} // namespace

TEST_F(ComposerFileReadTest, ASnapshotThatCannotBeReadIsSaidWithItsReason)
{
    // Mended: "Selected snapshot file not longer exists!" for a file that exists.
    const std::string folderfile = folder.file("folder.sna");
    ASSERT_TRUE(std::filesystem::create_directory(folderfile));
    expectsnapshotreadsaid(recorded, folderfile,
                           "File \"" + folderfile + "\" could not be read: " + loadfailuremessage(lfm_folder));
    // Mended: a file gone since it was chosen said "Selected snapshot file
    // not longer exists!", not the one form of every window.
    expectsnapshotreadsaid(recorded, folder.file("gone.sna"),
                           "File \"" + folder.file("gone.sna") + "\" could not be read: " +
                               loadfailuremessage(lfm_missing));
}

// Mended: the snapshot row read from a cartridge with a damaged record said
// it in two boxes: "Files with missing or damaged records were left out.",
// naming no file, then that the file could not be read, for want of a 48K
// RAM block. One message names the file, with the composer's reason and
// what the reader said.
TEST_F(ComposerFileReadTest, ACartridgeWithADamagedRecordIsSaidInOneMessage)
{
    using namespace mdrbuilder;
    std::vector<Tsector> code = file("game", fileheader(3, 700, 32768, 0) + std::string(700, 'x'), 10);
    code[1].baddata = true;
    const std::string holed =
        folder.write("holed.mdr", image(join({file("note", fileheader(3, 5, 32768, 0) + "hello", 5), code})));
    expectsnapshotreadsaid(recorded, holed,
                           "File \"" + holed +
                               "\" could not be read: Snapshot file does not contain a valid 48k RAM block! Files "
                               "with missing or damaged records were left out.");
}

TEST_F(ComposerFileReadTest, ASnapshotWithoutReadPermissionIsSaidWithItsReason)
{
    const std::string locked = folder.write("locked.sna", composertesting::snafile({}));
    std::filesystem::permissions(locked, std::filesystem::perms::none);
    if (::access(locked.c_str(), R_OK) == 0)
        GTEST_SKIP() << "a file without read permission is read here anyway (root)";
    expectsnapshotreadsaid(recorded, locked,
                           "File \"" + locked + "\" could not be read: " + loadfailuremessage(lfm_denied));
}

// A file whose name has letters beyond ASCII, also beyond Windows-1252, is
// read through the snapshot and palette rows, and every file row shows its
// name as text.
TEST_F(ComposerFileReadTest, ANameWithAnyLettersIsReadAndShown)
{
    // Mended: the name went from the cell's text to the file system without
    // conversion: "gut ü.sna" was "Selected snapshot file not longer exists!".
    const std::string sna = composertesting::snafile({});
    TSpectrumFile plain;
    ASSERT_TRUE(composertesting::readfile(plain, sna, "good.sna"));
    Tulaplusdata palette;
    for (size_t i = 0; i < palette.size(); ++i)
        palette[i] = uint8_t(i * 3 + 1);
    const std::string loader = makeulaplusloader(palette);
    const std::string tap =
        tapheader(0, "palette", uint16_t(loader.size()), 0x8000, uint16_t(loader.size())) + tapblock(0xFF, loader);
    for (const std::string name : {"gut \xC3\xBC", "\xD0\xB8\xD0\xB3\xD1\x80\xD0\xB0 \xC3\xBC"}) {  // "gut ü", "игра ü"
        SCOPED_TRACE(name);
        const std::string snapshot = folder.write(name + ".sna", sna);
        const std::string palettefile = folder.write(name + ".tap", tap);
        const std::string readfile = folder.write(name + ".bin", "bytes");
        TSpectrumFile output;
        std::string snapshotcell;
        runcomposer(mgt48ksnapshotheader, output, [&](Tdatablockcomposerform& form) {
            composerreads()[1].choose(form, snapshot);
            snapshotcell = form.composer().valueofrow(rowoflabel(form, "read from snapshot"));
            form.AddAction->trigger();
        });
        EXPECT_EQ(snapshotcell, filenamecp1252(snapshot));
        EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
        ASSERT_GT(output.getblockcount(), 0);
        EXPECT_EQ(output.getblocktype(0), mgt48ksnapshotheader);
        std::string memory, expected;
        int first, last;
        EXPECT_TRUE(output.getmemory48k(0, output.getblockcount() - 1, memory, first, last));
        EXPECT_TRUE(plain.getmemory48k(0, plain.getblockcount() - 1, expected, first, last));
        EXPECT_TRUE(memory == expected);

        std::string palettecell, bytes, readcell;
        TSpectrumFile none;
        runcomposer(ulapluspalette, none, [&](Tdatablockcomposerform& form) {
            composerreads()[0].choose(form, palettefile);
            clickrowbutton(form, "read from palette file");
            palettecell = form.composer().valueofrow(rowoflabel(form, "read from palette file"));
            bytes = form.ByteEditor->DataBlock();
        });
        EXPECT_EQ(palettecell, filenamecp1252(palettefile));
        EXPECT_EQ(bytes, std::string(palette.begin(), palette.end()));
        runcomposer(filecontent, none, [&](Tdatablockcomposerform& form) {
            form.ByteEditor->OnChooseOpenFile = [&] { return readfile; };
            clickrowbutton(form, "file name");
            readcell = form.composer().valueofrow(rowoflabel(form, "file name"));
        });
        EXPECT_EQ(readcell, filenamecp1252(readfile));
        EXPECT_TRUE(recorded.sink.messages.empty()) << recorded.sink.messages[0].text;
    }
}
