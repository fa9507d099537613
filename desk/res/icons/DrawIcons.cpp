// Draws VelDesk's icons into PNG files. The PNGs are kept in the repository;
// run this after changing a drawing:
//   ninja -C <build> veldesk_draw_icons && <build>/bin/veldesk_draw_icons desk/res/icons
//
// Toolbar icons are drawn on a 24-unit grid and written at 24 and 48 pixels;
// the program icon on the same grid at 16 to 128 pixels.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <cstdio>
#include <functional>

namespace {

const QColor kInk(40, 44, 52);
const QColor kPaper(255, 255, 255);
const QColor kBlue(33, 102, 204);
const QColor kLightBlue(214, 228, 250);
const QColor kRed(214, 48, 49);
const QColor kGreen(34, 150, 70);
const QColor kGrey(150, 156, 166);
const QColor kYellow(250, 204, 74);

using Drawing = std::function<void(QPainter&)>;

// Builds the pen every outline uses. Round joins and caps soften the ends of short strokes. The
// width is in grid units, so it scales with the painter: after Write's scale of 2 for a 48-pixel
// file, a width of 1.5 covers 3 pixels.
QPen Ink(qreal width = 1.5, QColor colour = kInk) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    pen.setCapStyle(Qt::RoundCap);
    return pen;
}

// A sheet of paper with a folded corner.
void Page(QPainter& p, QRectF r, QColor fill = kPaper) {
    // The outline runs clockwise but cuts the top-right corner 4 units in each direction. The two
    // lines drawn after it trace the flap as an L from the start of the cut, down 4 and across to
    // the right edge.
    const qreal fold = 4;
    QPainterPath path;
    path.moveTo(r.left(), r.top());
    path.lineTo(r.right() - fold, r.top());
    path.lineTo(r.right(), r.top() + fold);
    path.lineTo(r.right(), r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    p.setPen(Ink(1.2));
    p.setBrush(fill);
    p.drawPath(path);
    p.drawLine(QPointF(r.right() - fold, r.top()), QPointF(r.right() - fold, r.top() + fold));
    p.drawLine(QPointF(r.right() - fold, r.top() + fold), QPointF(r.right(), r.top() + fold));
}

// A calendar sheet with a blue header band; answers the area below the band.
QRectF CalendarSheet(QPainter& p, QRectF r) {
    // The sheet is filled first and its outline is drawn again after the band. Without the second
    // outline, the band's blue fill would cover the top border.
    p.setPen(Ink(1.2));
    p.setBrush(kPaper);
    p.drawRoundedRect(r, 1.5, 1.5);
    const QRectF band(r.left(), r.top(), r.width(), 5);
    p.setPen(Qt::NoPen);
    p.setBrush(kBlue);
    // The rounded rectangle alone would round all four corners of the band. Adding a plain
    // rectangle that starts 2 units lower squares the bottom corners, and simplified() merges the
    // two into one outline.
    QPainterPath header;
    header.addRoundedRect(band, 1.5, 1.5);
    header.addRect(QRectF(band.left(), band.top() + 2, band.width(), band.height() - 2));
    p.drawPath(header.simplified());
    p.setPen(Ink(1.2));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r, 1.5, 1.5);
    // Rings of the binding.
    p.setPen(Ink(1.6, kInk));
    // The binding rings start 1.5 units above the sheet's top, so they stick out above it.
    p.drawLine(QPointF(r.left() + 5, r.top() - 1.5), QPointF(r.left() + 5, r.top() + 2));
    p.drawLine(QPointF(r.right() - 5, r.top() - 1.5), QPointF(r.right() - 5, r.top() + 2));
    // Answers the part of the sheet below the 5-unit band. For example, r = (3, 4, 18, 17.5) gives
    // a band bottom of 9 and answers (3, 9, 18, 12.5).
    return QRectF(r.left(), band.bottom(), r.width(), r.bottom() - band.bottom());
}

// The two directions mirror each other around x = 12, for example 4 against 20 and 20.5 against
// 3.5. Each arrow has a shaft from y 9 to 15 and a head from y 4.5 to 19.5, with its point on y
// 12.
void Arrow(QPainter& p, bool right) {
    QPainterPath path;
    if (right) {
        path.moveTo(4, 9);
        path.lineTo(12, 9);
        path.lineTo(12, 4.5);
        path.lineTo(20.5, 12);
        path.lineTo(12, 19.5);
        path.lineTo(12, 15);
        path.lineTo(4, 15);
    } else {
        path.moveTo(20, 9);
        path.lineTo(12, 9);
        path.lineTo(12, 4.5);
        path.lineTo(3.5, 12);
        path.lineTo(12, 19.5);
        path.lineTo(12, 15);
        path.lineTo(20, 15);
    }
    path.closeSubpath();
    p.setPen(Ink(1.2, kBlue.darker(140)));
    p.setBrush(kBlue);
    p.drawPath(path);
}

