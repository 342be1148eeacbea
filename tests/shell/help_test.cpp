// The help pages: every help context a window uses has its page in the help
// folder the build writes, no page links to a missing page, F1 opens the page
// of the focused part and the context help opens the page of what is clicked.
#include "assembler/asmerrors.h"
#include "blockwindows/composer/composerform.h"
#include "blockwindows/composer/composertable.h"
#include "blockwindows/editors/byteeditor.h"
#include "blockwindows/editors/editbytesform.h"
#include "blockwindows/editors/editfileattributesform.h"
#include "blockwindows/editors/headerchangerform.h"
#include "blockwindows/editors/pulsesequenceeditorform.h"
#include "blockwindows/editors/selectblockform.h"
#include "blockwindows/editors/ulapluspaletteeditorform.h"
#include "blockwindows/filewindow/filelistform.h"
#include "model/loadmessagesink.h"
#include "mainformfixture.h"
#include "controls/databasegrid.h"
#include "controls/modalrun.h"
#include "platform/archives.h"
#include "shell/aboutform.h"
#include "shell/openzipfileform.h"
#include "shell/mainmessages.h"
#include "support/helprecorder.h"
#include "support/messageboxes.h"
#include "support/tapbuilder.h"
#include "support/windowtesting.h"
#include "shell/optionsform.h"
#include "shell/sourcegridmodel.h"
#include "shell/sourcegridview.h"
#include "uibase/apphelpers.h"
#include "uibase/familyapplications.h"
#include "uibase/helppages.h"
#include "uibase/helpwindow.h"
#include "uibase/messagebox.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QDirIterator>
#include <QDockWidget>
#include <QFile>
#include <QGroupBox>
#include <QMainWindow>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

#include <map>
#include <set>

namespace {

// The help folder the build writes beside the program.
QString helpfolder() { return QString(TAMSEL_BINARY_DIR) + "/help"; }

// A click on the action's button in a toolbar of the window, as the window
// system delivers it.
void clicktoolbutton(QMainWindow& window, QAction* action)
{
    QWidget* button = nullptr;
    for (QToolBar* bar : window.findChildren<QToolBar*>())
        if (!button && bar->isVisible())
            button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << action->objectName().toStdString();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(&window, button->rect().center()));
}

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
    // A main window that uses the ROM labels file the program ships, as the
    // pages describe the program.
    std::unique_ptr<Tmainform> startwithromlabels()
    {
        TSafeRegistry registry;
        registry.setrootkey(HKEY_CURRENT_USER);
        EXPECT_TRUE(registry.openkey(getsettingskey(tamselapplication, 1, am_normal), true));
        registry.writestring("RomLabelsFile",
                             std::string(TAMSEL_SOURCE_DIR) + "/resources/ZX-Spectrum ROM labels.asm");
        registry.closekey();
        return start();
    }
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
    Tselectblockform selectblock;
    TPulseSequenceEditorForm pulses;
    TULAPlusPaletteEditorForm palette;
    Tdatablockcomposerform composer;
    for (QWidget* window : std::initializer_list<QWidget*>{&options, &filewindow, &editbytes, &headerchanger,
                                                            &attributes, &insertbuffer, &selectblock, &pulses,
                                                            &palette, &composer})
        collectcontexts(window, contexts);
    // The parts named by the help's contents are all there.
    for (int context : {hc_mainwindow, hc_sourcegrid, hc_assemble, hc_errorwindow, hc_foundlabels, hc_dropbox,
                        hc_insertfile, hc_options, hc_optionsdialog, hc_filewindow, hc_byteeditor, hc_selectblock,
                        hc_paletteeditor, hc_pulseeditor})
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

namespace {

// A name as the screen shows it and the help writes it: no accelerator "&",
// blanks made single, no closing ":" of a label. A menu item keeps its "...":
// it is part of what the menu shows, as a button's lack of one is.
QString screenname(QString text)
{
    text.remove('&');
    text = text.simplified();
    if (text.endsWith(':'))
        text.chop(1);
    return text.trimmed();
}

// Every path through the menus, "File | Open file..." and "Tools | Toolbars ...".
void collectmenupaths(QMenu* menu, const QString& path, std::set<QString>& paths)
{
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        const QString item = path + " | " + screenname(action->text());
        paths.insert(item);
        if (action->menu())
            collectmenupaths(action->menu(), item, paths);
    }
}

void collectmenutexts(const QList<QAction*>& actions, std::set<QString>& names)
{
    for (QAction* action : actions) {
        if (action->isSeparator())
            continue;
        names.insert(screenname(action->text()));
        if (action->menu())
            collectmenutexts(action->menu()->actions(), names);
    }
}

