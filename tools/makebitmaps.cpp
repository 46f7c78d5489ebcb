// Draws the program's bitmaps (buttons, button bar, backgrounds) into
// src/resources/bitmaps and writes the kit's resource list src/kit/bitmaps.qrc.
//
// Build and run from the repository's top folder:
//   g++ -std=c++20 -fPIC tools/makebitmaps.cpp -o /tmp/makebitmaps $(pkg-config --cflags --libs Qt6Gui)
//   QT_QPA_PLATFORM=offscreen /tmp/makebitmaps .
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QTextStream>

#include <functional>
#include <map>

namespace {

// Shared palette, so icons and backgrounds use the same few colours.
const QColor kTeal(0, 128, 128);
const QColor kNavy(20, 50, 120);
const QColor kInk(40, 40, 40);
const QColor kPaper(250, 250, 240);
const QColor kGreen(0, 150, 0);
const QColor kRed(200, 0, 0);
const QColor kGold(230, 170, 20);

using Draw = std::function<void(QPainter&)>;

// Round caps and joins keep the ends and corners of thick strokes (up to 4 units) smooth at 32
// pixels.
QPen pen(const QColor& c, qreal w) { return QPen(c, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin); }

// Every icon is drawn on a 32 x 32 grid.
void sheet(QPainter& p, QRectF r = {7, 3, 18, 24})
{
    // Leaves its pen and brush set, so callers that draw after it set their own first.
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(pen(QColor(150, 150, 150), 1));
    // Ruled lines start 6 below the top, every 4 units, inset 3 from each side; with the default
    // rect (top 3, bottom 27) they fall at y = 9, 13, 17 and 21, because 25 fails the check
    // against 25.
    for (qreal y = r.top() + 6; y < r.bottom() - 2; y += 4)
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
}

void check(QPainter& p)
{
    p.setPen(pen(kGreen, 4));
    p.drawPolyline(QPolygonF({QPointF(5, 17), QPointF(13, 25), QPointF(27, 7)}));
}

// Default box 7 to 25 centres the cross on the grid; trash and intervalDelete pass a small box and
// a thinner pen for a corner mark.
void cross(QPainter& p, QRectF r = {7, 7, 18, 18}, qreal w = 4)
{
    p.setPen(pen(kRed, w));
    p.drawLine(r.topLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomLeft());
}

void door(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(150, 90, 40));
    p.drawRect(QRectF(6, 3, 14, 26));
    p.setBrush(QColor(255, 255, 255));
    // The knob at (17,16) is where the red arrow starts; it runs right to x = 29, past the door's
    // edge at 20.
    p.drawEllipse(QPointF(17, 16), 1.3, 1.3);
    p.setPen(pen(kRed, 3));
    p.drawLine(QPointF(16, 16), QPointF(29, 16));
    p.drawPolyline(QPolygonF({QPointF(24, 11), QPointF(29, 16), QPointF(24, 21)}));
}

void lens(QPainter& p, QPointF c = {13, 13}, qreal r = 8)
{
    p.setPen(pen(QColor(90, 60, 30), 4));
    // The handle starts 0.7r along the diagonal, about r out because 0.7 times the square root of
    // 2 is 0.99, so it meets the rim; the glass drawn next covers its inner end. With (13,13) and
    // r 8 it runs from (18.6,18.6) to (28.2,28.2).
    p.drawLine(c + QPointF(r * 0.7, r * 0.7), c + QPointF(r * 1.9, r * 1.9));
    p.setPen(pen(kInk, 2));
    // The gradient's centre is moved up and left by r/3, which puts the white highlight off-centre
    // on the glass.
    QRadialGradient g(c - QPointF(r / 3, r / 3), r);
    g.setColorAt(0, QColor(255, 255, 255));
    g.setColorAt(1, QColor(150, 200, 240));
    p.setBrush(g);
    p.drawEllipse(c, r, r);
}

