// The three small controls: the image list's states and change lock, the
// size grip's corners, lines and drags with the tool window that carries it,
// and the path label.
#include "controls/dockingsizegrip.h"
#include "controls/elidedlabel.h"
#include "controls/pathtext.h"
#include "controls/staticimagelist.h"

#include <QApplication>
#include <QMainWindow>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

namespace {

QImage square(int size, QColor colour)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.fillRect(4, 4, size - 8, size - 8, colour);
    return image;
}

TEST(StaticImageList, CheckableImagesAreGreyWhileUnchecked)
{
    TStaticImageList list;
    list.add(square(16, Qt::red));
    list.add(square(16, Qt::red));
    list.add(square(16, Qt::red));
    list.setcheckableicons("-x");
    EXPECT_FALSE(list.ischeckable(0));
    EXPECT_TRUE(list.ischeckable(1));
    EXPECT_FALSE(list.ischeckable(2));  // beyond the text
    const QPoint inside(8, 8);
    const QRgb grey = qRgb(77 * 255 / 256, 77 * 255 / 256, 77 * 255 / 256);
    EXPECT_EQ(list.stateimage(0, true, false).pixel(inside), qRgb(255, 0, 0));
    EXPECT_EQ(list.stateimage(1, true, false).pixel(inside), grey);
    EXPECT_EQ(list.stateimage(1, true, true).pixel(inside), qRgb(255, 0, 0));
    EXPECT_EQ(list.stateimage(2, true, false).pixel(inside), qRgb(255, 0, 0));

    // Disabled: the ink in the shadow colour, lit one pixel down and right.
    const QImage disabled = list.stateimage(0, false, false);
    const QPalette palette = QApplication::palette();
    EXPECT_EQ(disabled.pixel(inside), palette.color(QPalette::Dark).rgba());
    EXPECT_EQ(disabled.pixel(12, 12), palette.color(QPalette::Light).rgba());
    EXPECT_EQ(qAlpha(disabled.pixel(1, 1)), 0);

    // A border of the border colour around every image.
    list.setdrawborder(true);
    list.setbordercolor(Qt::blue);
    EXPECT_EQ(list.stateimage(0, true, false).pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(list.stateimage(0, true, false).pixel(15, 15), qRgb(0, 0, 255));
    // The icon carries the states for actions.
    const QIcon icon = list.icon(1);
    EXPECT_EQ(icon.pixmap(16, QIcon::Normal, QIcon::Off).toImage().pixel(inside), grey);
    EXPECT_EQ(icon.pixmap(16, QIcon::Normal, QIcon::On).toImage().pixel(inside), qRgb(255, 0, 0));
}

TEST(StaticImageList, ChangesWaitForTheLock)
{
    TStaticImageList list;
    int changes = 0;
    list.OnChange = [&](TStaticImageList&) { ++changes; };
    list.setdrawborder(true);
    list.setdrawborder(true);  // the same value: no change
    EXPECT_EQ(changes, 1);
    list.lockchanges();
    list.lockchanges();
    list.settransparent(false);
    list.setbordercolor(Qt::green);
    list.add(square(16, Qt::red));
    EXPECT_EQ(changes, 1);
    list.unlockchanges();
    EXPECT_EQ(changes, 1);  // still locked once
    list.unlockchanges();
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(list.changelock(), 0);
}

TEST(StaticImageList, ASourceIsDrawnAgainAtEverySize)
{
    TStaticImageList list;
    std::vector<int> drawn;
    list.setimagesource(3, [&](int index, int size) {
        drawn.push_back(size);
        return square(size, QColor(index * 50, 0, 0));
    });
    EXPECT_EQ(list.count(), 3);
    list.setsize(32, 32);
    EXPECT_EQ(list.count(), 3);
    EXPECT_EQ(list.image(2).size(), QSize(32, 32));
    EXPECT_EQ(drawn, (std::vector<int>{16, 16, 16, 32, 32, 32}));
    // Without a source a new size empties the list.
    TStaticImageList plain;
    plain.add(square(16, Qt::red));
    plain.setsize(24, 24);
    EXPECT_EQ(plain.count(), 0);
}

TEST(DockingSizeGrip, CornersRegionsAndLines)
{
    QWidget target;
    target.resize(200, 100);
    target.show();
    TDockingSizeGrip grip(&target);
    EXPECT_EQ(grip.TargetControl(), &target);
    EXPECT_EQ(grip.size(), QSize(16, 16));
    EXPECT_EQ(grip.pos(), QPoint(184, 84));
    struct Tcase {
        TSizeGripCorner corner;
        QPolygon region;
        QPoint position;
        QLine first;
        Qt::CursorShape cursor;
    };
    const Tcase cases[] = {
        {sgc_northwest, QPolygon({{0, 0}, {16, 0}, {0, 16}}), {0, 0}, QLine(0, 1, 1, 0), Qt::SizeFDiagCursor},
        {sgc_northeast, QPolygon({{0, 0}, {16, 0}, {16, 16}}), {184, 0}, QLine(16, 1, 15, 0), Qt::SizeBDiagCursor},
        {sgc_southwest, QPolygon({{0, 0}, {0, 16}, {16, 16}}), {0, 84}, QLine(0, 15, 1, 16), Qt::SizeBDiagCursor},
        {sgc_southeast, QPolygon({{16, 0}, {16, 16}, {0, 16}}), {184, 84}, QLine(16, 15, 15, 16), Qt::SizeFDiagCursor},
    };
    for (const Tcase& c : cases) {
        grip.setcorner(c.corner);
        EXPECT_EQ(grip.regionpoints(), c.region) << c.corner;
        EXPECT_EQ(grip.pos(), c.position) << c.corner;
        // A grip of 16 x 16 draws five groups of three lines.
        const auto lines = grip.griplines();
        ASSERT_EQ(lines.size(), 15u);
        EXPECT_EQ(lines[0].line, c.first);
        EXPECT_FALSE(lines[0].light);
        EXPECT_FALSE(lines[1].light);
        EXPECT_TRUE(lines[2].light);
        grip.updatecursor(5, 5);
        EXPECT_EQ(grip.cursor().shape(), c.cursor);
        grip.updatecursor(0, 5);
        EXPECT_EQ(grip.cursor().shape(), Qt::ArrowCursor);
    }
    // The grip follows its target's size.
    target.resize(300, 150);
    EXPECT_EQ(grip.pos(), QPoint(284, 134));
}

TEST(DockingSizeGrip, DraggingResizesFromTheCorner)
{
    QWidget parent;
    parent.resize(600, 400);
    auto* target = new QWidget(&parent);
    target->setGeometry(100, 100, 200, 100);
    TDockingSizeGrip grip(target);
    grip.setcorner(sgc_northwest);
    parent.show();
    // Dragged by (-10, -5): the left edge 10 pixels left, the top 5 up.
    QTest::mousePress(&grip, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    QTest::mouseMove(&grip, QPoint(-6, -1));
    EXPECT_TRUE(grip.dragging());
    QTest::mouseRelease(&grip, Qt::LeftButton, Qt::NoModifier, QPoint(4, 4));
    EXPECT_FALSE(grip.dragging());
    EXPECT_EQ(target->geometry(), QRect(90, 95, 210, 105));
    EXPECT_EQ(grip.pos(), QPoint(0, 0));
    // South-east: the far edges move.
    grip.setcorner(sgc_southeast);
    grip.resizetarget(20, 10);
    EXPECT_EQ(target->geometry(), QRect(90, 95, 230, 115));
    EXPECT_EQ(grip.pos(), QPoint(214, 99));
}

TEST(DockingSizeGrip, ToolWindowPutsItsGripAwayFromTheDock)
{
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    auto* tool = new TTBSizeGripToolWindow("Tool window", &window);
    tool->setObjectName("ToolWindow");
    int told = 0;
    tool->OnDockChanged = [&](TTBSizeGripToolWindow&) { ++told; };
    window.show();
    const std::pair<Qt::DockWidgetArea, TSizeGripCorner> cases[] = {
        {Qt::TopDockWidgetArea, sgc_southeast},
        {Qt::LeftDockWidgetArea, sgc_southeast},
        {Qt::BottomDockWidgetArea, sgc_northeast},
        {Qt::RightDockWidgetArea, sgc_southwest},
    };
    for (const auto& [area, corner] : cases) {
        window.addDockWidget(area, tool);
        tool->show();
        tool->dockchanged();
        EXPECT_EQ(tool->grip()->Corner(), corner) << area;
        EXPECT_FALSE(tool->grip()->isHidden());
    }
    EXPECT_GE(told, 4);
    tool->setFloating(true);
    EXPECT_TRUE(tool->grip()->isHidden());
    // Docked again at the bottom: the grip reappears in the north-east corner.
    tool->setFloating(false);
    window.addDockWidget(Qt::BottomDockWidgetArea, tool);
    tool->dockchanged();
    EXPECT_FALSE(tool->grip()->isHidden());
    EXPECT_EQ(tool->grip()->Corner(), sgc_northeast);
    EXPECT_EQ(tool->grip()->pos(), QPoint(tool->contentsRect().right() + 1 - 16, tool->contentsRect().top()));
}

TEST(PathText, ShowsThePathShortenedToItsWidth)
{
    TPathText label;
    EXPECT_EQ(label.size(), QSize(30, 20));
    int changes = 0;
    label.OnChange = [&](TPathText&) { ++changes; };
    label.setcaption("/home/user/projects/spectrum/game/loader.asm");
    label.setcaption("/home/user/projects/spectrum/game/loader.asm");
    EXPECT_EQ(changes, 1);
    label.resize(2000, 20);
    EXPECT_EQ(label.displayedtext(), "/home/user/projects/spectrum/game/loader.asm");
    const QFontMetrics metrics(label.font());
    label.resize(metrics.horizontalAdvance("/.../game/loader.asm") + 1, 20);
    EXPECT_EQ(label.displayedtext(), "/.../game/loader.asm");
    EXPECT_LE(metrics.horizontalAdvance(label.displayedtext()), label.width());
    label.resize(metrics.horizontalAdvance("loader.asm") + 1, 20);
    EXPECT_EQ(label.displayedtext(), "loader.asm");
    label.setautosize(true);
    EXPECT_GE(label.width(), metrics.horizontalAdvance("/home/user/projects/spectrum/game/loader.asm"));
    label.setautosize(false);
    // A path is shown as the system writes it, in any letters, shortened
    // or whole. Mended: "Игра" read "????".
    label.setcaption("/home/\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0/caf\xC3\xA9 \xD0\x98.tzx");
    const QString folder = QString::fromUtf8("/home/\u0418\u0433\u0440\u0430/");
    const QString name = QString::fromUtf8("caf\u00E9 \u0418.tzx");
    label.resize(2000, 20);
    EXPECT_EQ(label.displayedtext(), folder + name);
    EXPECT_EQ(label.toolTip(), folder + name);
    label.resize(metrics.horizontalAdvance(name) + 1, 20);
    EXPECT_EQ(label.displayedtext(), name);
}

} // namespace

// A label of a value of any length asks no more room than a usual value,
// shows what its width holds with "..." for the rest, and keeps the whole
// text; its tip holds the text in lines, cut where a screen would end.
TEST(ElidedLabel, ALongTextGivesWayAndIsKeptWhole)
{
    TElidedLabel label;
    label.settext("/usr/bin/fuse --tape /");
    const int usual = label.sizeHint().width();
    EXPECT_EQ(label.toolTip(), "/usr/bin/fuse --tape /");
    label.resize(usual, label.sizeHint().height());
    EXPECT_EQ(label.displayedtext(), "/usr/bin/fuse --tape /");

    const QString text = QString(40000, QLatin1Char('A')) + " /";
    label.settext(text);
    EXPECT_EQ(label.text(), text);
    EXPECT_LE(label.sizeHint().width(), label.fontMetrics().averageCharWidth() * 60 + 2);
    EXPECT_LT(label.minimumSizeHint().width(), usual);
    label.resize(200, label.sizeHint().height());
    EXPECT_TRUE(label.displayedtext().endsWith(QChar(0x2026)));
    EXPECT_LE(label.fontMetrics().horizontalAdvance(label.displayedtext()), 200);

    const struct {
        int length;
        int lines;
        bool cut;
    } rows[] = {{100, 1, false}, {101, 2, false}, {2000, 20, false}, {2001, 20, true}, {40002, 20, true}};
    for (const auto& row : rows) {
        const QString tip = tiptext(QString(row.length, QLatin1Char('x')));
        EXPECT_EQ(tip.count(QLatin1Char('\n')) + 1, row.lines) << row.length;
        EXPECT_EQ(tip.endsWith("..."), row.cut) << row.length;
        EXPECT_EQ(tip.count(QLatin1Char('x')), std::min(row.length, 2000)) << row.length;
    }
}
