// Switching an edit field and its companion off and on again.
#include "controls/editenabling.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QStyle>
#include <gtest/gtest.h>

namespace {
QApplication& application()
{
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance())
                                   ? qobject_cast<QApplication*>(QCoreApplication::instance())
                                   : new QApplication(argc, argv);
    return *app;
}
} // namespace

TEST(EditEnabling, DisabledFieldTakesTheButtonColourAndComesBack)
{
    application();
    QCheckBox companion;
    QLineEdit edit;
    const QColor button = edit.palette().color(QPalette::Active, QPalette::Button);
    const QColor base = edit.style()->standardPalette().color(QPalette::Active, QPalette::Base);

    disableedit(&companion, &edit);
    EXPECT_FALSE(companion.isEnabled());
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base), button);

    enableedit(&companion, &edit);
    EXPECT_TRUE(companion.isEnabled());
    EXPECT_TRUE(edit.isEnabled());
    EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), base);

    // Without a companion only the field changes.
    disableedit(nullptr, &edit);
    EXPECT_FALSE(edit.isEnabled());
    EXPECT_TRUE(companion.isEnabled());
}