void pencil(QPainter& p)
{
    // The sheet is moved left to x 4 to 22 to leave room on the right for the pencil.
    sheet(p, {4, 3, 18, 24});
    p.setPen(pen(kInk, 1));
    p.setBrush(kGold);
    QPolygonF body({QPointF(26, 6), QPointF(30, 10), QPointF(16, 24), QPointF(12, 20)});
    p.drawPolygon(body);
    p.setBrush(QColor(240, 200, 160));
    p.drawPolygon(QPolygonF({QPointF(12, 20), QPointF(16, 24), QPointF(10, 26)}));
}

void plus(QPainter& p)
{
    // The plus sits at (24,22) with arms of 6, over the lower right corner of the shifted sheet.
    sheet(p, {4, 3, 18, 24});
    p.setPen(pen(kGreen, 4));
    p.drawLine(QPointF(24, 16), QPointF(24, 28));
    p.drawLine(QPointF(18, 22), QPointF(30, 22));
}

void trash(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(180, 180, 190));
    p.drawRect(QRectF(9, 10, 14, 18));
    p.drawRect(QRectF(6, 6, 20, 4));
    p.drawRect(QRectF(13, 3, 6, 3));
    p.setPen(pen(QColor(100, 100, 110), 1.5));
    // Three slats at x = 12, 16 and 20 inside the body, which spans 9 to 23.
    for (qreal x = 12; x <= 20; x += 4)
        p.drawLine(QPointF(x, 13), QPointF(x, 25));
    cross(p, {18, 18, 11, 11}, 3);
}

void printer(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kPaper);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(120, 120, 130));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(kPaper);
    // The output sheet is drawn after the body so it covers the body's lower part.
    p.drawRect(QRectF(9, 19, 14, 10));
    p.setPen(pen(QColor(150, 150, 150), 1));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26), QPointF(21, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
}

void eye(QPainter& p)
{
    sheet(p, {3, 2, 16, 20});
    QPainterPath path;
    // Two quadratic curves from (8,22) to (30,22), one bending up and one down, make the eye's
    // outline; the pupil sits at its middle.
    path.moveTo(8, 22);
    path.quadTo(19, 12, 30, 22);
    path.quadTo(19, 32, 8, 22);
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawPath(path);
    p.setBrush(kNavy);
    p.drawEllipse(QPointF(19, 22), 3.5, 3.5);
}

void stack(QPainter& p)
{
    // Drawn back to front, each sheet 3 units lower and further left, so the last one is on top.
    sheet(p, {11, 2, 16, 20});
    sheet(p, {8, 5, 16, 20});
    sheet(p, {5, 8, 16, 20});
    p.setPen(pen(kTeal, 2));
    p.drawLine(QPointF(8, 23), QPointF(18, 23));
}

void tree(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.drawLine(QPointF(8, 9), QPointF(8, 26));
    // Branches at y = 14, 20 and 26 each end at x 14, where a gold box 5 high is centred on them.
    for (qreal y : {14.0, 20.0, 26.0})
        p.drawLine(QPointF(8, y), QPointF(14, y));
    p.setBrush(kTeal);
    p.drawRect(QRectF(4, 3, 9, 6));
    p.setBrush(kGold);
    for (qreal y : {14.0, 20.0, 26.0})
        p.drawRect(QRectF(14, y - 2.5, 14, 5));
}

void book(QPainter& p, const QColor& cover)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kPaper);
    // The page block is drawn first, 3 right and 2 down, so the cover drawn over it leaves only
    // its edge showing.
    p.drawRect(QRectF(8, 5, 19, 24));
    p.setBrush(cover);
    p.drawRect(QRectF(5, 3, 19, 24));
    p.setPen(pen(QColor(255, 255, 255), 1.5));
    p.drawLine(QPointF(9, 3), QPointF(9, 27));
    p.drawLine(QPointF(12, 10), QPointF(21, 10));
    p.drawLine(QPointF(12, 14), QPointF(21, 14));
}

