// The help window: the program's own viewer of its HTML help pages, so that
// help opens on every desktop, with or without a browser. A text browser
// shows the page; its toolbar goes back and forward through the pages seen,
// to the contents page, and hands the page to the desktop's browser when
// the user asks for it. The window title is the page's title.
//
// There is one help window. While a modal dialog is open it belongs to that
// dialog (a window outside it could not be used until the dialog closes);
// otherwise it stands on its own, and it goes when the application does.
#pragma once

#include <QUrl>
#include <QWidget>

#include <functional>

class QAction;
class QTextBrowser;

class THelpWindow : public QWidget {
    Q_OBJECT
public:
    explicit THelpWindow(QWidget* parent = nullptr);

    // Shows the page (a file, with an optional #fragment) and brings the
    // window to the front; false when the file is not there.
    bool showpage(const QUrl& page);
    // The page shown (empty before the first).
    QUrl page() const;
    QTextBrowser* browser() const { return browser_; }

    // The contents page the Contents button leads to.
    void setcontentspage(const QUrl& page) { contents_ = page; }
    // Hands a page to the desktop's browser (the Open in browser button).
    std::function<bool(const QUrl& page)> OnOpenInBrowser;

    QAction *BackAction, *ForwardAction, *ContentsAction, *BrowserAction;

signals:
    // Every page showpage brought to the front, also the one shown already.
    void pageshown(const QUrl& page);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updatetitle();

    QTextBrowser* browser_;
    QUrl contents_;
};

// The program's help window, made when first asked for (null when create is
// false and there is none yet).
THelpWindow* helpwindow(bool create = true);
// A dialog that goes lets go of the help window it holds: the window stays
// open on its own, where it was.
void releasehelpwindow(QWidget* dialog);
