#include "kit/listing.h"

#include <algorithm>

namespace pemk::kit {

QString listingPageText(int page)
{
    return QStringLiteral("Página:") + QString::number(page).rightJustified(3, u' ');
}

Listing::Listing(Printer& printer, ListingLayout layout)
    : printer_(printer), layout_(std::move(layout)), page_(layout_.firstPage - 1)
{
    if (!layout_.headerRight)
        layout_.headerRight = [](int page) { return QStringList{listingPageText(page)}; };
}

int Listing::columnLeft(int i) const
{
    const int cw = printer_.colWidth(layout_.rowFont);
    int x = Printer::cm(layout_.marginCm);
    for (int k = 0; k < i && k < int(layout_.columns.size()); ++k)
        x += (layout_.columns[size_t(k)].width + layout_.columnGap) * cw;
    return x;
}

int Listing::columnWidth(int i) const
{
    if (i < 0 || i >= int(layout_.columns.size()))
        return 0;
    return layout_.columns[size_t(i)].width * printer_.colWidth(layout_.rowFont);
}

int Listing::headingsBottom() const
{
    const int margin = Printer::cm(layout_.marginCm);
    const int rowH = printer_.rowHeight(layout_.rowFont);
    const int titleH = printer_.rowHeight(layout_.titleFont);
    // Header: company at the left, right-aligned lines; titles below them.
    const int rightLines = int(layout_.headerRight(std::max(page_, 1)).size());
    int y = margin + std::max(layout_.company.isEmpty() ? 0 : titleH, rightLines * rowH);
    y += int(layout_.titles.size()) * titleH;
    if (!layout_.logo.isEmpty())
        y = std::max(y, margin + Printer::cm(layout_.logoHeightCm));
    // Rule, headings, rule.
    if (!layout_.columns.empty())
        y += rowH / 4 + rowH + rowH / 4;
    return y + rowH / 4;
}

int Listing::bodyBottom() const
{
    const int margin = Printer::cm(layout_.marginCm);
    const int rowH = printer_.rowHeight(layout_.rowFont);
    int bottom = printer_.vertRes() - margin;
    if (!layout_.footer.isEmpty())
        bottom -= int(layout_.footer.size()) * rowH + rowH / 2;
    return bottom;
}

int Listing::rowsPerPage() const
{
    const int rowH = printer_.rowHeight(layout_.rowFont);
    return rowH > 0 ? std::max(1, (bodyBottom() - headingsBottom()) / rowH) : 1;
}

QString Listing::fitted(const QString& text, int width, const PrinterFont& font) const
{
    QString t = text;
    while (!t.isEmpty() && printer_.textWidth(t, font) > width)
        t.chop(1);
    return t;
}

void Listing::startPage()
{
    if (pageOpen_)
        printer_.endPage();
    printer_.startPage();
    pageOpen_ = true;
    ++page_;
    ++pagesPrinted_;

    const int margin = Printer::cm(layout_.marginCm);
    const int left = margin;
    const int right = printer_.horzRes() - margin;
    const int width = right - left;
    const int rowH = printer_.rowHeight(layout_.rowFont);
    const int titleH = printer_.rowHeight(layout_.titleFont);
    const Pen rule{3};

    int companyLeft = left;
    if (!layout_.logo.isEmpty()) {
        const int lw = Printer::cm(layout_.logoWidthCm);
        printer_.sayBitmap(margin, left, layout_.logo, lw, Printer::cm(layout_.logoHeightCm));
        companyLeft = left + lw + printer_.colWidth(layout_.rowFont);
    }
    if (!layout_.company.isEmpty())
        printer_.say(margin, companyLeft, layout_.company, layout_.titleFont);
    const QStringList rightLines = layout_.headerRight(page_);
    int y = margin;
    for (const QString& line : rightLines) {
        printer_.say(y, left, line, layout_.rowFont, width, Align::Right);
        y += rowH;
    }
    y = margin + std::max(layout_.company.isEmpty() ? 0 : titleH, int(rightLines.size()) * rowH);
    for (const QString& title : layout_.titles) {
        if (!title.trimmed().isEmpty())
            printer_.say(y, left, title, layout_.titleFont, width, Align::Center);
        y += titleH;
    }
    if (!layout_.logo.isEmpty())
        y = std::max(y, margin + Printer::cm(layout_.logoHeightCm));
    if (!layout_.columns.empty()) {
        y += rowH / 8;
        printer_.line(y, left, y, right, rule);
        y += rowH / 8;
        PrinterFont bold = layout_.rowFont;
        bold.bold = true;
        for (int i = 0; i < int(layout_.columns.size()); ++i) {
            const auto& c = layout_.columns[size_t(i)];
            printer_.say(y, columnLeft(i), fitted(c.title, columnWidth(i), bold), bold, columnWidth(i), c.align);
        }
        y += rowH + rowH / 8;
        printer_.line(y, left, y, right, rule);
        y += rowH / 8;
    }
    y_ = headingsBottom();

    if (!layout_.footer.isEmpty()) {
        int fy = printer_.vertRes() - margin - int(layout_.footer.size()) * rowH;
        printer_.line(fy - rowH / 4, left, fy - rowH / 4, right, rule);
        for (const QString& line : layout_.footer) {
            printer_.say(fy, left, line, layout_.rowFont, width, Align::Center);
            fy += rowH;
        }
    }
}

void Listing::ensureRoom(int height)
{
    if (!pageOpen_ || y_ + height > bodyBottom())
        startPage();
}

void Listing::printCells(const QStringList& cells, const PrinterFont& font)
{
    const int n = std::min(int(cells.size()), int(layout_.columns.size()));
    for (int i = 0; i < n; ++i) {
        const QString text = fitted(cells[i], columnWidth(i), font);
        if (!text.isEmpty())
            printer_.say(y_, columnLeft(i), text, font, columnWidth(i), layout_.columns[size_t(i)].align);
    }
    y_ += printer_.rowHeight(layout_.rowFont);
}

void Listing::addRow(const QStringList& cells)
{
    if (finished_)
        return;
    ensureRoom(printer_.rowHeight(layout_.rowFont));
    printCells(cells, layout_.rowFont);
}

void Listing::addTotals(const QStringList& cells)
{
    if (finished_)
        return;
    const int rowH = printer_.rowHeight(layout_.rowFont);
    ensureRoom(rowH + rowH / 4);
    const int margin = Printer::cm(layout_.marginCm);
    printer_.line(y_ + rowH / 8, margin, y_ + rowH / 8, printer_.horzRes() - margin, Pen{3});
    y_ += rowH / 4;
    PrinterFont bold = layout_.rowFont;
    bold.bold = true;
    printCells(cells, bold);
}

void Listing::finish()
{
    if (finished_)
        return;
    if (!pageOpen_)
        startPage();
    printer_.endPage();
    pageOpen_ = false;
    finished_ = true;
}

} // namespace pemk::kit