void gear(QPainter& p, QPointF c = {16, 16}, qreal r = 10)
{
    QPainterPath path;
    // Sixteen points π/8 apart, alternating radius r and 0.75r, trace eight teeth.
    for (int i = 0; i < 16; ++i) {
        const qreal a = i * M_PI / 8;
        const qreal rr = (i % 2) ? r * 0.75 : r;
        const QPointF pt = c + QPointF(std::cos(a) * rr, std::sin(a) * rr);
        i ? path.lineTo(pt) : path.moveTo(pt);
    }
    path.closeSubpath();
    // QPainterPath fills odd-even by default, so the inner circle is left unfilled and reads as
    // the hub's hole.
    path.addEllipse(c, r * 0.3, r * 0.3);
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(150, 160, 175));
    p.drawPath(path);
}

void roundArrow(QPainter& p, const QColor& c, QRectF box = {6, 6, 20, 20})
{
    p.setPen(pen(c, 3));
    p.setBrush(Qt::NoBrush);
    // Qt angles are in sixteenths of a degree; the arc runs from 30° for 270° to 300°, leaving a
    // gap on the right.
    p.drawArc(box, 30 * 16, 270 * 16);
    // The head sits at the arc's 30° start, with y subtracted because y grows downward; for the
    // default box centred at (16,16) with radius 10 that is about (24.7,11).
    const QPointF tip(box.center().x() + box.width() / 2 * std::cos(M_PI / 6),
                      box.center().y() - box.height() / 2 * std::sin(M_PI / 6));
    p.setBrush(c);
    p.setPen(pen(c, 1));
    p.drawPolygon(QPolygonF({tip + QPointF(-6, -2), tip + QPointF(4, -4), tip + QPointF(1, 6)}));
}

void calendarPage(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(4, 6, 24, 22));
    p.setBrush(kRed);
    p.drawRect(QRectF(4, 6, 24, 6));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    // Three rows of four day blocks, 5.5 apart across and 4 down, under the red band.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
            p.drawRect(QRectF(7 + c * 5.5, 15 + r * 4, 3, 2.5));
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(10, 3), QPointF(10, 8));
    p.drawLine(QPointF(22, 3), QPointF(22, 8));
}

void disk(QPainter& p, const QColor& arrow, bool out)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kNavy);
    p.drawRect(QRectF(3, 3, 22, 24));
    p.setBrush(QColor(220, 220, 220));
    p.drawRect(QRectF(8, 3, 12, 8));
    p.setBrush(QColor(255, 255, 255));
    p.drawRect(QRectF(7, 16, 14, 11));
    p.setPen(pen(arrow, 3));
    // out runs the arrow from y 14 to 28 with arms at y1 - 5, a head pointing down; otherwise it
    // runs from 28 to 14 with arms at y1 + 5, pointing up.
    const qreal y0 = out ? 14 : 28, y1 = out ? 28 : 14;
    p.drawLine(QPointF(26, y0), QPointF(26, y1));
    const qreal d = out ? -5 : 5;
    p.drawPolyline(QPolygonF({QPointF(21, y1 + d), QPointF(26, y1), QPointF(31, y1 + d)}));
}

void lockIcon(QPainter& p)
{
    sheet(p, {3, 2, 16, 22});
    p.setPen(pen(kInk, 2.5));
    p.setBrush(Qt::NoBrush);
    // The shackle is the top half of an ellipse; the gold body drawn next covers its two ends.
    p.drawArc(QRectF(16, 9, 10, 12), 0, 180 * 16);
    p.setPen(pen(kInk, 1.5));
    p.setBrush(kGold);
    p.drawRect(QRectF(14, 15, 14, 12));
}

