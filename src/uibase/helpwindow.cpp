// The program's help window (see helpwindow.h).
#include "uibase/helpwindow.h"

#include "common/messages.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QPointer<THelpWindow>& theone()
{
    static QPointer<THelpWindow> window;
    return window;
}

// The window outlives every form of the program; the application takes it
// along before it goes itself.
void deletehelpwindow() { delete theone().data(); }

// Gives the help window another owner where it stands. A window that has
// never shown has no place of its own yet (its geometry is 0,0): given that
// place, it opened with its caption above the top of the screen, so it takes
// only its size and is placed as it shows.
void changeowner(QWidget* window, QWidget* owner)
{
    const QRect place = window->geometry();
    const bool placed = window->windowHandle() || window->testAttribute(Qt::WA_Moved);
    window->setParent(owner, window->windowFlags());
    if (placed)
        window->setGeometry(place);
    else
        window->resize(place.size());
}

} // namespace

THelpWindow::THelpWindow(QWidget* parent) : QWidget(parent, Qt::Window)
{
    setObjectName("helpwindow");
    setWindowTitle("Tamsel help");
    auto* toolbar = new QToolBar(this);
    toolbar->setObjectName("HelpToolBar");
    toolbar->setWindowTitle("Help bar");
    toolbar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    browser_ = new QTextBrowser(this);
    browser_->setObjectName("helpbrowser");
    browser_->setOpenLinks(true);
    browser_->setOpenExternalLinks(false);

    auto make = [this, toolbar](const char* name, const char* caption, const char* hint, const QKeySequence& key) {
        auto* action = new QAction(caption, this);
        action->setObjectName(name);
        action->setToolTip(hint);
        if (!key.isEmpty())
            action->setShortcut(key);
        addAction(action);
        toolbar->addAction(action);
        return action;
    };
    BackAction = make("HelpBackAction", "Back", "the page seen before", QKeySequence::Back);
    ForwardAction = make("HelpForwardAction", "Forward", "the page seen after", QKeySequence::Forward);
    ContentsAction = make("HelpContentsAction", "Contents", "the contents of the help", {});
    toolbar->addSeparator();
    BrowserAction = make("HelpBrowserAction", "Open in browser", "shows this page in the desktop's browser", {});
    BackAction->setEnabled(false);
    ForwardAction->setEnabled(false);
    connect(BackAction, &QAction::triggered, browser_, &QTextBrowser::backward);
    connect(ForwardAction, &QAction::triggered, browser_, &QTextBrowser::forward);
    connect(browser_, &QTextBrowser::backwardAvailable, BackAction, &QAction::setEnabled);
    connect(browser_, &QTextBrowser::forwardAvailable, ForwardAction, &QAction::setEnabled);
    connect(ContentsAction, &QAction::triggered, this, [this] {
        if (!contents_.isEmpty())
            browser_->setSource(contents_);
    });
    connect(BrowserAction, &QAction::triggered, this, [this] {
        if (!OnOpenInBrowser || !OnOpenInBrowser(page()))
            showmessage("The desktop has no browser that could show this page.", mk_error);
    });
    connect(browser_, &QTextBrowser::sourceChanged, this, &THelpWindow::updatetitle);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolbar);
    layout->addWidget(browser_, 1);

    // A page of text: about 80 characters wide, most of the screen high.
    const QFontMetrics metrics(browser_->font());
    QSize size(metrics.horizontalAdvance(QString(80, 'x')) + 40, metrics.height() * 40);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    resize(size);
}

bool THelpWindow::showpage(const QUrl& page)
{
    if (!page.isLocalFile() || !QFileInfo(page.toLocalFile()).isFile())
        return false;
    // A modal dialog blocks every window but its own: while one is open,
    // the help window is one of its windows.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == this)
        owner = nullptr;
    if (parentWidget() != owner)
        changeowner(this, owner);
    browser_->setSource(page);
    updatetitle();
    show();
    raise();
    activateWindow();
    emit pageshown(page);
    return true;
}

QUrl THelpWindow::page() const { return browser_->source(); }

void THelpWindow::updatetitle()
{
    const QString title = browser_->documentTitle();
    setWindowTitle(title.isEmpty() ? QString("Tamsel help") : title);
}

void THelpWindow::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

THelpWindow* helpwindow(bool create)
{
    QPointer<THelpWindow>& window = theone();
    if (!window && create && qApp) {
        static bool routine = false;
        if (!routine) {
            qAddPostRoutine(deletehelpwindow);
            routine = true;
        }
        window = new THelpWindow;
    }
    return window.data();
}

void releasehelpwindow(QWidget* dialog)
{
    THelpWindow* window = theone().data();
    if (!window || !dialog || window->parentWidget() != dialog)
        return;
    const bool shown = window->isVisible();
    changeowner(window, nullptr);
    window->setVisible(shown);
}
