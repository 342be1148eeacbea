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
    const QColor base = QApplication::palette(&edit).color(QPalette::Active, QPalette::Base);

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

// Under a themed palette (a dark desktop theme) a field switched on again used
// to take the style's built-in light background instead of the theme's.
TEST(EditEnabling, EnabledFieldTakesTheBackgroundOfThePaletteInForce)
{
    application();
    const QPalette old = QApplication::palette();
    QPalette dark = old;
    dark.setColor(QPalette::Base, QColor(0x20, 0x22, 0x24));
    dark.setColor(QPalette::Button, QColor(0x40, 0x44, 0x48));
    QApplication::setPalette(dark);
    {
        QLineEdit edit;
        disableedit(nullptr, &edit);
        EXPECT_EQ(edit.palette().color(QPalette::Disabled, QPalette::Base), QColor(0x40, 0x44, 0x48));
        enableedit(nullptr, &edit);
        EXPECT_EQ(edit.palette().color(QPalette::Active, QPalette::Base), QColor(0x20, 0x22, 0x24));
    }
    QApplication::setPalette(old);
}
