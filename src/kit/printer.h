#pragma once
// The kit's printer object for graphic reports. A print job records every page
// as a list of drawing operations in logical units of a fixed resolution
// (kPrinterDpi dots per inch, A4), so a report lays out the same whatever the
// device; the Qt side (printerpaint.cpp) paints those lists on a QPrinter,
// into a PDF or into the page preview.
//
// Positions are (row, column) = (y, x) from the top-left corner of the page,
// in logical dots. Fonts are made "for the printer": a height in points and an
// optional character width in dots (the average character width the font is
// squeezed or widened to), like the fonts the reports ask for.
#include <QColor>
#include <QString>
#include <QStringList>
#include <memory>
#include <variant>
#include <vector>

class QFont;
class QPainter;
class QPrinter;
class QRectF;

namespace pemk::kit {

// Logical resolution of every recorded page, both directions.
inline constexpr int kPrinterDpi = 600;

enum class Align { Left, Right, Center };

struct PrinterFont {
    QString family = QStringLiteral("Arial");  // as the report names it
    double heightPt = 12;                      // height in points
    int width = 0;                             // average character width in dots; 0: natural
    bool bold = false;
    bool italic = false;
    bool underline = false;

    // A font made for the printer: width in dots (0 for the natural width),
    // height in points.
    static PrinterFont make(const QString& family, int width, double heightPt, bool bold = false,
                            bool italic = false, bool underline = false);
    // Em height in logical dots.
    int pixelHeight() const;
    // The installed family that stands for the named one (Arial, Times New
    // Roman and Courier New map to the metric-compatible Liberation fonts).
    QString installedFamily() const;

    bool operator==(const PrinterFont&) const = default;
};

struct Pen {
    int width = 1;  // dots; 1 or less: the thinnest line the device draws
    QColor color = Qt::black;
    bool operator==(const Pen&) const = default;
};

// ---- recorded drawing operations ----

// Text whose cell's top-left corner is (row, col). With width > 0 the text is
// aligned inside [col, col + width]; with width 0 and Right (Center) alignment,
// col is the right edge (the centre) of the text.
struct TextOp {
    int row = 0, col = 0;
    QString text;
    PrinterFont font;
    int width = 0;
    Align align = Align::Left;
    QColor color = Qt::black;
    bool operator==(const TextOp&) const = default;
};

struct LineOp {
    int top = 0, left = 0, bottom = 0, right = 0;
    Pen pen;
    bool operator==(const LineOp&) const = default;
};

struct BoxOp {
    int top = 0, left = 0, bottom = 0, right = 0;
    Pen pen;
    bool operator==(const BoxOp&) const = default;
};

struct FillOp {
    int top = 0, left = 0, bottom = 0, right = 0;
    QColor color = Qt::black;
    bool operator==(const FillOp&) const = default;
};

// A picture file scaled into the rectangle (row, col, width, height).
struct BitmapOp {
    int row = 0, col = 0, width = 0, height = 0;
    QString file;
    bool operator==(const BitmapOp&) const = default;
};

using DrawOp = std::variant<TextOp, LineOp, BoxOp, FillOp, BitmapOp>;

struct Page {
    std::vector<DrawOp> ops;
};

// One line of a recorded page, for tests and diagnostics:
//   text 120 300 "Página: 1" Liberation Sans 10pt w0 bold left
//   line 10 20 10 4000 w1 | box ... | fill ... | bitmap 0 0 472 472 "logo.bmp"
QString describe(const DrawOp& op);

// Font measures in logical dots (no device involved).
struct FontMetrics {
    explicit FontMetrics(const PrinterFont& font);
    double ascent() const { return ascent_; }
    double descent() const { return descent_; }
    // Line height of the font (ascent + descent): the height of a character row.
    double height() const { return ascent_ + descent_; }
    // Horizontal scale applied to the font's natural glyphs (1 without a width).
    double stretch() const { return stretch_; }
    double textWidth(const QString& text) const;

private:
    PrinterFont font_;
    double ascent_ = 0, descent_ = 0, stretch_ = 1;
};

class Printer {
public:
    enum class Orientation { Portrait, Landscape };

    explicit Printer(QString document = {}, Orientation orientation = Orientation::Portrait);
    ~Printer();
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;

    QString document() const { return document_; }
    Orientation orientation() const { return orientation_; }
    // Only before the first page.
    void setOrientation(Orientation o);

    // The system printer the job is meant for (empty: default / preview / PDF).
    QString deviceName() const { return deviceName_; }
    void setDeviceName(const QString& name) { deviceName_ = name; }
    // False when the job names a printer that is not installed.
    bool hasDevice() const;

