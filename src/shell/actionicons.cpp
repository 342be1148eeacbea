// The icons of the main window's actions (see actionicons.h). Every figure is
// drawn on a 16-unit grid with a dark outline one unit wide; fills come from
// a short palette so related actions share colours (documents white, disks
// blue, adding green, removing red).
#include "shell/actionicons.h"

#include "controls/staticimagelist.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>

const char* const actioniconactions[ai_count] = {
    "FileNewAction", "FileOpenAction", "FileSaveAction", "FileSaveAsAction", "AssembleAction", "ShowFileAction",
    "FileExitAction", "EditCopyAction", "EditCutAction", "EditPasteAction", "EditSelectAllAction",
    "InsertLineAction", "DeleteAction", "InsertFileAction", "SeparateCommandsAction", "ConnectCommandsAction",
    "HexAction", "CharAction", "ToggleColumnsAction", "ErrorWindowAction", "DisplayWindowAction",
    "FoundLabelsWindowAction", "FileDropBoxWindowAction", "ImportFileAction", "DeleteDropboxFileAction",
    "ExportFileAction", "EditFileAction", "OptionsAction", "HelpContextAction", "AboutAction",
};
static_assert(sizeof(actioniconactions) / sizeof(actioniconactions[0]) == ai_count);

namespace {

const QColor ink(40, 44, 52);
const QColor paper(252, 252, 248);
const QColor blue(60, 110, 200);
const QColor lightblue(150, 190, 240);
const QColor green(50, 160, 70);
const QColor red(205, 50, 45);
const QColor yellow(240, 200, 60);
const QColor brown(190, 140, 70);
const QColor grey(150, 155, 165);

void outline(QPainter& p, const QColor& fill)
{
    p.setPen(QPen(ink, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(fill);
}

// A sheet with its top-right corner folded.
void page(QPainter& p, double x, double y, double w, double h)
{
    outline(p, paper);
    QPainterPath sheet;
    sheet.moveTo(x, y);
    sheet.lineTo(x + w - 3, y);
    sheet.lineTo(x + w, y + 3);
    sheet.lineTo(x + w, y + h);
    sheet.lineTo(x, y + h);
    sheet.closeSubpath();
    p.drawPath(sheet);
    p.drawPolyline(QPolygonF({QPointF(x + w - 3, y), QPointF(x + w - 3, y + 3), QPointF(x + w, y + 3)}));
}

void textlines(QPainter& p, double x, double y, double w, int count, const QColor& colour = grey)
{
    p.setPen(QPen(colour, 1.0, Qt::SolidLine, Qt::FlatCap));
    for (int i = 0; i < count; ++i)
        p.drawLine(QPointF(x, y + 2 * i), QPointF(x + w - (i % 2) * 2, y + 2 * i));
}

void disk(QPainter& p, double x, double y, double s)
{
    outline(p, blue);
    p.drawRect(QRectF(x, y, s, s));
    p.setBrush(paper);
    p.drawRect(QRectF(x + 2, y + s / 2, s - 4, s / 2));
    p.setBrush(lightblue);
    p.drawRect(QRectF(x + 3, y, s - 6, s / 3));
}

void plus(QPainter& p, double cx, double cy, const QColor& colour)
{
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::FlatCap));
    p.drawLine(QPointF(cx - 3, cy), QPointF(cx + 3, cy));
    p.drawLine(QPointF(cx, cy - 3), QPointF(cx, cy + 3));
}

void cross(QPainter& p, double cx, double cy, const QColor& colour)
{
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(cx - 2.5, cy - 2.5), QPointF(cx + 2.5, cy + 2.5));
    p.drawLine(QPointF(cx - 2.5, cy + 2.5), QPointF(cx + 2.5, cy - 2.5));
}

