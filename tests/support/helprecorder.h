// For window tests of the help: the pages the program's help window shows,
// recorded from the moment the recorder is made, by file name. The window
// is closed again when the recorder goes.
#pragma once

#include "uibase/helpwindow.h"

#include <QFileInfo>
#include <QObject>
#include <QTextBrowser>
#include <QUrl>

#include <string>
#include <vector>

class THelpRecorder {
public:
    THelpRecorder()
    {
        connection_ = QObject::connect(helpwindow(), &THelpWindow::pageshown,
                                       [this](const QUrl& page) { pages.push_back(page); });
    }
    ~THelpRecorder()
    {
        QObject::disconnect(connection_);
        if (THelpWindow* window = helpwindow(false))
            window->close();
    }
    THelpRecorder(const THelpRecorder&) = delete;
    THelpRecorder& operator=(const THelpRecorder&) = delete;

    // The file names of the pages shown, in order.
    std::vector<std::string> names() const
    {
        std::vector<std::string> result;
        for (const QUrl& page : pages)
            result.push_back(QFileInfo(page.toLocalFile()).fileName().toStdString());
        return result;
    }
    // The help window's title and the page it shows now.
    static QString title() { return helpwindow()->windowTitle(); }
    static QUrl page() { return helpwindow()->page(); }

    std::vector<QUrl> pages;

private:
    QMetaObject::Connection connection_;
};