void flag(QPainter& p)
{
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(7, 3), QPointF(7, 29));
    p.setPen(pen(kInk, 1));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 5; ++c) {
            // Colour alternates on the parity of row plus column, giving the checker pattern.
            p.setBrush((r + c) % 2 ? QColor(255, 255, 255) : kInk);
            p.drawRect(QRectF(8 + c * 4, 4 + r * 3.5, 4, 3.5));
        }
}

void scales(QPainter& p)
{
    p.setPen(pen(kInk, 2));
    p.drawLine(QPointF(16, 4), QPointF(16, 27));
    p.drawLine(QPointF(9, 27), QPointF(23, 27));
    p.drawLine(QPointF(5, 8), QPointF(27, 8));
    p.setPen(pen(kInk, 1));
    p.setBrush(kGold);
    // One pan at each end of the beam: two strings fall outward, and a chord from 180° sweeping
    // 180° draws the lower half of an ellipse as the bowl.
    for (qreal x : {7.0, 25.0}) {
        p.drawLine(QPointF(x - 1, 8), QPointF(x - 5, 17));
        p.drawLine(QPointF(x + 1, 8), QPointF(x + 5, 17));
        p.drawChord(QRectF(x - 6, 12, 12, 10), 180 * 16, 180 * 16);
    }
}

void badge(QPainter& p, const QString& text, const QColor& back)
{
    sheet(p, {8, 2, 18, 24});
    p.setPen(pen(kInk, 1));
    p.setBrush(back);
    p.drawRoundedRect(QRectF(2, 16, 28, 13), 3, 3);
    // Text is 8 pixels, bold, centred in the band across the lower part of the sheet; longer
    // labels such as FCONT must fit its 28 units.
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(8);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(255, 255, 255));
    p.drawText(QRectF(2, 16, 28, 13), Qt::AlignCenter, text);
}

void buildings(QPainter& p)
{
    p.setPen(pen(kInk, 1.2));
    p.setBrush(QColor(170, 180, 200));
    p.drawRect(QRectF(3, 10, 10, 19));
    p.setBrush(QColor(200, 170, 140));
    p.drawRect(QRectF(19, 6, 10, 23));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 200));
    // Four rows of two 2 by 2 windows per building, the right building's rows 4 units higher
    // because it is taller.
    for (int r = 0; r < 4; ++r) {
        p.drawRect(QRectF(5, 13 + r * 4, 2, 2));
        p.drawRect(QRectF(9, 13 + r * 4, 2, 2));
        p.drawRect(QRectF(21, 9 + r * 4, 2, 2));
        p.drawRect(QRectF(25, 9 + r * 4, 2, 2));
    }
    p.setPen(pen(kTeal, 2));
    p.drawLine(QPointF(11, 4), QPointF(21, 4));
    p.drawPolyline(QPolygonF({QPointF(18, 1.5), QPointF(21, 4), QPointF(18, 6.5)}));
}

void calculator(QPainter& p)
{
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(70, 70, 80));
    p.drawRoundedRect(QRectF(6, 2, 20, 28), 2, 2);
    p.setBrush(QColor(190, 220, 190));
    p.drawRect(QRectF(9, 5, 14, 6));
    p.setPen(Qt::NoPen);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) {
            // Only the key at column 2 of row 3, bottom right, is gold.
            p.setBrush(c == 2 && r == 3 ? kGold : QColor(230, 230, 230));
            p.drawRect(QRectF(9 + c * 5, 14 + r * 4, 3.5, 2.8));
        }
}