// The texts a window puts on the screen, by which a page may name a part of
// it: its title and those of its toolbars and tool windows, the texts of its
// text buttons and the tooltips of its picture buttons (all that names
// them), tabs, column headers, tree and list items, labels, group titles,
// list boxes' items, and the items of its menus and context menus.
void collectscreennames(QWidget* window, std::set<QString>& names)
{
    std::vector<QWidget*> widgets{window};
    for (QWidget* child : window->findChildren<QWidget*>())
        widgets.push_back(child);
    for (QWidget* widget : widgets) {
        if (widget->isWindow() || qobject_cast<QToolBar*>(widget) || qobject_cast<QDockWidget*>(widget))
            names.insert(screenname(widget->windowTitle()));
        if (auto* tool = qobject_cast<QToolButton*>(widget); tool && !tool->icon().isNull() &&
                                                                 tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
            names.insert(screenname(tool->toolTip()));
        else if (auto* button = qobject_cast<QAbstractButton*>(widget))
            names.insert(screenname(button->text()));
        if (auto* label = qobject_cast<QLabel*>(widget))
            names.insert(screenname(label->text()));
        if (auto* box = qobject_cast<QGroupBox*>(widget))
            names.insert(screenname(box->title()));
        if (auto* tabs = qobject_cast<QTabBar*>(widget))
            for (int tab = 0; tab < tabs->count(); ++tab)
                names.insert(screenname(tabs->tabText(tab)));
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            for (int item = 0; item < combo->count(); ++item)
                names.insert(screenname(combo->itemText(item)));
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && header->model())
            for (int section = 0; section < header->count(); ++section)
                names.insert(screenname(header->model()->headerData(section, header->orientation()).toString()));
        if (auto* tree = qobject_cast<QTreeWidget*>(widget))
            for (QTreeWidgetItemIterator it(tree); *it; ++it)
                for (int column = 0; column < tree->columnCount(); ++column)
                    names.insert(screenname((*it)->text(column)));
        if (auto* menu = qobject_cast<QMenu*>(widget))
            collectmenutexts(menu->actions(), names);
        if (auto* bar = qobject_cast<QMenuBar*>(widget))
            collectmenutexts(bar->actions(), names);
        if (widget->contextMenuPolicy() == Qt::ActionsContextMenu)
            collectmenutexts(widget->actions(), names);
    }
    names.erase(QString());
}

// The text of a piece of a page: tags gone, entities read, blanks and line
// ends made single blanks; an <i> part (a value the message fills in) as
// "\x01".
QString pagetext(QString html)
{
    html.replace(QRegularExpression("<i>.*?</i>", QRegularExpression::DotMatchesEverythingOption), "\x01");
    html.remove(QRegularExpression("<[^>]*>"));
    html.replace("&quot;", "\"").replace("&lt;", "<").replace("&gt;", ">").replace("&#39;", "'").replace("&amp;", "&");
    return html.simplified();
}

// A message of a table as a pattern: "%s" and "%d" take any value.
QRegularExpression messagepattern(const std::string& message)
{
    const QString text = QString::fromStdString(message).simplified();
    QStringList parts;
    for (const QString& part : text.split(QRegularExpression("%[sd]")))
        parts << QRegularExpression::escape(part);
    return QRegularExpression(QRegularExpression::anchoredPattern(parts.join(".+")));
}

} // namespace