void Cut(QPainter& p) {
    // Blades crossing at the pivot, handles as rings below.
    p.setPen(Ink(1.8, kGrey.darker(130)));
    p.drawLine(QPointF(7.5, 3), QPointF(14.5, 15));
    p.drawLine(QPointF(16.5, 3), QPointF(9.5, 15));
    p.setPen(Ink(1.8, kRed));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(8, 18), 3.2, 3.2);
    p.drawEllipse(QPointF(16, 18), 3.2, 3.2);
    // The pivot dot is painted last so that it sits on top of both blades.
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(12, 11.6), 1.1, 1.1);
}

void Copy(QPainter& p) {
    Page(p, QRectF(3.5, 2.5, 11, 14));
    // The second page is painted after the first so that it covers the first one's lower right.
    // The text lines go on this front page only.
    Page(p, QRectF(9.5, 7.5, 11, 14));
    p.setPen(Ink(1, kGrey));
    for (qreal y : {12.5, 15.0, 17.5}) p.drawLine(QPointF(12, y), QPointF(18, y));
}

void Paste(QPainter& p) {
    p.setPen(Ink(1.2));
    p.setBrush(QColor(196, 140, 80));
    // The board is drawn, then the clip over its top edge, then the page that overlaps the board.
    p.drawRoundedRect(QRectF(3.5, 4, 13, 17), 1.5, 1.5);
    p.setBrush(kGrey);
    p.drawRoundedRect(QRectF(7, 2.5, 6, 3.5), 1, 1);
    Page(p, QRectF(10.5, 9.5, 10, 12));
    p.setPen(Ink(1, kGrey));
    for (qreal y : {14.0, 16.5, 19.0}) p.drawLine(QPointF(12.5, y), QPointF(18.5, y));
}

void Print(QPainter& p) {
    // Paper in, body, paper out.
    Page(p, QRectF(6.5, 2.5, 11, 8));
    p.setPen(Ink(1.2));
    p.setBrush(QColor(210, 214, 222));
    p.drawRoundedRect(QRectF(2.5, 9.5, 19, 8.5), 2, 2);
    p.setBrush(kPaper);
    p.drawRect(QRectF(6.5, 15, 11, 6.5));
    p.setPen(Ink(1, kGrey));
    p.drawLine(QPointF(8.5, 17.5), QPointF(15.5, 17.5));
    p.drawLine(QPointF(8.5, 19.5), QPointF(13.5, 19.5));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(18.5, 12.5), 1, 1);
}

// Paints a white cross on a filled disc. Its half-arms of 2.8 stay inside the disc's 5.2 radius.
void Plus(QPainter& p, QPointF centre, QColor colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawEllipse(centre, 5.2, 5.2);
    p.setPen(Ink(1.8, kPaper));
    p.drawLine(centre - QPointF(2.8, 0), centre + QPointF(2.8, 0));
    p.drawLine(centre - QPointF(0, 2.8), centre + QPointF(0, 2.8));
}

void NewItem(QPainter& p) {
    Page(p, QRectF(3.5, 2.5, 13, 17));
    p.setPen(Ink(1, kGrey));
    for (qreal y : {7.5, 10.0, 12.5}) p.drawLine(QPointF(6, y), QPointF(13, y));
    // The badge is centred 3 units above the page's bottom right corner, at (16.5, 19.5), so it
    // overlaps the page's edge.
    Plus(p, QPointF(16.5, 16.5), kGreen);
}

void DeleteItem(QPainter& p) {
    p.setPen(Ink(3.2, kRed));
    p.drawLine(QPointF(6, 6), QPointF(18, 18));
    p.drawLine(QPointF(18, 6), QPointF(6, 18));
}

void MoveToDate(QPainter& p) {
    // Two rules divide the body into thirds.
    const QRectF body = CalendarSheet(p, QRectF(2.5, 4, 15, 16));
    p.setPen(Ink(1, kGrey));
    for (int i = 1; i < 3; ++i) {
        const qreal y = body.top() + i * body.height() / 3;
        p.drawLine(QPointF(body.left() + 1, y), QPointF(body.right() - 1, y));
    }
    // A curved arrow jumping into the sheet.
    QPainterPath arc;
    // The curve starts at (22, 21), outside the sheet, whose right edge is at 17.5. It ends at the
    // base of the arrow head, whose point is at x 11 inside the sheet.
    arc.moveTo(22, 21);
    arc.quadTo(22, 13, 14.5, 13);
    p.setPen(Ink(2, kGreen));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    QPainterPath head;
    head.moveTo(11, 13);
    head.lineTo(15.5, 9.5);
    head.lineTo(15.5, 16.5);
    head.closeSubpath();
    p.setPen(Ink(1, kGreen));
    p.setBrush(kGreen);
    p.drawPath(head);
}