// Drawn to the given size, not to the 32 grid.
void arrow(QPainter& p, bool left, QSize size)
{
    const qreal w = size.width(), h = size.height();
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(240, 240, 250));
    g.setColorAt(1, QColor(190, 200, 220));
    p.setPen(pen(QColor(120, 120, 140), 1));
    p.setBrush(g);
    // The frame is inset by half a pixel so its 1-pixel pen lands on pixel centres and stays
    // inside the image.
    p.drawRoundedRect(QRectF(0.5, 0.5, w - 1, h - 1), 3, 3);
    p.setPen(pen(kNavy, 1));
    p.setBrush(kNavy);
    const qreal cx = w / 2, cy = h / 2;
    // The triangle is 11 wide and 14 tall around the centre, its point at cx - 6 for left or cx +
    // 6 for right.
    QPolygonF tri = left ? QPolygonF({QPointF(cx - 6, cy), QPointF(cx + 5, cy - 7), QPointF(cx + 5, cy + 7)})
                         : QPolygonF({QPointF(cx + 6, cy), QPointF(cx - 5, cy - 7), QPointF(cx - 5, cy + 7)});
    p.drawPolygon(tri);
}

// A brick wall in soft colours: the main window's background.
void bricks(QPainter& p, QSize size)
{
    p.fillRect(QRect(QPoint(0, 0), size), QColor(214, 206, 196));
    p.setPen(QPen(QColor(236, 230, 222), 2));
    // Bricks are 48 by 20; odd rows move their joints by half a brick, 24. For 800 by 600 that is
    // 30 rows.
    const int bw = 48, bh = 20;
    for (int row = 0; row * bh < size.height(); ++row) {
        const int y = row * bh;
        p.drawLine(0, y, size.width(), y);
        for (int x = (row % 2) * bw / 2; x < size.width(); x += bw)
            p.drawLine(x, y, x, y + bh);
    }
}

void title(QPainter& p, QRectF r, const QString& text, int px, const QColor& c)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    f.setPixelSize(px);
    f.setBold(true);
    p.setFont(f);
    p.setPen(c);
    p.drawText(r, Qt::AlignCenter, text);
}

// The change of company's picture: the program's scales and name above the
// strip where the company is typed (the lowest sixth).
void opening(QPainter& p, QSize size)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(225, 240, 240));
    g.setColorAt(1, QColor(160, 205, 205));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    // Starting at -height lets the 45° lines, each from (x, bottom) to (x + height, top), cover
    // the left corner too; they are 14 apart.
    for (int x = -size.height(); x < size.width(); x += 14)
        p.drawLine(x, size.height(), x + size.height(), 0);
    const qreal h = size.height();
    p.save();
    // Scaled 3 times, the 32-unit picture is 96 wide, so moving it to half the width minus 48
    // centres it across.
    p.translate(size.width() / 2.0 - 48, h * 0.08);
    p.scale(3, 3);
    scales(p);
    p.restore();
    // The titles take the bands from 36% to 56% and 56% to 66% of the height, above the strip left
    // free at the bottom.
    title(p, QRectF(0, h * 0.36, size.width(), h * 0.2), QStringLiteral("Pemk"), 64, kNavy);
    title(p, QRectF(0, h * 0.56, size.width(), h * 0.1), QStringLiteral("Contabilidade"), 24, kTeal);
}

void banner(QPainter& p, QSize size)
{
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, kTeal);
    g.setColorAt(1, kNavy);
    p.fillRect(QRect(QPoint(0, 0), size), g);
    p.setRenderHint(QPainter::Antialiasing);
    p.save();
    // At 2.5 times the picture is 80 units, so half the height minus 40 centres it vertically; the
    // titles start at x 130, to its right.
    p.translate(40, size.height() / 2.0 - 40);
    p.scale(2.5, 2.5);
    scales(p);
    p.restore();
    title(p, QRectF(130, 20, size.width() - 150, 90), QStringLiteral("Pemk"), 64, QColor(255, 255, 255));
    title(p, QRectF(130, 110, size.width() - 150, 40), QStringLiteral("Contabilidade"), 24,
          QColor(220, 240, 240));
}