TEST_F(HelpTest, EveryMenuPathAndMessageOfThePagesIsTheProgramsOwn)
{
    // Mended: the pages named View | Hexadecimal view, File | Show file,
    // Tools | Context help and Dropbox | Edit file, which no menu has, and
    // quoted "Illegal relativ jump!" where the program says "Too far
    // relative jump in line 13 !". A menu path is written in bold, a
    // message as <samp>; neither may be anything but the program's own, and
    // no path may stand outside bold where this test would not see it.
    auto form = start();
    std::set<QString> paths;
    for (QAction* action : form->menuBar()->actions())
        if (action->menu()) {
            const QString top = screenname(action->text());
            paths.insert(top);
            collectmenupaths(action->menu(), top, paths);
        }
    ASSERT_TRUE(paths.contains("File | Open file..."));
    ASSERT_TRUE(paths.contains("Tools | Toolbars ..."));

    std::vector<std::string> messages;
    for (int code = 0; code < ae_count; ++code)
        messages.push_back(assemblermessage(Tasmerror(code)));
    for (int code = 0; code < aw_count; ++code)
        messages.push_back(assemblerwarning(Tasmwarning(code)));
    for (int code = 0; code < am_count; ++code)
        messages.push_back(assemblerrunmessage(Tasmrunmessage(code)));
    for (const char* message : archivelistmessages)
        messages.push_back(message);
    for (int code = 0; code < mm_count; ++code)
        messages.push_back(mainmessage(Tmainmessage(code)));
    for (int code = 0; code < flm_count; ++code)
        messages.push_back(filelistmessage(Tfilelistmessage(code)));
    for (int code = 0; code < lfm_count; ++code)
        messages.push_back(loadfailuremessage(Tloadfailuremessage(code)));
    std::vector<QRegularExpression> patterns;
    for (const std::string& message : messages)
        if (!message.empty())
            patterns.push_back(messagepattern(message));
    // The patterns themselves: a filled-in message matches, another does not.
    auto known = [&](const QString& text) {
        return std::any_of(patterns.begin(), patterns.end(),
                           [&](const QRegularExpression& p) { return p.match(text).hasMatch(); });
    };
    ASSERT_TRUE(known("Too far relative jump in line 13 !"));
    ASSERT_TRUE(known("Error in line 3, statement 1: Label \"loop\" not found!"));
    ASSERT_FALSE(known("Illegal relative jump!"));

    const QRegularExpression nav(R"re(<p class="nav">.*?</p>)re", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression bold("<b>(.*?)</b>", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression samp("<samp>(.*?)</samp>", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression code("<code>(.*?)</code>", QRegularExpression::DotMatchesEverythingOption);
    const QDir folder(helpfolder());
    int pagecount = 0, pathcount = 0, messagecount = 0;
    for (QDirIterator it(folder.path(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        const std::string name = folder.relativeFilePath(path).toStdString();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        ++pagecount;
        QString html = QString::fromUtf8(file.readAll());
        html.remove(nav);
        for (auto match = bold.globalMatch(html); match.hasNext();) {
            const QString text = pagetext(match.next().captured(1));
            if (!text.contains(" | "))
                continue;
            ++pathcount;
            EXPECT_TRUE(paths.contains(screenname(text))) << name << ": no menu has " << text.toStdString();
        }
        for (auto match = samp.globalMatch(html); match.hasNext();) {
            const QString text = pagetext(match.next().captured(1)).replace('\x01', "x");
            ++messagecount;
            EXPECT_TRUE(known(text)) << name << ": the program has no message " << text.toStdString();
        }
        html.remove(bold).remove(samp);
        for (auto match = code.globalMatch(html); match.hasNext();) {
            const QString text = pagetext(match.next().captured(1));
            EXPECT_FALSE(text.endsWith('!')) << name << ": a message outside <samp>: " << text.toStdString();
        }
        const QString rest = pagetext(html.remove(code));
        EXPECT_FALSE(rest.contains(QRegularExpression(R"re(\b[A-Z]\w+ \| [A-Z])re")))
            << name << ": a menu path outside bold in " << rest.toStdString();
    }
    EXPECT_GT(pagecount, 100);
    EXPECT_GT(pathcount, 20);
    EXPECT_GT(messagecount, 20);
}

TEST_F(HelpTest, EveryNameThePagesGiveIsOnTheScreen)
{
    // Mended: the pages named buttons "Show file dropbox..." and
    // "Compose..." where the screen said "toggle file dropbox" and "Compose".
    // A name written in bold (a button, a menu item, a tab, a column, a
    // field, a window) must be a text the program shows, as it shows it.
    auto form = start();
    form->show();
    std::set<QString> names;
    collectscreennames(form.get(), names);
    collectscreennames(&form->optionsform(), names);
    collectscreennames(&form->aboutform(), names);
    collectscreennames(form->filewindow(), names);
    collectscreennames(helpwindow(), names);
    Tdatablockcomposerform composer;
    Teditbytesform editbytes;
    THeaderChangerForm headerchanger;
    TEditFileAttributesForm attributes;
    Tinsertbufferform insertbuffer;
    Tselectblockform selectblock;
    TPulseSequenceEditorForm pulses;
    TULAPlusPaletteEditorForm palette;
    TOpenZipFileForm archive;
    for (QWidget* window : std::initializer_list<QWidget*>{&composer, &editbytes, &headerchanger, &attributes,
                                                            &insertbuffer, &selectblock, &pulses, &palette, &archive})
        collectscreennames(window, names);
    // The composer's type names and row labels, as its list and grid show them.
    for (const blockdescriptortype& row : blockdescriptors) {
        names.insert(screenname(QString::fromUtf8(row.displayname.data(), int(row.displayname.size()))));
        for (const Ttemplatefield& field : templatefields(row.templ))
            names.insert(screenname(QString::fromStdString(field.label)));
    }
    // The captions the composer takes when the file window asks for a block:
    // an empty tape is offered its empty block with a header.
    TScopedModalHandler captions([&](QDialog& dialog) {
        names.insert(screenname(dialog.windowTitle()));
        return int(QDialog::Rejected);
    });
    recorded.sink.answers = {qa_yes};
    form->openfile(writefile("empty.tap", ""));
    ASSERT_TRUE(names.contains("Add screen header..."));
    ASSERT_TRUE(names.contains("File dropbox window"));
    ASSERT_TRUE(names.contains("Compose"));

    const QRegularExpression nav(R"re(<p class="nav">.*?</p>)re", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression bold("<b>(.*?)</b>", QRegularExpression::DotMatchesEverythingOption);
    const QDir folder(helpfolder());
    int checked = 0;
    for (QDirIterator it(folder.path(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QString html = QString::fromUtf8(file.readAll());
        html.remove(nav);
        for (auto match = bold.globalMatch(html); match.hasNext();) {
            const QString text = screenname(pagetext(match.next().captured(1)));
            if (text.contains(" | "))
                continue;  // a menu path: the test above
            ++checked;
            EXPECT_TRUE(names.contains(text))
                << folder.relativeFilePath(path).toStdString() << ": the screen shows no " << text.toStdString();
        }
    }
    EXPECT_GT(checked, 40);
}

TEST_F(HelpTest, EveryCommandHasOneName)
{
    // Mended: the dropbox's button read "toggle file dropbox", its window
    // "File DropBox window" and its command "Show file dropbox...". A
    // command's button, its menu item and the window it shows say one name.
    auto form = start();
    form->show();
    int buttons = 0;
    for (QToolBar* bar : form->findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        for (QAction* action : bar->actions()) {
            if (action->isSeparator())
                continue;
            auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
            ASSERT_NE(button, nullptr) << action->objectName().toStdString();
            QString name = screenname(action->text());
            while (name.endsWith('.'))
                name.chop(1);
            EXPECT_EQ(screenname(button->toolTip()).toStdString(), name.trimmed().toStdString())
                << action->objectName().toStdString();
            ++buttons;
        }
    EXPECT_GT(buttons, 20);
    const struct {
        const char* action;
        const char* window;
    } windows[] = {{"ErrorWindowAction", "ErrorMessagesToolWindow"},
                   {"DisplayWindowAction", "DisplayToolWindow"},
                   {"FoundLabelsWindowAction", "FoundLabelsToolWindow"},
                   {"FileDropBoxWindowAction", "FileDropBoxToolWindow"}};
    QMenu* toolbars = form->findChild<QMenu*>("Menu_Toolbars");
    ASSERT_NE(toolbars, nullptr);
    emit toolbars->aboutToShow();
    std::set<QString> listed;
    for (QAction* item : toolbars->actions())
        listed.insert(item->text());
    for (const auto& w : windows) {
        auto* action = form->findChild<QAction*>(w.action);
        auto* dock = form->findChild<QDockWidget*>(w.window);
        ASSERT_TRUE(action && dock) << w.action;
        EXPECT_EQ(action->text().toStdString(), dock->windowTitle().toStdString()) << w.action;
        EXPECT_TRUE(listed.contains(dock->windowTitle())) << w.window;
        EXPECT_TRUE(action->statusTip().contains(dock->windowTitle().toLower())) << w.action;
        // The button shows and hides the window it names.
        action->trigger();
        EXPECT_EQ(dock->isVisible(), action->isChecked()) << w.action;
    }
}

namespace {

// The grid column whose header is the caption; -1 for none.
int gridcolumn(Tmainform& form, const QString& caption)
{
    for (int column = 0; column < sc_count; ++column)
        if (form.model().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString() == caption)
            return column;
    return -1;
}

// The pages' text and file names, the pages written by hand and those made
// from the program's tables alike.
std::vector<std::pair<std::string, QString>> helppagetexts()
{
    std::vector<std::pair<std::string, QString>> pages;
    const QDir folder(helpfolder());
    for (QDirIterator it(folder.path(), {"*.html"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            pages.emplace_back(folder.relativeFilePath(path).toStdString(), QString::fromUtf8(file.readAll()));
    }
    return pages;
}

const QRegularExpression exampletable(R"re(<table class="example"([^>]*)>(.*?)</table>)re",
                                      QRegularExpression::DotMatchesEverythingOption);

// The data-* attributes of an example table, by name.
std::map<QString, QString> exampleattributes(const QRegularExpressionMatch& table)
{
    static const QRegularExpression attribute(R"re(data-(\w+)="([^"]*)")re");
    std::map<QString, QString> data;
    for (auto a = attribute.globalMatch(table.captured(1)); a.hasNext();) {
        const QRegularExpressionMatch m = a.next();
        data[m.captured(1)] = m.captured(2);
    }
    return data;
}

// The rows of an example table, each the text of its cells.
std::vector<QStringList> examplerows(const QRegularExpressionMatch& table)
{
    static const QRegularExpression row("<tr>(.*?)</tr>", QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<t[hd]>(.*?)</t[hd]>", QRegularExpression::DotMatchesEverythingOption);
    std::vector<QStringList> rows;
    for (auto r = row.globalMatch(table.captured(2)); r.hasNext();) {
        QStringList cells;
        for (auto c = cell.globalMatch(r.next().captured(1)); c.hasNext();)
            cells << pagetext(c.next().captured(1));
        rows.push_back(cells);
    }
    return rows;
}

} // namespace

TEST_F(HelpTest, TheTStatesThePagesQuoteAreThoseTheGridShows)
{
    // Mended: two pages said a conditional jump shows "taken/not taken"
    // (13/8); the grid shows the time when it does not jump first (DJNZ
    // 8/13). Every pair of T-states a page quotes is what the TS column
    // shows for the statement quoted last before it in its paragraph or
    // table row.
    auto form = start();
    const QRegularExpression block(R"re(<(p|li|tr)\b[^>]*>(.*?)</\1>)re", QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpression piece(R"re(<code>(.*?)</code>|<[^>]*>|\b(\d+/\d+)\b)re",
                                   QRegularExpression::DotMatchesEverythingOption);
    int quoted = 0;
    for (auto [name, html] : helppagetexts()) {
        html.remove(exampletable);
        for (auto b = block.globalMatch(html); b.hasNext();) {
            QString statement;
            for (auto p = piece.globalMatch(b.next().captured(2)); p.hasNext();) {
                const QRegularExpressionMatch m = p.next();
                if (!m.captured(1).isNull()) {
                    statement = pagetext(m.captured(1));
                    continue;
                }
                if (m.captured(2).isNull())
                    continue;
                ++quoted;
                ASSERT_FALSE(statement.isEmpty()) << name << ": " << m.captured(2).toStdString() << " of no statement";
                // The statement on a row labelled as the loops of the pages are.
                form->model().validatecell(1, sc_labels, "loop");
                form->model().validatecell(1, sc_commands, statement.toStdString());
                ASSERT_TRUE(form->assemblesource("")) << name << ": " << statement.toStdString();
                EXPECT_EQ(form->model().cell(1, sc_ts), m.captured(2).toStdString())
                    << name << ": " << statement.toStdString();
            }
        }
    }
    EXPECT_GE(quoted, 5);
}

TEST_F(HelpTest, TheDisassembliesThePagesShowAreThoseTheProgramMakes)
{
    // Mended: the page said that addresses jumps and calls aim at get labels
    // and that a disassembled binary shows T-states; no labels are made and
    // a binary's TS column stays empty. An example table of a page gives
    // bytes, how they come in (a binary file, or a code block at an address)
    // and the rows the grid shows for them, column by column.
    auto form = startwithromlabels();
    int examples = 0;
    for (const auto& [name, html] : helppagetexts())
        for (auto t = exampletable.globalMatch(html); t.hasNext();) {
            const QRegularExpressionMatch table = t.next();
            std::map<QString, QString> data = exampleattributes(table);
            if (data["from"] == "source")
                continue;
            std::string bytes;
            for (const QString& byte : data["bytes"].split(' ', Qt::SkipEmptyParts))
                bytes += char(byte.toInt(nullptr, 16));
            ASSERT_FALSE(bytes.empty()) << name;
            if (data["from"] == "binary") {
                form->openfile(writefile("example.bin", bytes));
            } else {
                ASSERT_EQ(data["from"], "block") << name;
                ASSERT_TRUE(form->loaddatablock(true, bytes, data["address"].toInt()));
            }
            ++examples;
            const std::vector<QStringList> rows = examplerows(table);
            ASSERT_GE(rows.size(), 2u) << name;
            std::vector<int> columns;
            for (const QString& caption : rows[0]) {
                columns.push_back(gridcolumn(*form, caption));
                ASSERT_GE(columns.back(), 0) << name << ": no column " << caption.toStdString();
            }
            EXPECT_EQ(form->model().getlinecount(), int(rows.size()) - 1) << name;
            for (size_t line = 1; line < rows.size(); ++line)
                for (size_t k = 0; k < columns.size() && k < size_t(rows[line].size()); ++k)
                    EXPECT_EQ(form->model().index(int(line) - 1, columns[k]).data().toString().toStdString(),
                              rows[line][k].toStdString())
                        << name << ", row " << line << ", " << rows[0][k].toStdString();
        }
    EXPECT_GE(examples, 2);
}

TEST_F(HelpTest, TheSourcesThePagesShowGiveTheRowsAndLabelsThePagesList)
{
    // Mended: the found labels page said a label takes the type of the code
    // that names it; a label set by "=" or EQU that a JP or CALL named stayed
    // none and the row label of its value took the type, and so did the row
    // "start" at 0 for "jp START". The grid page said the Labels column shows
    // a label without ":". An example table of a page follows the source in
    // the <pre> before it, assembled with the ROM labels file, and gives
    // either the grid's rows (column by column) or rows of the found labels
    // window (by name).
    auto form = startwithromlabels();
    QTreeView* labels = form->findChild<QTreeView*>("FoundLabelsListView");
    ASSERT_NE(labels, nullptr);
    int examples = 0;
    for (const auto& [name, html] : helppagetexts())
        for (auto t = exampletable.globalMatch(html); t.hasNext();) {
            const QRegularExpressionMatch table = t.next();
            std::map<QString, QString> data = exampleattributes(table);
            if (data["from"] != "source")
                continue;
            SCOPED_TRACE(name + ", example " + std::to_string(++examples));
            const qsizetype open = html.lastIndexOf("<pre>", table.capturedStart());
            const qsizetype close = open < 0 ? -1 : html.indexOf("</pre>", open);
            ASSERT_TRUE(open >= 0 && close >= 0 && close < table.capturedStart());
            QString source = html.mid(open + 5, close - open - 5);
            source.replace("&lt;", "<").replace("&gt;", ">").replace("&quot;", "\"").replace("&amp;", "&");
            form->openfile(writefile("example.asm", source.toStdString() + "\n"));
            ASSERT_TRUE(form->assemblesource("")) << source.toStdString();
            const std::vector<QStringList> rows = examplerows(table);
            ASSERT_GE(rows.size(), 2u);
            if (data["window"] == "grid") {
                std::vector<int> columns;
                for (const QString& caption : rows[0]) {
                    columns.push_back(gridcolumn(*form, caption));
                    ASSERT_GE(columns.back(), 0) << "no column " << caption.toStdString();
                }
                ASSERT_GE(form->model().getlinecount(), int(rows.size()) - 1);
                for (size_t line = 1; line < rows.size(); ++line)
                    for (size_t k = 0; k < columns.size() && k < size_t(rows[line].size()); ++k)
                        EXPECT_EQ(form->model().index(int(line) - 1, columns[k]).data().toString().toStdString(),
                                  rows[line][k].toStdString())
                            << "row " << line << ", " << rows[0][k].toStdString();
                continue;
            }
            ASSERT_EQ(data["window"], "labels");
            // The window's columns by their captions, without the colon.
            const QAbstractItemModel& listed = *labels->model();
            std::vector<int> columns;
            int namecolumn = -1;
            for (const QString& caption : rows[0]) {
                int found = -1;
                for (int c = 0; c < listed.columnCount(); ++c) {
                    QString header = listed.headerData(c, Qt::Horizontal).toString();
                    if (header.endsWith(':'))
                        header.chop(1);
                    if (header == caption)
                        found = c;
                }
                ASSERT_GE(found, 0) << "no column " << caption.toStdString();
                if (caption == "Name")
                    namecolumn = int(columns.size());
                columns.push_back(found);
            }
            ASSERT_GE(namecolumn, 0);
            for (size_t line = 1; line < rows.size(); ++line) {
                const QString& label = rows[line][namecolumn];
                int at = -1;
                for (int r = 0; r < listed.rowCount(); ++r)
                    if (listed.index(r, columns[size_t(namecolumn)]).data().toString() == label)
                        at = r;
                ASSERT_GE(at, 0) << "no label " << label.toStdString();
                for (size_t k = 0; k < columns.size() && k < size_t(rows[line].size()); ++k)
                    EXPECT_EQ(listed.index(at, columns[k]).data().toString().toStdString(), rows[line][k].toStdString())
                        << label.toStdString() << ", " << rows[0][k].toStdString();
            }
        }
    EXPECT_GE(examples, 3);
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

// Mended: F1 in the palette editor and in "Selecting datablock..." opened the
// contents, and no page spoke of the byte editor, the pulse-sequence editor,
// the palette editor or the block selection. F1 in every editor opens a page
// that describes it, whichever of its parts has the focus.
TEST_F(HelpTest, F1InEveryEditorOpensThePageThatDescribesIt)
{
    auto form = start();
    Tdatablockcomposerform composer;
    Tselectblockform selectblock;
    TPulseSequenceEditorForm pulses;
    TULAPlusPaletteEditorForm palette;
    Teditbytesform editbytes;
    THeaderChangerForm headerchanger;
    TEditFileAttributesForm attributes;
    Tinsertbufferform insertbuffer;
    struct Tcase {
        const char* what;
        QWidget* window;
        QWidget* focused;
        const char* page;
        const char* heading;  // where the page describes it
    };
    const Tcase cases[] = {
        {"the byte editor in the composer", &composer, composer.ByteEditor, "byteeditor.html", "<h1>The byte editor</h1>"},
        {"the block selection", &selectblock, selectblock.sourceListView, "selectblock.html",
         "<h1>Selecting a block</h1>"},
        {"the pulse-sequence editor", &pulses, pulses.PulseEditor, "pulseeditor.html",
         "<h1>The pulse sequence editor</h1>"},
        {"the palette editor", &palette, palette.RedEdit, "paletteeditor.html", "<h1>The ULA Plus palette editor</h1>"},
        {"the palette editor's window", &palette, &palette, "paletteeditor.html",
         "<h1>The ULA Plus palette editor</h1>"},
        {"the bytes dialog", &editbytes, &editbytes, "editors.html", "<h2 id=\"editbytes\">"},
        {"the header changer", &headerchanger, &headerchanger, "editors.html", "<h2 id=\"headerchanger\">"},
        {"the attributes", &attributes, &attributes, "editors.html", "<h2 id=\"fileattributes\">"},
        {"the buffer dialog", &insertbuffer, insertbuffer.BufferMemo, "editors.html", "<h2 id=\"insertbuffer\">"},
    };
    for (const Tcase& c : cases) {
        SCOPED_TRACE(c.what);
        c.window->show();
        QApplication::setActiveWindow(c.window);
        c.focused->setFocus();
        const size_t before = opened().size();
        QTest::keyClick(c.focused, Qt::Key_F1);
        ASSERT_EQ(opened().size(), before + 1);
        EXPECT_EQ(opened().back(), c.page);
        QFile page(helpfolder() + "/" + c.page);
        ASSERT_TRUE(page.open(QIODevice::ReadOnly));
        EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(c.heading));
        c.window->hide();
    }
    // In the composer, its grid opens the page of the block type chosen.
    composer.show();
    composer.composer().currentblocktype = standardblock;
    composer.valuelist->setFocus();
    QTest::keyClick(composer.valuelist, Qt::Key_F1);
    EXPECT_EQ(opened().back(), "18.html");
}

TEST_F(HelpTest, F1InAMessageBoxOpensThePageOfTheWindowThatAsked)
{
    // Mended: F1 in the boxes "...has been changed..." did nothing. It
    // opens the page of the window that asked (not of the grid that had the
    // focus before), and the help window stays when the box is answered.
    TMessageBoxSink boxes;
    const TScopedMessageSink asking(&boxes);
    std::vector<std::string> questions;
    boxes.OnShowModal = [&](QMessageBox& box) {
        questions.push_back(box.text().toStdString());
        box.setWindowModality(Qt::ApplicationModal);
        box.show();
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused && box.isAncestorOf(focused) ? focused : &box, Qt::Key_F1);
        EXPECT_TRUE(helpwindow()->isVisible());
        box.hide();
        return int(QMessageBox::Cancel);
    };
    // A named document, then an unnamed one: the two texts of the question.
    auto named = start();
    named->openfile(writefile("named.asm", " nop\n"));
    auto unnamed = start();
    for (Tmainform* form : {named.get(), unnamed.get()}) {
        form->show();
        QApplication::setActiveWindow(form);
        form->grid()->setFocus();
        form->model().validatecell(1, sc_commands, "ret");
        ASSERT_TRUE(form->model().modified());
        clicktoolbutton(*form, form->FileNewAction);
    }
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0], "named.asm\r\nhas been changed. Do you want to save it?");
    EXPECT_EQ(questions[1], "Your file has been changed. Do you want to save it?");
    EXPECT_EQ(opened(), (std::vector<std::string>{"mainwindow.html", "mainwindow.html"}));
    // A window whose F1 opens a page of its own choosing (the composer, the
    // page of its block type) gets the F1.
    Tdatablockcomposerform composer;
    composer.composer().currentblocktype = standardblock;
    composer.show();
    QApplication::setActiveWindow(&composer);
    {
        // The composer's own commands ask this; its events name it.
        const TMessageAsker composerasks(&composer);
        EXPECT_FALSE(composer.askadjustblocksize(65535, 70000));
    }
    ASSERT_EQ(questions.size(), 3u);
    EXPECT_EQ(opened().back(), "18.html");
    composer.hide();
    ASSERT_NE(helpwindow(false), nullptr);
    EXPECT_TRUE(helpwindow(false)->isVisible());
    EXPECT_EQ(helpwindow(false)->parentWidget(), nullptr);
}

TEST_F(HelpTest, F1InTheBoxesOfAnOpenThroughTheFileDialogOpensTheMainWindowsPage)
{
    // Mended: just after the file dialog closes no window is active; the
    // boxes that followed had no owner, and F1 in them opened no page. The
    // file window's question about a file without blocks to edit goes over
    // the main window too, but F1 in it opens the file window's page, which
    // explains it (it opened the main window's, which does not); its
    // buttons are Yes and Cancel (they were Yes and No).
    const std::string headers = writefile("headers.tap", tapheader(0, "one", 10, 0));
    const std::string cut = writefile("cut.tap", tapcode("part", 32768, std::string("\x3E\x01\xC9", 3)) +
                                                     tapblock(255, "cut short").substr(0, 6));
    auto form = start();
    form->show();
    std::string chosen;
    form->OnChooseOpenFile = [&] {
        // As the dialog leaves it when it closes.
        QApplication::setActiveWindow(nullptr);
        return chosen;
    };
    TAnsweredBoxes boxes;
    std::vector<QMessageBox::StandardButtons> buttons;
    boxes.OnShown = [&buttons](QMessageBox& box) {
        buttons.push_back(box.standardButtons());
        QTest::keyClick(&box, Qt::Key_F1);
    };
    boxes.answers = {QMessageBox::No, QMessageBox::Cancel, QMessageBox::No, QMessageBox::Ok};
    for (const std::string& file : {headers, cut}) {
        form->model().validatecell(1, sc_commands, "ret");
        ASSERT_TRUE(form->model().modified());
        chosen = file;
        QApplication::setActiveWindow(form.get());
        clicktoolbutton(*form, form->FileOpenAction);
    }
    const std::string texts[] = {
        "Your file has been changed. Do you want to save it?",
        "The file does not contain compatible blocks for editing.\r\nDo you want to add an empty compatible datablock?",
        "Your file has been changed. Do you want to save it?",
        "File \"" + cut + "\" could not be read: Invalid block length!",
    };
    ASSERT_EQ(boxes.boxes.size(), std::size(texts));
    for (size_t k = 0; k < std::size(texts); ++k)
        boxes.expectanswered(k, texts[k], form.get());
    ASSERT_EQ(buttons.size(), std::size(texts));
    EXPECT_EQ(buttons[1], QMessageBox::Yes | QMessageBox::Cancel);
    EXPECT_EQ(opened(), (std::vector<std::string>{"mainwindow.html", "filewindow.html", "mainwindow.html",
                                                  "mainwindow.html"}));
}

// The file window's question about a file without blocks to edit is the
// file window's; the composer its Yes opens speaks for itself: F1 in a box
// the composer shows opens the composer's page. Mended: it opened the file
// window's page, the question's subject still standing.
TEST_F(HelpTest, F1InABoxOfTheComposerAnEmptyFileOpensOpensTheComposersPage)
{
    const std::string headers = writefile("headers.tap", tapheader(0, "one", 10, 0));
    auto form = start();
    form->show();
    TAnsweredBoxes boxes;
    boxes.OnShown = [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_F1); };
    boxes.answers = {QMessageBox::Yes, QMessageBox::Ok};
    int type = -1;
    TScopedModalHandler composing(showandanswer<Tdatablockcomposerform>(
        [&type](Tdatablockcomposerform& composer) {
            type = composer.currentblocktype();
            int row;
            std::string value;
            ASSERT_TRUE(composer.composer().findrowbylabel("pause in ms", row, value));
            const TMessageAsker composerasks(&composer);
            QLineEdit typed("70 000");
            composer.valuelist->itemDelegate()->setModelData(
                &typed, composer.valuelist->gridmodel(), composer.valuelist->gridmodel()->index(row - 1, 1));
        },
        QDialog::Rejected));
    form->openfile(headers);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text.rfind("The value \"70 000\"", 0), 0u) << boxes.boxes[1].text;
    ASSERT_GT(type, 0);
    EXPECT_EQ(opened(), (std::vector<std::string>{"filewindow.html", std::to_string(type) + ".html"}));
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
    // Not shown yet in this process (each test runs in a process of its own).
    const bool fresh = !helpwindow()->windowHandle();
    Toptionsform options;
    options.setWindowModality(Qt::ApplicationModal);
    options.show();
    ASSERT_EQ(QApplication::activeModalWidget(), &options);
    ASSERT_TRUE(openhelp(hc_optionsdialog));
    EXPECT_EQ(helpwindow()->parentWidget(), &options);
    EXPECT_TRUE(helpwindow()->isWindow());
    EXPECT_EQ(opened(), std::vector<std::string>{"options.html"});
    // Shown for the first time, it is placed as it shows (was: put at 0,0,
    // its caption above the top of the screen).
    if (fresh) {
        EXPECT_FALSE(helpwindow()->testAttribute(Qt::WA_Moved));
    }
    // Where the user put it, it stays as its owner changes back.
    helpwindow()->move(130, 140);
    const QRect place = helpwindow()->geometry();
    options.hide();
    ASSERT_TRUE(openhelp(hc_mainwindow));
    EXPECT_EQ(helpwindow()->parentWidget(), nullptr);
    EXPECT_EQ(helpwindow()->geometry(), place);
}