    // Preview on: end() shows the pages in the page preview (modal).
    bool preview() const { return preview_; }
    void setPreview(bool on) { preview_ = on; }

    // Page size in logical dots (whole A4 sheet) and the resolution.
    int horzRes() const;
    int vertRes() const;
    int logPixelsX() const { return kPrinterDpi; }
    int logPixelsY() const { return kPrinterDpi; }

    // ---- pages ----
    // With preview on and a PDF file chosen (pdfTarget()) when the first page starts, each
    // page is painted into that file as soon as it ends and is then dropped: pages() keeps
    // none of them, pageCount() counts them all.
    void startPage();
    void endPage();
    // Ends the open page and the job; with preview on, shows the preview (or finishes the
    // PDF file). Returns false when the job was already ended.
    bool end();
    bool ended() const { return ended_; }
    bool pageOpen() const { return pageOpen_; }
    const std::vector<Page>& pages() const { return pages_; }
    int pageCount() const { return streamed_ + int(pages_.size()); }

    // ---- fonts and character cells ----
    void setFont(const PrinterFont& font) { font_ = font; }
    const PrinterFont& font() const { return font_; }
    // Height of a character row and width of a character column ("B") of a font.
    int rowHeight(const PrinterFont& font) const;
    int colWidth(const PrinterFont& font) const;
    int textWidth(const QString& text, const PrinterFont& font) const;
    // Dots of row r / column c (1-based) in the font's character cells.
    int rowPos(int row, const PrinterFont& font) const;
    int colPos(int col, const PrinterFont& font) const;
    // Columns of a font that fit the page width.
    int maxCol(const PrinterFont& font) const;
    int maxRow(const PrinterFont& font) const;
    // Dots for centimetres.
    static int cm(double centimetres);

    // ---- drawing (a page is started when none is open) ----
    void say(int row, int col, const QString& text, const PrinterFont& font, int width = 0,
             Align align = Align::Left, const QColor& color = Qt::black);
    // Text at character cell (row, col) of the current font (or the given one).
    void charSay(int row, int col, const QString& text);
    void charSay(int row, int col, const QString& text, const PrinterFont& font);
    // Text at centimetres from the top-left corner.
    void cmSay(double rowCm, double colCm, const QString& text, const PrinterFont& font,
               int width = 0, Align align = Align::Left);
    void line(int top, int left, int bottom, int right, const Pen& pen = {});
    void box(int top, int left, int bottom, int right, const Pen& pen = {});
    void fillRect(int top, int left, int bottom, int right, const QColor& color);
    void sayBitmap(int row, int col, const QString& file, int width, int height);

private:
    struct Cell {
        PrinterFont font;
        int rowHeight, colWidth;
        double stretch;
    };
    const Cell& cell(const PrinterFont& font) const;
    void add(DrawOp op);
    // Hands the ended last page to the PDF stream and drops it.
    void streamPage();

    QString document_;
    Orientation orientation_;
    QString deviceName_;
    bool preview_ = false;
    PrinterFont font_;
    std::vector<Page> pages_;
    bool pageOpen_ = false;
    bool ended_ = false;
    mutable std::vector<Cell> cells_;  // measured fonts (a job uses a few)
    std::unique_ptr<class PdfStream> stream_;
    int streamed_ = 0;  // pages painted into the stream and dropped
};

// ---- painting (Qt) ----

// The Qt font that draws a printer font (em height in logical dots, natural width).
QFont toQFont(const PrinterFont& font);
// The picture file a bitmap operation names: as given, else the same name in
// its folder without regard to case, with or without a picture extension.
QString resolvePicture(const QString& file);

// Paints one recorded page into target (device coordinates), scaled evenly
// to fit and centred. A picture that cannot be read is left out.
void paintPage(QPainter& painter, const Printer& job, int pageIndex, const QRectF& target);
// Prints pages from..to (1-based, inclusive; 0 means first/last) on the printer.
bool printPages(const Printer& job, QPrinter& printer, int from = 0, int to = 0);
// Writes every page into a PDF file (written to a temporary name and renamed).
bool writePdf(const Printer& job, const QString& path);

// A PDF file written page by page (to a temporary name, renamed by finish()).
class PdfStream {
public:
    PdfStream(const Printer& job, const QString& path);
    ~PdfStream();
    PdfStream(const PdfStream&) = delete;
    PdfStream& operator=(const PdfStream&) = delete;
    const QString& path() const { return path_; }
    // Paints the next page; false once the file cannot be written.
    bool add(const Page& page);
    // Ends the file; false when any of it could not be written.
    bool finish();

private:
    struct Impl;
    QString path_;
    const Printer* job_ = nullptr;
    std::unique_ptr<Impl> d;
};

} // namespace pemk::kit
