#pragma once
// A small listing engine over the printer object: every page carries an
// optional logo at the top-left, the company (or office) name at the left of
// the header, right-aligned header lines ("Página:" and the page number by
// default), centred title lines, the column headings between two rules, and
// the body rows; a row that no longer fits starts the next page, which repeats
// all of this. An optional totals line and footer lines close the pages.
//
//   kit::Printer job(caption);
//   job.setPreview(true);
//   kit::Listing list(job, layout);
//   for (...) list.addRow({code, name});
//   list.finish();      // ends the last page
//   job.end();          // shows the preview
#include "kit/printer.h"

#include <functional>

namespace pemk::kit {

struct ListingColumn {
    QString title;
    int width = 10;  // in characters ("B" widths) of the row font
    Align align = Align::Left;
};

struct ListingLayout {
    QString company;         // header line, left (after the logo)
    QStringList titles;      // centred lines under the header
    // Right-aligned header lines of a page; empty: "Página:" + the page in 3 places.
    std::function<QStringList(int page)> headerRight;
    QString logo;            // picture file; empty: no logo
    double logoWidthCm = 2.0;
    double logoHeightCm = 2.0;
    PrinterFont titleFont = PrinterFont::make(QStringLiteral("Arial"), 0, 10, true);
    PrinterFont rowFont = PrinterFont::make(QStringLiteral("Arial"), 0, 8);
    std::vector<ListingColumn> columns;
    QStringList footer;      // centred lines at the foot of every page
    int firstPage = 1;
    int columnGap = 1;       // characters between columns
    double marginCm = 1.0;   // on all four sides
};

// "Página:" followed by the page number right-aligned in 3 places.
QString listingPageText(int page);

class Listing {
public:
    Listing(Printer& printer, ListingLayout layout);

    void addRow(const QStringList& cells);
    // A rule and the cells in the bold row font.
    void addTotals(const QStringList& cells);
    // Ends the last page; a listing without rows still prints one page of headings.
    void finish();

    // Number shown on the current page (firstPage - 1 before the first page).
    int page() const { return page_; }
    int pagesPrinted() const { return pagesPrinted_; }
    // Body rows that fit on one page.
    int rowsPerPage() const;
    // Left edge and width in dots of column i.
    int columnLeft(int i) const;
    int columnWidth(int i) const;

private:
    void startPage();
    void ensureRoom(int height);
    void printCells(const QStringList& cells, const PrinterFont& font);
    int headingsBottom() const;  // first body dot below the headings
    int bodyBottom() const;      // last usable dot of the body
    QString fitted(const QString& text, int width, const PrinterFont& font) const;

    Printer& printer_;
    ListingLayout layout_;
    int page_ = 0;
    int pagesPrinted_ = 0;
    int y_ = 0;
    bool pageOpen_ = false;
    bool finished_ = false;
};

} // namespace pemk::kit