// A sheet of entries: lines with a debit and a credit column, a pencil over them.
void entriesSheet(QPainter& p)
{
    sheet(p, {3, 3, 20, 25});
    p.setPen(pen(kNavy, 1.5));
    // The navy line at x 14 splits the sheet into the debit and credit columns.
    p.drawLine(QPointF(14, 6), QPointF(14, 26));
    p.setPen(pen(kInk, 1));
    p.setBrush(kGold);
    p.drawPolygon(QPolygonF({QPointF(27, 10), QPointF(30, 13), QPointF(19, 26), QPointF(16, 23)}));
    p.setBrush(QColor(240, 200, 160));
    p.drawPolygon(QPolygonF({QPointF(16, 23), QPointF(19, 26), QPointF(14, 28)}));
}

// A return: an arrow that turns back to the left.
void returnArrow(QPainter& p)
{
    p.setPen(pen(kTeal, 4));
    p.setBrush(Qt::NoBrush);
    // The shaft goes down from (25,6), turns through a curve at (25,21) and runs left to x 9,
    // where the filled head continues to its point at x 3.
    QPainterPath path(QPointF(25, 6));
    path.lineTo(25, 16);
    path.quadTo(25, 21, 20, 21);
    path.lineTo(9, 21);
    p.drawPath(path);
    p.setPen(pen(kTeal, 1));
    p.setBrush(kTeal);
    p.drawPolygon(QPolygonF({QPointF(3, 21), QPointF(11, 14), QPointF(11, 28)}));
}

// Two columns of figures that do not agree: a sheet with a red "not equal".
void difference(QPainter& p)
{
    sheet(p, {3, 3, 18, 24});
    p.setPen(pen(kRed, 3));
    // Two horizontal strokes make an equals sign and the slash crosses them, giving "not equal".
    p.drawLine(QPointF(17, 15), QPointF(29, 15));
    p.drawLine(QPointF(17, 22), QPointF(29, 22));
    p.drawLine(QPointF(27, 11), QPointF(19, 26));
}

// Tools for the entries: a spanner over a sheet.
void spanner(QPainter& p)
{
    sheet(p, {3, 3, 18, 24});
    p.setPen(pen(QColor(90, 90, 100), 4));
    p.drawLine(QPointF(13, 27), QPointF(24, 14));
    p.setPen(pen(QColor(90, 90, 100), 1));
    p.setBrush(QColor(90, 90, 100));
    p.drawEllipse(QPointF(25, 11), 5, 5);
    p.setPen(Qt::NoPen);
    // The white bar cuts the opening of the spanner's jaw into its round head.
    p.setBrush(Qt::white);
    p.drawRect(QRectF(24, 5, 3, 6));
}

// A run of lines struck out: a bracket over a sheet and the bin's cross.
void intervalDelete(QPainter& p)
{
    sheet(p, {3, 3, 18, 24});
    p.setPen(pen(kNavy, 2));
    // The bracket sits at x 0.5, in the margin left of the sheet.
    p.drawPolyline(QPolygonF({QPointF(2, 8), QPointF(0.5, 8), QPointF(0.5, 22), QPointF(2, 22)}));
    p.setPen(pen(kRed, 2));
    // Red strikes at y = 9, 13, 17 and 21 over the sheet's ruled lines.
    for (qreal y = 9; y <= 21; y += 4)
        p.drawLine(QPointF(6, y), QPointF(18, y));
    cross(p, {19, 17, 11, 11}, 3);
}