void Today(QPainter& p) {
    const QRectF body = CalendarSheet(p, QRectF(3, 4, 18, 17.5));
    // The one day, framed in red.
    const QRectF day(body.center().x() - 4, body.center().y() - 3.6, 8, 7.2);
    p.setPen(Ink(1.8, kRed));
    p.setBrush(QColor(253, 226, 226));
    p.drawRect(day);
    p.setPen(Qt::NoPen);
    p.setBrush(kRed);
    p.drawEllipse(day.center(), 1.4, 1.4);
}

// A calendar grid of the given columns and rows; `mark` cells tinted.
void Grid(QPainter& p, int columns, int rows, std::function<bool(int, int)> mark) {
    // The cells are inset 1.2 units from the body. Example: WeekLayout's body is 19 wide, so the
    // cells are 16.6 wide, each about 2.37 units across.
    const QRectF body = CalendarSheet(p, QRectF(2.5, 3.5, 19, 18));
    const QRectF cells = body.adjusted(1.2, 1.2, -1.2, -1.2);
    const qreal w = cells.width() / columns;
    const qreal h = cells.height() / rows;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(120, 170, 230));
    // Tinted cells are painted before the grid lines, so the lines stay visible over them. mark is
    // asked once for each cell, with zero-based column and row.
    for (int c = 0; c < columns; ++c) {
        for (int r = 0; r < rows; ++r) {
            if (mark(c, r)) p.drawRect(QRectF(cells.left() + c * w, cells.top() + r * h, w, h));
        }
    }
    p.setPen(Ink(0.8, kGrey));
    // Only the inner lines are drawn, from 1 to count − 1. The sheet's own outline serves as the
    // outer edge.
    for (int c = 1; c < columns; ++c) {
        const qreal x = cells.left() + c * w;
        p.drawLine(QPointF(x, cells.top()), QPointF(x, cells.bottom()));
    }
    for (int r = 1; r < rows; ++r) {
        const qreal y = cells.top() + r * h;
        p.drawLine(QPointF(cells.left(), y), QPointF(cells.right(), y));
    }
}

void DayLayout(QPainter& p) {
    // One day: rows of the hours, one block of an item.
    const QRectF body = CalendarSheet(p, QRectF(4, 3.5, 16, 18));
    p.setPen(Ink(0.8, kGrey));
    for (int r = 1; r < 4; ++r) {
        const qreal y = body.top() + r * body.height() / 4;
        p.drawLine(QPointF(body.left() + 1, y), QPointF(body.right() - 1, y));
    }
    p.setPen(Ink(1, kBlue));
    p.setBrush(kLightBlue);
    p.drawRect(QRectF(body.left() + 4, body.top() + body.height() / 4 + 1.5, body.width() - 6,
                      body.height() / 2 - 3));
    p.setPen(Ink(0.8, kGrey));
    p.drawLine(QPointF(body.left() + 3, body.top() + 1), QPointF(body.left() + 3, body.bottom() - 1));
}

// One row of seven columns, with the fourth column (index 3) tinted.
void WeekLayout(QPainter& p) { Grid(p, 7, 1, [](int c, int) { return c == 3; }); }

// Five rows of seven columns; only the cell in column 3, row 2 is tinted.
void MonthLayout(QPainter& p) { Grid(p, 7, 5, [](int c, int r) { return c == 3 && r == 2; }); }

void Person(QPainter& p, QPointF head, qreal scale, QColor colour) {
    p.setPen(Ink(1.1, colour.darker(150)));
    p.setBrush(colour);
    // The head has a radius of 3.1 × scale. The shoulders are two quadratic curves from a point
    // 4.2 × scale below the head's centre, out to 6.2 × scale on each side and down 7.5 × scale.
    // closeSubpath then draws the flat bottom.
    p.drawEllipse(head, 3.1 * scale, 3.1 * scale);
    QPainterPath body;
    const qreal w = 6.2 * scale;
    const QPointF top = head + QPointF(0, 4.2 * scale);
    body.moveTo(top.x() - w, top.y() + 7.5 * scale);
    body.quadTo(top.x() - w, top.y(), top.x(), top.y());
    body.quadTo(top.x() + w, top.y(), top.x() + w, top.y() + 7.5 * scale);
    body.closeSubpath();
    p.drawPath(body);
}

