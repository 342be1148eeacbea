// The help pages: every help context a window uses has its page in the help
// folder the build writes, no page links to a missing page, F1 opens the page
// of the focused part and the context help opens the page of what is clicked.
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editbytesform.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/headerchangerform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "mainformfixture.h"
#include "shell/apphelpers.h"
#include "shell/helppages.h"
#include "shell/helpwindow.h"
#include "support/helprecorder.h"
#include "shell/optionsform.h"
#include "shell/sourcegridmodel.h"
#include "shell/sourcegridview.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QTreeView>

#include <set>

namespace {

// The help folder the build writes beside the program.
QString helpfolder() { return QString(TAMSEL_BINARY_DIR) + "/help"; }

// The help contexts of a window, its controls and its actions.
void collectcontexts(QWidget* window, std::set<int>& contexts)
{
    if (const int own = helpcontextof(window))
        contexts.insert(own);
    for (QWidget* child : window->findChildren<QWidget*>())
        if (const int context = helpcontextof(child))
            contexts.insert(context);
    for (QAction* action : window->findChildren<QAction*>())
        if (const int context = helpcontextof(action))
            contexts.insert(context);
}

class HelpTest : public TMainformFixture {
protected:
    void SetUp() override
    {
        TMainformFixture::SetUp();
        sethelpfile((helpfolder() + "/index.html").toStdString());
        // No desktop browser: the help shows in the program's own window.
        installurlopener([this](const QUrl&) {
            ++browseropened;
            return false;
        });
    }
    void TearDown() override
    {
        installurlopener(nullptr);
        sethelpfile("");
        TMainformFixture::TearDown();
    }
    std::vector<std::string> opened() const { return shown.names(); }
    THelpRecorder shown;
    int browseropened = 0;
};

} // namespace

TEST_F(HelpTest, EveryHelpContextOfAWindowHasItsPage)
{
    auto form = start();
    std::set<int> contexts;
    collectcontexts(form.get(), contexts);
    Toptionsform options;
    Tfilelistform filewindow;
    Teditbytesform editbytes;
    THeaderChangerForm headerchanger;
    TEditFileAttributesForm attributes;
    Tinsertbufferform insertbuffer;
    for (QWidget* window : std::initializer_list<QWidget*>{&options, &filewindow, &editbytes, &headerchanger,
                                                            &attributes, &insertbuffer})
        collectcontexts(window, contexts);
    // The parts named by the help's contents are all there.
    for (int context : {hc_mainwindow, hc_sourcegrid, hc_assemble, hc_errorwindow, hc_foundlabels, hc_dropbox,
                        hc_insertfile, hc_options, hc_optionsdialog, hc_filewindow})
        EXPECT_TRUE(contexts.contains(context)) << context;
    for (int context : contexts) {
        EXPECT_STRNE(helppageof(context), helppageof(hc_contents)) << "no page row for context " << context;
        EXPECT_TRUE(QFile::exists(helpfolder() + "/" + helppageof(context))) << helppageof(context);
    }
    // Every row of the table names a page that is there, once per context.
    std::set<int> rows;
    for (const Thelppage& row : helppagetable()) {
        EXPECT_TRUE(rows.insert(row.context).second) << row.context;
        EXPECT_TRUE(QFile::exists(helpfolder() + "/" + row.page)) << row.page;
    }
}