// An hourglass with sand running down.
void hourglass(QPainter& p)
{
    p.setPen(pen(QColor(110, 70, 30), 3));
    p.drawLine(QPointF(7, 3), QPointF(25, 3));
    p.drawLine(QPointF(7, 29), QPointF(25, 29));
    p.setPen(pen(kInk, 1.5));
    p.setBrush(QColor(230, 240, 250));
    // The glass path is mirrored about x 16 and pinches to a neck near (15,16) to (17,16); the
    // sand triangles and the stream are placed to pass through that neck.
    QPainterPath glass(QPointF(9, 5));
    glass.lineTo(23, 5);
    glass.quadTo(23, 12, 17, 16);
    glass.quadTo(23, 20, 23, 27);
    glass.lineTo(9, 27);
    glass.quadTo(9, 20, 15, 16);
    glass.quadTo(9, 12, 9, 5);
    p.drawPath(glass);
    p.setPen(Qt::NoPen);
    p.setBrush(kGold);
    p.drawPolygon(QPolygonF({QPointF(11, 9), QPointF(21, 9), QPointF(16, 15)}));
    p.drawPolygon(QPolygonF({QPointF(10, 26), QPointF(22, 26), QPointF(16, 21)}));
    p.setPen(pen(kGold, 1));
    p.drawLine(QPointF(16, 15), QPointF(16, 22));
}

// The blue background of title strips: a deep blue that lightens towards the middle.
void blueBand(QPainter& p, QSize size)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0, 0, 120));
    g.setColorAt(0.5, QColor(30, 60, 200));
    g.setColorAt(1, QColor(0, 0, 120));
    p.fillRect(QRect(QPoint(0, 0), size), g);
}

// The error dialog's background: a light blue wash with a soft band at the top.
void errorBackground(QPainter& p, QSize size)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(214, 228, 250));
    g.setColorAt(1, QColor(245, 248, 255));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    QLinearGradient band(0, 0, size.width(), 0);
    band.setColorAt(0, QColor(0, 70, 200));
    band.setColorAt(1, QColor(90, 150, 240));
    // A 6-pixel band is laid over the top of the wash.
    p.fillRect(QRect(0, 0, size.width(), 6), band);
}

// The image size paired with the callable that draws into it; where the callable takes a size too,
// the two are written out the same.
struct Entry {
    QSize size;
    Draw draw;
};

} // namespace