void OtherUsers(QPainter& p) {
    // The smaller, lighter figure is painted first, so the larger one in front covers it.
    Person(p, QPointF(15.5, 6.5), 0.9, QColor(120, 170, 230));
    Person(p, QPointF(9, 8.5), 1.0, kBlue);
}

void Help(QPainter& p) {
    p.setPen(Ink(1.2, kBlue.darker(140)));
    p.setBrush(kBlue);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath mark;
    mark.moveTo(8.6, 9.2);
    // The hook of the question mark is two cubic curves drawn as a thick white stroke. The dot
    // below is a separate filled circle.
    mark.cubicTo(8.6, 5.2, 15.6, 5.2, 15.6, 9.2);
    mark.cubicTo(15.6, 12, 12, 11.6, 12, 14.6);
    p.setPen(Ink(2.4, kPaper));
    p.setBrush(Qt::NoBrush);
    p.drawPath(mark);
    p.setPen(Qt::NoPen);
    p.setBrush(kPaper);
    p.drawEllipse(QPointF(12, 18), 1.5, 1.5);
}

void ProgramIcon(QPainter& p) {
    // A calendar sheet with a clock: the schedule keeper.
    const QRectF body = CalendarSheet(p, QRectF(2, 3, 18, 18.5));
    p.setPen(Ink(0.8, kGrey));
    // The body below the band is split into four columns and three rows. The rules stop 0.8 units
    // short of the body's edges.
    const qreal w = body.width() / 4;
    const qreal h = body.height() / 3;
    for (int c = 1; c < 4; ++c) {
        p.drawLine(QPointF(body.left() + c * w, body.top() + 0.8),
                   QPointF(body.left() + c * w, body.bottom() - 0.8));
    }
    for (int r = 1; r < 3; ++r) {
        p.drawLine(QPointF(body.left() + 0.8, body.top() + r * h),
                   QPointF(body.right() - 0.8, body.top() + r * h));
    }
    p.setPen(Ink(1.3, kRed.darker(130)));
    p.setBrush(kYellow);
    // The clock face has radius 6 around (16.5, 16.5), so it reaches 22.5, beyond the sheet's
    // corner at (20, 21.5) but inside the 24-unit grid.
    const QPointF centre(16.5, 16.5);
    p.drawEllipse(centre, 6, 6);
    p.setPen(Ink(1.4, kInk));
    p.drawLine(centre, centre + QPointF(0, -3.8));
    p.drawLine(centre, centre + QPointF(2.8, 1.2));
}

bool Write(const QString& folder, const QString& name, int size, const Drawing& drawing) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // The image is cleared to transparent before painting, so the corners outside the drawing stay
    // see-through.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Maps the 24-unit grid onto the pixel size: a factor of 2 at 48 pixels, and 16/24 at 16
    // pixels.
    painter.scale(size / 24.0, size / 24.0);
    drawing(painter);
    // Painting is ended before the save so that the image holds every stroke.
    painter.end();
    // Builds the file name from the folder, the name and the size, for example "cut-48.png" inside
    // the folder. A failed save is reported on stderr and answers false.
    const QString path = QStringLiteral("%1/%2-%3.png").arg(folder, name).arg(size);
    if (!image.save(path, "PNG")) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    // The program takes exactly one argument, the folder. Wrong usage exits with 2, any failed
    // file with 1, and otherwise 0.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <icon folder>\n", argv[0]);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    // Creates the folder with any missing parents. Its result is not checked; a failure shows up
    // as failed saves.
    QDir().mkpath(folder);

    // Pairs each file name with its drawing. The lambdas adapt Arrow's direction flag to the
    // Drawing signature.
    const std::pair<const char*, Drawing> toolbar[] = {
        {"cut", Cut},           {"copy", Copy},         {"paste", Paste},
        {"print", Print},       {"new", NewItem},       {"delete", DeleteItem},
        {"previous", [](QPainter& p) { Arrow(p, false); }},
        {"move", MoveToDate},   {"today", Today},
        {"next", [](QPainter& p) { Arrow(p, true); }},
        {"day", DayLayout},     {"week", WeekLayout},   {"month", MonthLayout},
        {"other-users", OtherUsers}, {"help", Help},
    };
    bool ok = true;
    for (const auto& [name, drawing] : toolbar) {
        // Write comes before && ok, so every file is still written after an earlier failure. With
        // ok first, the && would skip every remaining file once one failed.
        for (int size : {24, 48}) ok = Write(folder, name, size, drawing) && ok;
    }
    // The program icon is written under a single name at six sizes.
    for (int size : {16, 24, 32, 48, 64, 128}) ok = Write(folder, "velmora", size, ProgramIcon) && ok;
    return ok ? 0 : 1;
}