TEST(HelpPages, NoPageLinksToAMissingPage)
{
    const QDir folder(helpfolder());
    const QStringList pages = folder.entryList({"*.html"}, QDir::Files);
    for (const char* needed : {"index.html", "gettingstarted.html", "reference.html", "datablocks/index.html"})
        EXPECT_TRUE(folder.exists(needed)) << needed;
    const QString contents = QFileInfo(folder.filePath("index.html")).canonicalFilePath();
    const QRegularExpression link(R"re((?:href|src)="([^"]*)")re");
    int links = 0, pagecount = 0;
    for (QDirIterator it(folder.path(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const QString name = folder.relativeFilePath(path);
        const QDir pagefolder = QFileInfo(path).dir();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        ++pagecount;
        const QString text = QString::fromUtf8(file.readAll());
        bool backtocontents = false;
        for (auto match = link.globalMatch(text); match.hasNext();) {
            QString target = match.next().captured(1);
            target = target.left(target.indexOf('#') < 0 ? target.size() : target.indexOf('#'));
            if (target.isEmpty())
                continue;
            ++links;
            EXPECT_FALSE(target.contains(':')) << name.toStdString() << " links outside: " << target.toStdString();
            EXPECT_TRUE(pagefolder.exists(target)) << name.toStdString() << " -> " << target.toStdString();
            backtocontents |= QFileInfo(pagefolder.filePath(target)).canonicalFilePath() == contents;
        }
        // Every page leads back to the contents.
        if (name != "index.html") {
            EXPECT_TRUE(backtocontents) << name.toStdString();
        }
    }
    EXPECT_GT(pagecount, static_cast<int>(pages.size()));
    EXPECT_GT(links, pagecount);
}

TEST(HelpPages, TheComposerHasAPageForEveryBlockTypeItLists)
{
    const QDir folder(helpfolder() + "/datablocks");
    for (const uint16_t type : composerhelptypes())
        EXPECT_TRUE(folder.exists(QString::number(type) + ".html")) << type;
    QFile contents(folder.filePath("index.html"));
    ASSERT_TRUE(contents.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(contents.readAll());
    for (const blockdescriptortype& row : blockdescriptors)
        if (row.tabset != 0 && !row.displayname.empty()) {
            EXPECT_TRUE(text.contains("href=\"" + QString::number(row.blocktype) + ".html\"")) << row.blocktype;
        }
}

TEST_F(HelpTest, TheComposersHelpOpensThePageOfTheTypeChosen)
{
    Tdatablockcomposerform composer;
    composer.composer().currentblocktype = standardblock;
    composer.HelpAction->trigger();
    composer.composer().currentblocktype = tzxarchiveblock;
    QTest::keyClick(&composer, Qt::Key_F1);
    EXPECT_EQ(opened(), (std::vector<std::string>{"18.html", "53.html"}));
    // A type the composer does not know opens the composer's contents; without
    // the help pages nothing opens.
    composer.composer().currentblocktype = 9999;
    composer.HelpAction->trigger();
    EXPECT_EQ(opened().back(), "index.html");
    sethelpfile("/nonexistent/help/index.html");
    composer.composer().currentblocktype = standardblock;
    composer.HelpAction->trigger();
    EXPECT_EQ(opened().size(), 3u);
}

TEST_F(HelpTest, F1OpensThePageOfTheFocusedPart)
{
    auto form = start();
    form->show();
    form->setfoundlabelswindowvisible(true);
    QApplication::setActiveWindow(form.get());

    form->grid()->setFocus();
    QTest::keyClick(form->grid(), Qt::Key_F1);
    QTreeView* labels = form->findChild<QTreeView*>("FoundLabelsListView");
    labels->setFocus();
    QTest::keyClick(labels, Qt::Key_F1);
    // With no part focused, the main window's own page.
    if (QWidget* focused = QApplication::focusWidget())
        focused->clearFocus();
    QTest::keyClick(form.get(), Qt::Key_F1);
    EXPECT_EQ(opened(), (std::vector<std::string>{"grid.html", "labels.html", "mainwindow.html"}));
}

TEST_F(HelpTest, ContextHelpButtonThenClickOnTheGridOpensTheGridPage)
{
    auto form = start();
    form->show();
    QToolBar* tools = form->findChild<QToolBar*>("ToolsBar");
    ASSERT_NE(tools, nullptr);
    tools->show();
    QWidget* button = tools->widgetForAction(form->HelpContextAction);
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(form->HelpContextAction->isChecked());
    EXPECT_TRUE(opened().empty()); // the button's own click only starts the mode

    QAbstractItemView* grid = form->grid();
    const int lineat = form->model().currentline();
    const QPoint cell = grid->visualRect(grid->model()->index(1, sc_commands)).center(); // line 2
    ASSERT_FALSE(cell.isNull());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(opened(), std::vector<std::string>{"grid.html"});
    EXPECT_FALSE(form->HelpContextAction->isChecked());
    EXPECT_EQ(form->model().currentline(), lineat); // the click showed help, nothing else

    // The mode is over: the next click is the grid's again.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
    EXPECT_EQ(opened().size(), 1u);
    EXPECT_EQ(form->model().currentline(), 2);
}

TEST_F(HelpTest, F1ShowsThePageInTheProgramsOwnHelpWindow)
{
    // Mended: on a desktop without a browser, F1, the Help buttons and the
    // context help showed nothing at all. The pages show in the program's
    // own help window, which follows links, goes back and forward and to the
    // contents; the desktop's browser is used only when asked for.
    auto form = start();
    form->show();
    QApplication::setActiveWindow(form.get());
    form->grid()->setFocus();
    QTest::keyClick(form->grid(), Qt::Key_F1);
    THelpWindow* window = helpwindow(false);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Tamsel help: The source grid");
    EXPECT_EQ(browseropened, 0);
    EXPECT_FALSE(window->browser()->toPlainText().isEmpty());

    // A link of the page, then back, forward and the contents.
    QTextBrowser* browser = window->browser();
    browser->setSource(browser->source().resolved(QUrl("assembling.html")));
    EXPECT_EQ(window->windowTitle(), "Tamsel help: Assembling and the error list");
    ASSERT_TRUE(window->BackAction->isEnabled());
    window->BackAction->trigger();
    EXPECT_EQ(window->windowTitle(), "Tamsel help: The source grid");
    ASSERT_TRUE(window->ForwardAction->isEnabled());
    window->ForwardAction->trigger();
    EXPECT_EQ(window->windowTitle(), "Tamsel help: Assembling and the error list");
    window->ContentsAction->trigger();
    EXPECT_EQ(window->windowTitle(), "Tamsel help: Contents");

    // The browser on request; without one the user is told.
    window->BrowserAction->trigger();
    EXPECT_EQ(browseropened, 1);
    ASSERT_EQ(recorded.sink.messages.size(), 1u);
    EXPECT_EQ(recorded.sink.messages[0].text, "The desktop has no browser that could show this page.");
}

TEST_F(HelpTest, TheHelpWindowCanBeUsedWhileAModalDialogIsOpen)
{
    // A window outside a modal dialog takes no input until the dialog
    // closes: the Help button of a dialog shows the page in a help window
    // that belongs to the dialog for the while.
    Toptionsform options;
    options.setWindowModality(Qt::ApplicationModal);
    options.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &options);
    ASSERT_TRUE(openhelp(hc_optionsdialog));
    EXPECT_EQ(helpwindow()->parentWidget(), &options);
    EXPECT_TRUE(helpwindow()->isWindow());
    EXPECT_EQ(opened(), std::vector<std::string>{"options.html"});
    options.hide();
    ASSERT_TRUE(openhelp(hc_mainwindow));
    EXPECT_EQ(helpwindow()->parentWidget(), nullptr);
}