int main(int argc, char** argv)
{
    // A QGuiApplication must exist before fonts and text drawing are used, and the badge and title
    // pictures draw text.
    QGuiApplication app(argc, argv);
    // The repository's top folder is the first argument, or the current folder when none is given.
    const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    const QString outDir = root + QStringLiteral("/src/resources/bitmaps");
    QDir().mkpath(outDir);

    const QSize icon(32, 32);
    // std::map keeps the names sorted, so the PNGs and the resource entries come out in the same
    // fixed order on every run; several names share one drawing, such as RES_IMPRIMIR and PRINT.
    const std::map<QString, Entry> pictures = {
        {"RES_OK", {icon, check}},
        {"RES_CANCELA", {icon, [](QPainter& p) { cross(p); }}},
        {"RES_SAIDA", {icon, door}},
        {"RES_LUPA", {icon, [](QPainter& p) { lens(p); }}},
        {"RES_lupa2", {icon, [](QPainter& p) { sheet(p, {14, 2, 15, 20}); lens(p, {12, 14}, 7); }}},
        {"RES_PESQUISA", {icon, [](QPainter& p) { stack(p); lens(p, {19, 18}, 6); }}},
        {"RES_ALTERAR", {icon, pencil}},
        {"RES_INCLUIR", {icon, plus}},
        {"RES_EXCLUIR", {icon, trash}},
        {"RES_IMPRIMIR", {icon, printer}},
        {"PRINT", {icon, printer}},
        {"RES_VISUALIZ", {icon, eye}},
        {"RES_lotes", {icon, stack}},
        {"RES_plano", {icon, tree}},
        {"RES_historic", {icon, [](QPainter& p) { book(p, kTeal); }}},
        {"RES_gerames", {icon, [](QPainter& p) { calendarPage(p); gear(p, {22, 22}, 8); }}},
        {"RES_restmes", {icon, [](QPainter& p) { calendarPage(p); roundArrow(p, kGreen, {14, 14, 15, 15}); }}},
        {"RES_encontas", {icon, lockIcon}},
        {"RES_finalano", {icon, flag}},
        {"RES_restano", {icon, [](QPainter& p) { flag(p); roundArrow(p, kGreen, {14, 14, 15, 15}); }}},
        {"RES_bkpsalv", {icon, [](QPainter& p) { disk(p, kGreen, true); }}},
        {"RES_bkprest", {icon, [](QPainter& p) { disk(p, kRed, false); }}},
        {"RES_balct", {icon, scales}},
        {"RES_diario", {icon, [](QPainter& p) { book(p, kNavy); }}},
        {"RES_razao", {icon, [](QPainter& p) { book(p, QColor(130, 30, 30)); }}},
        {"RES_sinco", {icon, [](QPainter& p) { badge(p, "SINCO", kNavy); }}},
        {"RES_sped", {icon, [](QPainter& p) { badge(p, "SPED", kGreen); }}},
        {"RES_fcont", {icon, [](QPainter& p) { badge(p, "FCONT", kTeal); }}},
        {"RES_trocaemp", {icon, buildings}},
        {"RES_calc", {icon, calculator}},
        {"RES_cale", {icon, calendarPage}},
        {"RES_LANCAM", {icon, entriesSheet}},
        {"RES_RET", {icon, returnArrow}},
        {"RES_aguarde", {icon, hourglass}},
        {"RES_UTIL", {icon, spanner}},
        {"RES_EXCINTERVALO", {icon, intervalDelete}},
        // The grid screen's "Di&ferença" reads its picture from the file "receita"
        // of the data root; without it the kit shows this one.
        {"receita", {icon, difference}},
        {"FUNDO_AZUL", {QSize(256, 32), [](QPainter& p) { blueBand(p, QSize(256, 32)); }}},
        {"WINXP", {QSize(302, 290), [](QPainter& p) { errorBackground(p, QSize(302, 290)); }}},
        {"PEMK", {icon, scales}},
        {"ESQUERDA", {QSize(29, 26), [](QPainter& p) { arrow(p, true, QSize(29, 26)); }}},
        {"DIREITA", {QSize(29, 26), [](QPainter& p) { arrow(p, false, QSize(29, 26)); }}},
        {"RES_SELETOR", {QSize(800, 600), [](QPainter& p) { bricks(p, QSize(800, 600)); }}},
        {"RES_Abertura", {QSize(560, 360), [](QPainter& p) { opening(p, QSize(560, 360)); }}},
        {"ABERTURA1", {QSize(540, 200), [](QPainter& p) { banner(p, QSize(540, 200)); }}},
    };

    QString qrc;
    QTextStream q(&qrc);
    q << "<!-- Written by tools/makebitmaps.cpp. -->\n<RCC>\n  <qresource prefix=\"/bitmaps\">\n";
    for (const auto& [name, e] : pictures) {
        // Each image starts fully transparent, so anything a drawing leaves unpainted stays clear
        // in the PNG.
        QImage img(e.size, QImage::Format_ARGB32);
        img.fill(Qt::transparent);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        e.draw(p);
        // Painting is ended before saving so the image holds every stroke.
        p.end();
        const QString file = outDir + '/' + name + QStringLiteral(".png");
        // The first failed save stops the run with exit code 1 before bitmaps.qrc is rewritten.
        if (!img.save(file, "PNG")) {
            qWarning("cannot write %s", qPrintable(file));
            return 1;
        }
        // Each file is listed under the /bitmaps prefix by its name, with a path relative to
        // src/kit, where the resource list is written.
        q << "    <file alias=\"" << name << ".png\">../resources/bitmaps/" << name << ".png</file>\n";
    }
    q << "  </qresource>\n</RCC>\n";
    QFile out(root + QStringLiteral("/src/kit/bitmaps.qrc"));
    // The resource list is replaced as a whole, with exit code 1 and no message if it cannot be
    // opened.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    out.write(qrc.toUtf8());
    return 0;
}
