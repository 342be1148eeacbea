// The progress window (see progressbarform.h).
#include "shell/progressbarform.h"

#include "uibase/apphelpers.h"
#include "uibase/textbridge.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QProgressBar>
#include <QScreen>
#include <QStyle>
#include <QToolButton>

#include <climits>

TProgressbarForm::TProgressbarForm(QWidget* parent) : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName("ProgressbarForm");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    bar_ = new QProgressBar(this);
    bar_->setObjectName("ProgressBar1");
    bar_->setTextVisible(false);
    stopbutton_ = new QToolButton(this);
    stopbutton_->setObjectName("stopbutton");
    stopbutton_->setToolTip("click here to break the current procedure...");
    stopbutton_->setIcon(style()->standardIcon(QStyle::SP_BrowserStop));
    stopbutton_->setFixedWidth(43);
    layout->addWidget(bar_, 1);
    layout->addWidget(stopbutton_);
    setFixedSize(319, 24);
    connect(stopbutton_, &QToolButton::clicked, this, &TProgressbarForm::stopbuttonClick);
}

void TProgressbarForm::startprogress(int64_t maximum, const std::string& caption, bool breakable)
{
    maximum_ = maximum > 0 ? maximum : 1;
    scale_ = 1;
    while (maximum_ / scale_ > INT_MAX)
        scale_ *= 2;
    bar_->setRange(0, static_cast<int>(std::max<int64_t>(maximum, 0) / scale_));
    bar_->setValue(0);
    setWindowTitle(toqstring(caption));

    savedtitle_ = title_ = QGuiApplication::applicationDisplayName();
    savedcaption_ = mainwindow_ ? mainwindow_->windowTitle() : QString();
    userbreak_ = false;
    stopbutton_->setEnabled(breakable);
    running_ = true;

    previousactive_ = QApplication::activeWindow();
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // Under a modal dialog (a composer reading a file) the window would be
    // blocked like every other: its stop button out of reach, and stepped
    // down behind the dialog. Modal itself, it is the one window that takes
    // input while the run goes on.
    setWindowModality(breakable && QApplication::activeModalWidget() ? Qt::ApplicationModal : Qt::NonModal);
    show();

    if (breakable) {
        // Every state is taken before any window is disabled: disabling a
        // window also disables the menus it owns (top-level widgets too), and
        // a state read after that would keep them disabled for good. Menus
        // and other pop-ups follow their owners and are left alone.
        enabledstates_.clear();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != this && w->windowType() != Qt::Popup && w->windowType() != Qt::ToolTip)
                enabledstates_.emplace_back(w, w->isEnabled());
        for (auto& [window, enabled] : enabledstates_)
            window->setEnabled(false);
    }
}

void TProgressbarForm::setprogress(int64_t position)
{
    bar_->setValue(static_cast<int>(std::clamp<int64_t>(position / scale_, 0, bar_->maximum())));
    QString title = savedtitle_ + " (" + QString::fromStdString(inttotext(position * 100 / maximum_)) + " %)";
    title_ = title;
    if (mainwindow_)
        mainwindow_->setWindowTitle(title);
    // Let the stop button be pressed while a breakable run goes on.
    if (stopbutton_->isEnabled())
        QCoreApplication::processEvents();
}

void TProgressbarForm::stopprogress()
{
    if (!running_)
        return;
    running_ = false;
    title_ = savedtitle_;
    if (mainwindow_)
        mainwindow_->setWindowTitle(savedcaption_);
    if (stopbutton_->isEnabled()) {
        for (auto& [window, enabled] : enabledstates_)
            if (window)
                window->setEnabled(enabled);
        enabledstates_.clear();
    }
    hide();
    setWindowModality(Qt::NonModal);
    if (previousactive_) {
        previousactive_->raise();
        previousactive_->activateWindow();
    }
}

void TProgressbarForm::closeEvent(QCloseEvent* event)
{
    // Closing the window asks for a break, just like the stop button.
    userbreak_ = true;
    event->accept();
}

void TProgressbarForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F1) {
        openhelp(0);
        return;
    }
    QWidget::keyPressEvent(event);
}