void arrow(QPainter& p, QPointF from, QPointF to, const QColor& colour)
{
    p.setPen(QPen(colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(from, to);
    const QPointF d = to - from;
    const double length = std::max(1e-6, std::hypot(d.x(), d.y()));
    const QPointF u = d / length, n(-u.y(), u.x());
    p.drawPolyline(QPolygonF({to - 3 * u + 2.5 * n, to, to - 3 * u - 2.5 * n}));
}

void box(QPainter& p)
{
    outline(p, brown);
    p.drawPolygon(QPolygonF({QPointF(1.5, 7.5), QPointF(14.5, 7.5), QPointF(13.5, 14.5), QPointF(2.5, 14.5)}));
    p.drawLine(QPointF(5, 10.5), QPointF(11, 10.5));
}

void letters(QPainter& p, const char* text, const QColor& colour)
{
    QFont font("Sans Serif");
    font.setPixelSize(9);
    font.setBold(true);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, text);
}

void pencil(QPainter& p)
{
    outline(p, yellow);
    p.drawPolygon(QPolygonF({QPointF(4, 14), QPointF(3, 15.5), QPointF(5.5, 14.5), QPointF(14.5, 5.5),
                             QPointF(12.5, 3.5)}));
    p.drawLine(QPointF(4, 12), QPointF(6, 14));
}

void drawfigure(QPainter& p, int index)
{
    switch (index) {
    case ai_filenew:
        page(p, 3.5, 1.5, 10, 13);
        plus(p, 11, 11, green);
        break;
    case ai_fileopen:
        outline(p, yellow);
        p.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6, 3.5), QPointF(7.5, 5), QPointF(13.5, 5),
                                 QPointF(13.5, 13.5), QPointF(1.5, 13.5)}));
        p.setBrush(QColor(250, 225, 120));
        p.drawPolygon(QPolygonF({QPointF(1.5, 13.5), QPointF(4, 7.5), QPointF(15.5, 7.5), QPointF(13.5, 13.5)}));
        break;
    case ai_filesave:
        disk(p, 2.5, 2.5, 11);
        break;
    case ai_filesaveas:
        disk(p, 1.5, 1.5, 10);
        pencil(p);
        break;
    case ai_assemble:
        outline(p, green);
        p.drawPolygon(QPolygonF({QPointF(4.5, 2.5), QPointF(13.5, 8), QPointF(4.5, 13.5)}));
        break;
    case ai_showfile:
        // A tape cassette: the file of blocks.
        outline(p, grey);
        p.drawRoundedRect(QRectF(1.5, 3.5, 13, 9), 1, 1);
        p.setBrush(paper);
        p.drawRect(QRectF(3.5, 5.5, 9, 3));
        p.setBrush(ink);
        p.drawEllipse(QPointF(6, 7), 1, 1);
        p.drawEllipse(QPointF(10, 7), 1, 1);
        break;
    case ai_fileexit:
        outline(p, brown);
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        arrow(p, QPointF(7, 8), QPointF(15, 8), red);
        break;
    case ai_copy:
        page(p, 1.5, 1.5, 8, 10);
        page(p, 6.5, 4.5, 8, 10);
        break;
    case ai_cut:
        outline(p, Qt::transparent);
        p.drawLine(QPointF(4, 1.5), QPointF(10.5, 10));
        p.drawLine(QPointF(12, 1.5), QPointF(5.5, 10));
        outline(p, red);
        p.drawEllipse(QPointF(4.5, 12), 2.5, 2.5);
        p.drawEllipse(QPointF(11.5, 12), 2.5, 2.5);
        break;
    case ai_paste:
        outline(p, brown);
        p.drawRoundedRect(QRectF(2.5, 2.5, 11, 12.5), 1, 1);
        p.setBrush(grey);
        p.drawRect(QRectF(5.5, 1.5, 5, 3));
        page(p, 5.5, 6.5, 8, 8.5);
        break;
    case ai_selectall:
        p.setPen(QPen(ink, 1.0, Qt::DashLine));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        textlines(p, 4, 5, 8, 4, blue);
        break;
    case ai_insertline:
        textlines(p, 1, 3, 9, 2);
        textlines(p, 1, 12, 9, 2);
        plus(p, 12, 8, green);
        p.setPen(QPen(green, 1.0));
        p.drawLine(QPointF(1, 8), QPointF(7, 8));
        break;
    case ai_deleteline:
        textlines(p, 1, 3, 9, 2);
        textlines(p, 1, 12, 9, 2);
        cross(p, 12, 8, red);
        p.setPen(QPen(red, 1.0));
        p.drawLine(QPointF(1, 8), QPointF(7, 8));
        break;
    case ai_insertfile:
        page(p, 5.5, 1.5, 9, 13);
        arrow(p, QPointF(1, 8), QPointF(9, 8), green);
        break;
    case ai_separatecommands:
        textlines(p, 1, 3, 14, 1, blue);
        arrow(p, QPointF(8, 5), QPointF(8, 11), ink);
        textlines(p, 1, 13, 6, 1, blue);
        textlines(p, 9, 13, 6, 1, blue);
        break;
    case ai_connectcommands:
        textlines(p, 1, 3, 6, 1, blue);
        textlines(p, 9, 3, 6, 1, blue);
        arrow(p, QPointF(8, 5), QPointF(8, 11), ink);
        textlines(p, 1, 13, 14, 1, blue);
        break;
    case ai_hex:
        letters(p, "0x", blue);
        break;
    case ai_char:
        letters(p, "Ab", blue);
        break;
    case ai_togglecolumns:
        outline(p, paper);
        p.drawRect(QRectF(1.5, 2.5, 13, 11));
        p.setBrush(lightblue);
        p.drawRect(QRectF(1.5, 2.5, 13, 3));
        p.drawLine(QPointF(6, 2.5), QPointF(6, 13.5));
        p.drawLine(QPointF(10.5, 2.5), QPointF(10.5, 13.5));
        break;
    case ai_errorwindow:
        outline(p, red);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(QPen(paper, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(8, 4), QPointF(8, 9));
        p.drawPoint(QPointF(8, 12));
        break;
    case ai_displaywindow:
        outline(p, grey);
        p.drawRect(QRectF(1.5, 2.5, 13, 9));
        p.setBrush(ink);
        p.drawRect(QRectF(3, 4, 10, 6));
        p.setBrush(grey);
        p.drawRect(QRectF(5.5, 12.5, 5, 2));
        textlines(p, 4, 5.5, 5, 2, QColor(120, 230, 120));
        break;
    case ai_foundlabelswindow:
        outline(p, yellow);
        p.drawPolygon(QPolygonF({QPointF(1.5, 5.5), QPointF(10, 5.5), QPointF(14.5, 8), QPointF(10, 10.5),
                                 QPointF(1.5, 10.5)}));
        p.setBrush(ink);
        p.drawEllipse(QPointF(10.5, 8), 1, 1);
        break;
    case ai_dropboxwindow:
        box(p);
        page(p, 4.5, 1.5, 7, 6);
        break;
    case ai_importfile:
        box(p);
        arrow(p, QPointF(8, 0.5), QPointF(8, 7), green);
        break;
    case ai_deletedropboxfile:
        box(p);
        cross(p, 8, 4, red);
        break;
    case ai_exportfile:
        box(p);
        arrow(p, QPointF(8, 7), QPointF(8, 0.5), blue);
        break;
    case ai_editfile:
        page(p, 1.5, 1.5, 9, 12);
        pencil(p);
        break;
    case ai_options: {
        // A cog: eight teeth around a ring.
        outline(p, grey);
        QPainterPath cog;
        for (int i = 0; i < 16; ++i) {
            const double angle = i * 3.14159265358979 / 8;
            const double radius = i % 2 ? 5.0 : 7.0;
            const QPointF at(8 + radius * std::cos(angle), 8 + radius * std::sin(angle));
            if (i == 0)
                cog.moveTo(at);
            else
                cog.lineTo(at);
        }
        cog.closeSubpath();
        p.drawPath(cog);
        p.setBrush(paper);
        p.drawEllipse(QPointF(8, 8), 2, 2);
        break;
    }
    case ai_helpcontext:
        outline(p, ink);
        p.drawPolygon(QPolygonF({QPointF(1.5, 1.5), QPointF(1.5, 11), QPointF(4, 8.5), QPointF(6, 13),
                                 QPointF(7.5, 12.3), QPointF(5.5, 8), QPointF(8.5, 8)}));
        p.setPen(blue);
        {
            QFont font("Sans Serif");
            font.setPixelSize(9);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(8, 1, 8, 10), Qt::AlignCenter, "?");
        }
        break;
    case ai_about:
        outline(p, blue);
        p.drawEllipse(QPointF(8, 8), 6.5, 6.5);
        p.setPen(QPen(paper, 2.0, Qt::SolidLine, Qt::RoundCap));
        p.drawPoint(QPointF(8, 4.5));
        p.drawLine(QPointF(8, 7.5), QPointF(8, 11.5));
        break;
    default:
        break;
    }
}

} // namespace

QImage drawactionicon(int index, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 16.0, size / 16.0);
    drawfigure(p, index);
    p.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::string checkableactionicons()
{
    std::string text(ai_count, '-');
    for (int i : {ai_showfile, ai_hex, ai_char, ai_errorwindow, ai_displaywindow, ai_foundlabelswindow,
                  ai_dropboxwindow, ai_helpcontext})
        text[static_cast<size_t>(i)] = 'x';
    return text;
}

void useactionicons(QWidget* form, TStaticImageList& list)
{
    list.setcheckableicons(checkableactionicons());
    list.setimagesource(ai_count, drawactionicon);
    auto assign = [form](TStaticImageList& images) {
        for (int i = 0; i < ai_count; ++i)
            if (auto* action = form->findChild<QAction*>(actioniconactions[i]))
                action->setIcon(images.icon(i));
    };
    assign(list);
    QObject::connect(&list, &TStaticImageList::changed, form, [assign, &list] { assign(list); });
}
