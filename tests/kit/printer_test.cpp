// The printer object: recorded pages, character cells, fonts for the
// printer, painting, PDF output, the printer list and the scripted preview.
#include "kit/pagepreview.h"
#include "kit/pdftarget.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/pdfwords.h"
#include "support/testsupport.h"

#include "base/settings.h"

#include <QDate>
#include <QFile>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::kit;

namespace {

// Turns each recorded operation into its text form, so that a whole page can be compared as one
// list of strings.
QStringList describeAll(const Page& page)
{
    QStringList out;
    for (const auto& op : page.ops)
        out << describe(op);
    return out;
}

// A graphic page in the style of the trial balance: header in character
// cells of the header fonts, full-width rules, rows in Courier New.
void buildSampleReport(Printer& job)
{
    const int ntam = 35;  // the 600 dpi column width of the reports
    const auto head = PrinterFont::make("Britannic Bold", ntam + 3, 12);
    const auto headText = PrinterFont::make("Times New Roman", ntam + 1, 12);
    const auto rows = PrinterFont::make("Courier New", ntam, 12);
    // One underscore for each pixel of page width is far more than ever fits, and cut below trims
    // it to what fits.
    const QString rule = QString(job.horzRes(), u'_');
    // Keeps as many characters as fit between the column's position and the page width; for
    // Courier 35 at column 2, (4961 - 35) / 35 gives 140. The two max calls clamp a column past
    // the edge to 0 and guard against a zero column width.
    const auto cut = [&](int col, const QString& s, const PrinterFont& f) {
        // a rule runs from its column to the page edge
        return s.left(std::max(0, (job.horzRes() - job.colPos(col, f)) / std::max(1, job.colWidth(f))));
    };
    // Runs across both pages, so page 2 goes on from the account where page 1 stopped.
    int account = 0;
    for (int page = 1; page <= 2; ++page) {
        job.startPage();
        job.charSay(1, 2, "Escritório Modelo de Contabilidade Ltda", head);
        job.charSay(1, 55, "Página:" + QString::number(page).rightJustified(4, u' '), headText);
        job.charSay(2, 55, "Data:" + QString("14/12/2026"), headText);
        job.charSay(3, 2, "Pemk - Sistema de Contabilidade", headText);
        job.charSay(4, 2, "Balancete de Verificação", headText);
        job.charSay(5, 2, "MES - 11/2026", rows);
        // The rule is written over the row that has just been written, which underlines it in the
        // same cell row.
        job.charSay(5, 2, cut(2, rule, rows), rows);
        job.charSay(6, 2,
                    "CONTA                                                        SALDO ANTERIOR     DEBITO DO "
                    "MES    CREDITO DO MES        SALDO ATUAL",
                    rows);
        job.charSay(6, 2, cut(2, rule, rows), rows);
        // Rows 7 to 60 give 54 accounts per page, so page 1 holds accounts 1 to 54 and page 2
        // holds 55 to 108.
        for (int r = 7; r <= 60; ++r, ++account) {
            const QString code = QString("1.1.%1.%2").arg(1 + account / 9).arg(1 + account % 9, 3, 10, QChar('0'));
            // A negative field width pads on the right and keeps the code and the name
            // left-aligned, while the four amounts use positive widths and are right-aligned in 18
            // characters.
            const QString line = QString("%1 %2%3%4%5%6")
                                     .arg(code, -14)
                                     .arg(QString("CONTA ANALÍTICA %1").arg(account + 1), -44)
                                     .arg("1.234,56 ", 18)
                                     .arg(QString::number(100 + account) + ",00 ", 18)
                                     .arg("0,00 ", 18)
                                     .arg(QString::number(1334 + account) + ",56 ", 18);
            job.charSay(r, 2, line, rows);
        }
        // Arguments go top, left, bottom, right, taken from the cell grid of the row font: a frame
        // around row 62 from column 2 to 40, with a pen of width 4.
        job.box(job.rowPos(62, rows), job.colPos(2, rows), job.rowPos(63, rows), job.colPos(40, rows), Pen{4});
        job.charSay(62, 3, "Fim da página " + QString::number(page), rows);
        job.endPage();
    }
}

// Any extra arguments, such as a page range, come before -layout; "-" sends the text to standard
// output, and a failing run fails the calling test.
QString pdfText(const QString& pdf, const QStringList& extra = {})
{
    QByteArray out;
    const int rc = test::runProgram("/usr/bin/pdftotext", QStringList() << extra << "-layout" << pdf << "-", &out);
    EXPECT_EQ(rc, 0);
    return QString::fromUtf8(out);
}

} // namespace

TEST(Printer, RecordsOperationsInOrderOnStartedPages)
{
    Printer job("Teste");
    const auto arial = PrinterFont::make("Arial", 0, 10, true);
    job.say(100, 200, "Olá", arial);  // no page open: one is started
    job.line(10, 20, 10, 4000);
    job.box(1, 2, 3, 4, Pen{5, Qt::red});
    job.fillRect(5, 6, 7, 8, Qt::gray);
    job.sayBitmap(0, 0, "/x/logoEmp", 472, 472);
    job.endPage();
    job.startPage();
    job.say(0, 4000, "R", arial, 0, Align::Right);
    job.endPage();
    job.startPage();  // an empty page still counts
    job.endPage();

    ASSERT_EQ(job.pageCount(), 3);
    const auto& ops = job.pages()[0].ops;
    ASSERT_EQ(ops.size(), 5u);
    // A text written with no width or alignment is recorded with width 0, left alignment and
    // black.
    EXPECT_EQ(ops[0], DrawOp(TextOp{100, 200, "Olá", arial, 0, Align::Left, Qt::black}));
    EXPECT_EQ(ops[1], DrawOp(LineOp{10, 20, 10, 4000, Pen{}}));
    EXPECT_EQ(ops[2], DrawOp(BoxOp{1, 2, 3, 4, Pen{5, Qt::red}}));
    EXPECT_EQ(ops[3], DrawOp(FillOp{5, 6, 7, 8, Qt::gray}));
    EXPECT_EQ(ops[4], DrawOp(BitmapOp{0, 0, 472, 472, "/x/logoEmp"}));
    // describe gives the kind, the position, the quoted text, the family, the size, the width, the
    // flags, the alignment and the box width in that order.
    EXPECT_EQ(describeAll(job.pages()[1]),
              QStringList{"text 0 4000 \"R\" Arial 10pt w0 bold right 0"});
    EXPECT_TRUE(job.pages()[2].ops.empty());
}

TEST(Printer, EndedJobTakesNoMoreOutput)
{
    ScriptBackend script;
    ScopedBackend scoped(script);
    Printer job("Doc");
    job.say(0, 0, "a", PrinterFont{});
    // end() succeeds only the first time; every later call returns false.
    EXPECT_TRUE(job.end());
    EXPECT_FALSE(job.end());
    // After end() both the text and the new page are dropped, so the job keeps its one page with
    // one operation.
    job.say(0, 0, "b", PrinterFont{});
    job.startPage();
    EXPECT_EQ(job.pageCount(), 1);
    EXPECT_EQ(job.pages()[0].ops.size(), 1u);
    // The job ended without preview is still recorded as a printed job, and the shared list is
    // emptied so that later tests start clean.
    clearRecordedPreviews();
}

TEST(Printer, PageGeometryIsFixedA4At600Dpi)
{
    Printer job;
    EXPECT_EQ(job.logPixelsX(), 600);
    EXPECT_EQ(job.logPixelsY(), 600);
    // 210 mm at 600 dpi is 4960.6 pixels, kept as 4961, and 297 mm is 7016.
    EXPECT_EQ(job.horzRes(), 4961);
    EXPECT_EQ(job.vertRes(), 7016);
    // 2 cm is 2 / 2.54 * 600 = 472.4 pixels, cut to 472.
    EXPECT_EQ(Printer::cm(2), 472);
    job.setOrientation(Printer::Orientation::Landscape);
    EXPECT_EQ(job.horzRes(), 7016);
    EXPECT_EQ(job.vertRes(), 4961);
    job.startPage();
    job.setOrientation(Printer::Orientation::Portrait);  // too late: pages exist
    // The orientation can change only while the job has no pages.
    EXPECT_EQ(job.orientation(), Printer::Orientation::Landscape);
}

TEST(Printer, CharacterCellsFollowTheFont)
{
    // Row height is the font's ascent + descent, the column the width of "B".
    struct Case {
        const char* family;
        int width;
        double pt;
        int rowHeight, colWidth;
    } cases[] = {
        {"Courier New", 35, 12, 113, 35},  // the reports' rows at 600 dpi
        {"Courier New", 18, 12, 113, 18},  // the same below 300 dpi
        {"Courier New", 0, 12, 113, 60},   // natural width: 0.6 em
        {"Arial", 0, 12, 112, 67},
        {"Times New Roman", 0, 10, 92, 55},
    };
    Printer job;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.family);
        const auto f = PrinterFont::make(c.family, c.width, c.pt);
        EXPECT_EQ(job.rowHeight(f), c.rowHeight);
        EXPECT_EQ(job.colWidth(f), c.colWidth);
    }
    const auto courier = PrinterFont::make("Courier New", 35, 12);
    EXPECT_EQ(job.textWidth(QString(10, u'x'), courier), 350);
    // Whole columns across the page: 4961 / 35 = 141.7, cut to 141.
    EXPECT_EQ(job.maxCol(courier), 141);

    job.setFont(courier);
    job.charSay(3, 55, "Página:   7");
    job.charSay(1, 1, "x", PrinterFont::make("Arial", 0, 12));
    const auto& ops = job.pages()[0].ops;
    // Rows and columns start at 1, so row 3 lies at 2 * 113 and column 55 at 54 * 35; the font
    // comes from setFont when none is given.
    EXPECT_EQ(std::get<TextOp>(ops[0]).row, 2 * 113);
    EXPECT_EQ(std::get<TextOp>(ops[0]).col, 54 * 35);
    EXPECT_EQ(std::get<TextOp>(ops[0]).font, courier);
    // A font given in the call is used instead of the current one, and row 1, column 1 is the
    // corner at 0, 0.
    EXPECT_EQ(std::get<TextOp>(ops[1]).row, 0);
    EXPECT_EQ(std::get<TextOp>(ops[1]).col, 0);
}

TEST(Printer, FontsMapToInstalledFaces)
{
    // Families that are not installed map to the metric-matching Liberation faces, and the match
    // ignores case; Verdana, which has no match of its own, falls back to the sans face.
    EXPECT_EQ(PrinterFont::make("Arial", 0, 8).installedFamily(), "Liberation Sans");
    EXPECT_EQ(PrinterFont::make("times new roman", 0, 8).installedFamily(), "Liberation Serif");
    EXPECT_EQ(PrinterFont::make("Courier New", 0, 8).installedFamily(), "Liberation Mono");
    EXPECT_EQ(PrinterFont::make("Verdana", 0, 8).installedFamily(), "Liberation Sans");
    EXPECT_EQ(PrinterFont::make("Courier New", 0, -12).heightPt, 12);  // the kit's negative heights
    // 12 pt at 600 dpi is 12 / 72 * 600 = 100 pixels.
    EXPECT_EQ(PrinterFont::make("Courier New", 0, 12).pixelHeight(), 100);
}

TEST(Printer, PaintsOperationsScaledToTheDevice)
{
    test::TempDir dir;
    QImage logo(4, 4, QImage::Format_RGB32);
    logo.fill(Qt::blue);
    ASSERT_TRUE(logo.save(dir.file("LOGOEMP.BMP"), "BMP"));

    Printer job("Pintura");
    // At the 1/10 scale this covers pixels 60 to 120 in both directions, so pixel 90 is black and
    // pixel 50 stays white.
    job.fillRect(600, 600, 1200, 1200, Qt::black);
    job.sayBitmap(3000, 3000, dir.file("logoEmp"), 600, 600);  // other case, no extension
    job.sayBitmap(0, 0, dir.file("missing"), 600, 600);         // left out
    job.say(4000, 600, "TEXTO", PrinterFont::make("Arial", 0, 40, true));
    job.endPage();

    // 1/10 scale: the page is 496 x 702 pixels.
    QImage img(496, 702, QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        QPainter p(&img);
        // paintPage scales the 600 dpi page into the given rectangle, so every page coordinate is
        // divided by 10 here.
        paintPage(p, job, 0, QRectF(0, 0, img.width(), img.height()));
        paintPage(p, job, 5, QRectF(0, 0, img.width(), img.height()));  // no such page: nothing
    }
    EXPECT_EQ(img.pixelColor(90, 90), QColor(Qt::black));
    EXPECT_EQ(img.pixelColor(50, 50), QColor(Qt::white));
    // The logo drawn at 3000 covers pixels 300 to 360, and it is found in spite of the different
    // case and the missing extension.
    EXPECT_EQ(img.pixelColor(330, 330), QColor(Qt::blue));
    // The missing bitmap at 0, 0 draws nothing, not even a placeholder.
    EXPECT_EQ(img.pixelColor(30, 30), QColor(Qt::white));
    int dark = 0;  // the text left ink in its band
    for (int y = 400; y < 440; ++y)
        for (int x = 60; x < 300; ++x)
            dark += img.pixelColor(x, y).lightness() < 128;
    // The text starts at page row 4000 and column 600, that is pixel 400 and pixel 60, so its ink
    // falls inside this band.
    EXPECT_GT(dark, 100);
}

TEST(Printer, PdfHoldsTheTextsOfEveryPage)
{
    if (!QFile::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "pdftotext not installed";
    test::TempDir dir;
    Printer job("Balancete de Verificação");
    buildSampleReport(job);
    const QString pdf = dir.file("rel.pdf");
    // writePdf returns false on failure, which the missing folder below checks.
    ASSERT_TRUE(writePdf(job, pdf));
    const QString all = pdfText(pdf);
    for (const char* s : {"Escritório Modelo de Contabilidade Ltda", "Pemk - Sistema de Contabilidade",
                          "Balancete de Verificação", "Página: 1", "Página: 2", "SALDO ANTERIOR",
                          "CONTA ANALÍTICA 108"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(s))) << s;
    // Page range 2 to 2 shows that each page's header lands on its own PDF page.
    const QString second = pdfText(pdf, {"-f", "2", "-l", "2"});
    EXPECT_TRUE(second.contains("Página: 2"));
    EXPECT_FALSE(second.contains("Página: 1"));

    // A folder that does not exist: false, nothing left behind.
    EXPECT_FALSE(writePdf(job, dir.file("no/such/rel.pdf")));

    // The docs picture of a graphic page (by hand: PEMK_WRITE_DOCS=1).
    if (qEnvironmentVariableIntValue("PEMK_WRITE_DOCS") == 1) {
        // pdftoppm adds ".png" to the base name when -singlefile is given.
        const QString base = dir.file("page");
        ASSERT_EQ(test::runProgram("/usr/bin/pdftoppm",
                                   {"-png", "-r", "60", "-f", "1", "-l", "1", "-singlefile", pdf, base}),
                  0);
        const QString target = pemk::test::sourceRoot() + "/docs/graphic-report.png";
        // QFile::copy does not overwrite, so the old picture is removed first.
        QFile::remove(target);
        ASSERT_TRUE(QFile::copy(base + ".png", target));
    }
}

TEST(Printer, ScriptedRunRecordsThePreviewInsteadOfAWindow)
{
    ScriptBackend script;
    ScopedBackend scoped(script);
    clearRecordedPreviews();
    Printer job("Listagem do Historico Padrao");
    // Only this job asks for a preview; the next one prints directly and is still recorded, with
    // printed set.
    job.setPreview(true);
    job.say(0, 0, "x", PrinterFont{});
    job.startPage();
    job.say(0, 0, "y", PrinterFont{});
    job.end();
    Printer direct("Sem previsão");
    direct.say(0, 0, "z", PrinterFont{});
    direct.end();
    Printer empty("Vazio");
    empty.setPreview(true);
    // A job with no pages records nothing, even with preview set.
    empty.end();  // nothing printed: nothing shown

    ASSERT_EQ(recordedPreviews().size(), 2u);
    EXPECT_EQ(recordedPreviews()[0].title, "Listagem do Historico Padrao");
    EXPECT_EQ(recordedPreviews()[0].pages, 2);
    EXPECT_FALSE(recordedPreviews()[0].printed);
    EXPECT_EQ(recordedPreviews()[1].title, "Sem previsão");
    EXPECT_TRUE(recordedPreviews()[1].printed);
    clearRecordedPreviews();
    // The preview is among the run's events, so the test driver prints it.
    ASSERT_EQ(script.records().size(), 1u);
    // Only the previewed job appears among the script's events; a direct print adds none.
    EXPECT_EQ(script.records()[0].toLine(), "preview \"Listagem do Historico Padrao\" \"2 páginas\"");

    // A handler of its own replaces the default.
    QStringList seen;
    // The handler gets the job, the title and the preview flag, and "1" in the result is that
    // flag; passing nullptr restores the default handler, which records again.
    setPreviewHandler([&](const Printer& j, const QString& title, bool preview) {
        seen << QString("%1 %2 %3").arg(title).arg(j.pageCount()).arg(preview);
    });
    Printer other("Outro");
    other.setPreview(true);
    other.say(0, 0, "x", PrinterFont{});
    other.end();
    setPreviewHandler(nullptr);
    EXPECT_EQ(seen, QStringList{"Outro 1 1"});
    EXPECT_TRUE(recordedPreviews().empty());
}

TEST(Printer, PreviewWindowPagesAndZooms)
{
    Printer job("Prévia");
    buildSampleReport(job);
    PagePreview dlg(job, "Balancete de Verificação");
    EXPECT_EQ(dlg.windowTitle(), "Balancete de Verificação");
    EXPECT_EQ(dlg.currentPage(), 0);
    // showPage clamps to the first and last page, as the two calls below show.
    dlg.showPage(1);
    EXPECT_EQ(dlg.currentPage(), 1);
    dlg.showPage(9);  // past the end: the last page
    EXPECT_EQ(dlg.currentPage(), 1);
    dlg.showPage(-3);
    EXPECT_EQ(dlg.currentPage(), 0);
    dlg.setZoom(2.0);
    EXPECT_DOUBLE_EQ(dlg.zoom(), 2.0);
}

class PrinterListTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the settings at the temporary folder, so the text-printer list written below
        // never reaches a real configuration.
        qputenv("PEMK_CONFIG_DIR", dir.path().toUtf8());
        // The third argument marks Laser as the default printer; Mudo reports no resolution.
        fake.add("Laser", 600, true).add("Matricial", 180).add("Mudo", std::nullopt).add("Epson LX", 360);
    }
    void TearDown() override { qunsetenv("PEMK_CONFIG_DIR"); }
    test::TempDir dir;
    FakePrinterSystem fake;
};

TEST_F(PrinterListTest, DialogAnswerAndTextPrinterMark)
{
    ScopedPrinterSystem scoped(fake);
    // The entries are separated by semicolons and matched without regard to blanks or case, so "
    // epson lx " marks "Epson LX".
    ASSERT_TRUE(base::Settings().setValue(base::keys::TextPrinters, " epson lx ;Outra"));

    // A cancelled dialog gives no printer at all.
    fake.answerCancel();
    EXPECT_FALSE(askPrinter("Imprimir").has_value());

    struct Case {
        const char* name;
        std::optional<int> dpi;
        bool text;
    } cases[] = {{"Laser", 600, false}, {"Matricial", 180, false}, {"Mudo", std::nullopt, false},
                 {"Epson LX", 360, true}, {"Fantasma", std::nullopt, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.answer(c.name);
        const auto p = askPrinter("Imprimir");
        ASSERT_TRUE(p.has_value());
        EXPECT_EQ(p->name, c.name);
        EXPECT_EQ(p->horzDpi, c.dpi);
        EXPECT_EQ(p->textPrinter, c.text);
    }
    // One dialog for the cancel and one for each of the five cases.
    EXPECT_EQ(fake.dialogs().size(), 6u);
    EXPECT_EQ(defaultPrinter()->name, "Laser");

    Printer job;
    EXPECT_TRUE(job.hasDevice());  // preview and PDF need no printer
    // The device name is matched without regard to case, and a name not listed leaves the job
    // without a device.
    job.setDeviceName("laser");
    EXPECT_TRUE(job.hasDevice());
    job.setDeviceName("Fantasma");
    EXPECT_FALSE(job.hasDevice());
}

TEST_F(PrinterListTest, ScriptedRunNeverOpensTheSystemDialog)
{
    ScriptBackend script;
    ScopedBackend scoped(script);
    // Under a script the printer dialog is never opened, and askPrinter throws instead.
    EXPECT_THROW(askPrinter("Imprimir"), ScriptError);
}

// The print dialog's "Print to File (PDF)": the report takes the graphic
// road and its pages go to the chosen file instead of the preview.
TEST_F(PrinterListTest, PdfChoiceWritesTheGraphicJobToTheFile)
{
    // A printer system whose dialog picks the PDF choice: it lists no printers and returns an
    // empty name after setting the PDF target.
    struct PdfDialog : PrinterSystem {
        QString file;
        std::vector<PrinterDescription> printers() override { return {}; }
        std::optional<QString> choosePrinter(const QString&) override
        {
            setPdfTarget(file);  // as the Qt dialog does for its PDF choice
            return QString();
        }
    } pdfDialog;
    pdfDialog.file = dir.file("balancete.pdf");
    ScopedPrinterSystem scoped(pdfDialog);
    ScriptBackend script;
    ScopedBackend use(script);
    clearRecordedPreviews();

    // With a PDF target set, the printer that comes back has no name, at least 300 dpi and no text
    // mark, so the report takes the graphic road.
    const auto p = askPrinter("Imprimir");
    ASSERT_TRUE(p.has_value());
    EXPECT_TRUE(p->name.isEmpty());
    EXPECT_GE(p->horzDpi.value_or(0), 300);  // the graphic road
    EXPECT_FALSE(p->textPrinter);

    Printer job("Balancete de Verificação");
    buildSampleReport(job);
    job.setPreview(true);
    // With the PDF target set, end() writes the file and reports it in a message instead of
    // recording a preview.
    job.end();
    EXPECT_TRUE(recordedPreviews().empty());
    ASSERT_TRUE(QFile::exists(pdfDialog.file));
    ASSERT_FALSE(script.messages().empty());
    EXPECT_EQ(script.messages().back().text, "Arquivo PDF gravado:\n" + pdfDialog.file);
    if (QFile::exists("/usr/bin/pdftotext")) {
        const QString all = pdfText(pdfDialog.file);
        EXPECT_TRUE(all.contains(QString::fromUtf8("Balancete de Verificação")));
        EXPECT_TRUE(all.contains("CONTA ANALÍTICA 108"));
    }

    // A printer chosen next: the preview again, no file.
    fake.answer("Laser");
    // Choosing a real printer clears the PDF target, so the next job goes back to the preview.
    ScopedPrinterSystem laser(fake);
    ASSERT_TRUE(askPrinter("Imprimir").has_value());
    EXPECT_TRUE(pdfTarget().isEmpty());
    Printer again("Outro");
    buildSampleReport(again);
    again.setPreview(true);
    again.end();
    EXPECT_EQ(recordedPreviews().size(), 1u);
}

// A job that starts with the PDF chosen hands each page to the file as it ends and keeps
// none: the file reads the same, page for page, as one written from kept pages.
TEST(Printer, PdfChosenBeforeThePagesIsWrittenPageByPage)
{
    if (!QFile::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "pdftotext not installed";
    test::TempDir dir;
    ScriptBackend script;
    ScopedBackend use(script);
    clearRecordedPreviews();
    // A right-aligned text in a fixed-width font, added after the report so that it opens a third
    // page.
    const auto right = PrinterFont::make("Times New Roman", 36, 12);

    Printer kept("Balancete de Verificação");
    buildSampleReport(kept);
    kept.say(300, 4000, "À DIREITA", right, 0, Align::Right);
    const QString keptPdf = dir.file("kept.pdf");
    ASSERT_TRUE(writePdf(kept, keptPdf));

    const QString streamedPdf = dir.file("streamed.pdf");
    // Set before the job starts, the target makes every page that ends go to the file instead of
    // being kept.
    setPdfTarget(streamedPdf);
    Printer streamed("Balancete de Verificação");
    streamed.setPreview(true);
    buildSampleReport(streamed);
    // Both report pages have already gone to the file, so none is kept.
    EXPECT_TRUE(streamed.pages().empty());
    streamed.say(300, 4000, "À DIREITA", right, 0, Align::Right);
    // The say opened a third page, still not ended, and pageCount counts pages sent to the file as
    // well as kept ones.
    EXPECT_EQ(streamed.pageCount(), 3);
    streamed.end();
    EXPECT_TRUE(streamed.pages().empty());
    EXPECT_EQ(streamed.pageCount(), 3);
    // end() writes the last page, closes the file, clears the target and records no preview.
    EXPECT_TRUE(pdfTarget().isEmpty());
    EXPECT_TRUE(recordedPreviews().empty());
    ASSERT_FALSE(script.messages().empty());
    EXPECT_EQ(script.messages().back().text, "Arquivo PDF gravado:\n" + streamedPdf);
    // Each page is compared by itself, so a page that moved or went missing shows in its own
    // failure.
    for (int page = 1; page <= 3; ++page) {
        const QStringList one{"-f", QString::number(page), "-l", QString::number(page)};
        EXPECT_EQ(pdfText(streamedPdf, one), pdfText(keptPdf, one)) << "page " << page;
    }
    EXPECT_TRUE(pdfText(streamedPdf).contains(QString::fromUtf8("À DIREITA")));

    // A job that goes before its end leaves no file.
    const QString dropped = dir.file("dropped.pdf");
    // A job destroyed before end() must remove the partial file; the target is then cleared by
    // hand because no end() cleared it.
    setPdfTarget(dropped);
    {
        Printer job("x");
        job.setPreview(true);
        buildSampleReport(job);
    }
    setPdfTarget({});
    EXPECT_FALSE(QFile::exists(dropped));
}

// A PDF draws the texts of a row that follow one another in one font and colour as one
// run of glyphs: every word lands where drawing each text by itself puts it, whatever the
// texts hold (blanks, letters beyond Latin-1, a text written over another, an underlined
// font, colours, aligned texts).
TEST(Printer, PdfRunsOfTextsPlaceEveryWordAsTextByText)
{
    if (!test::havePdfText())
        GTEST_SKIP() << "pdftotext not installed";
    test::TempDir dir;
    Printer job("Razão");
    const auto mono = PrinterFont::make("Courier New", 35, 12);
    const auto sans = PrinterFont::make("Arial", 0, 10);
    const auto under = PrinterFont::make("Arial", 0, 10, false, false, true);
    job.startPage();
    for (int row = 1; row <= 30; ++row) {
        // Texts that lie next to each other in one row and one font are what writePdf joins into
        // one run.
        job.charSay(row, 2, QString("%1/03").arg(row, 2, 10, QChar('0')), mono);
        job.charSay(row, 8, "  VENDA   CONFORME NOTA  ", mono);
        // Two out of every three rows hold accented letters, and every third row holds the euro
        // sign, which is beyond Latin-1.
        job.charSay(row, 34, row % 3 ? "Ação Única" : "Preço 10 €", mono);
        job.charSay(row, 50, QString(12, u' ') + "1.234,56", mono);
    }
    job.charSay(32, 2, "DATA C.RED CONTA", mono);
    // The underscores are written over the header row, one text over another.
    job.charSay(32, 2, QString(60, u'_'), mono);
    job.say(job.rowPos(34, mono), 300, "Título sublinhado", under);
    job.say(job.rowPos(34, mono), 2500, "em vermelho", sans, 0, Align::Left, Qt::red);
    job.say(job.rowPos(34, mono), 2700, "e preto", sans);
    job.say(job.rowPos(35, mono), 4000, "À DIREITA", sans, 0, Align::Right);
    job.say(job.rowPos(36, mono), 1000, "centro", sans, 2000, Align::Center);
    job.endPage();

    // The same page drawn text by text, as the preview draws it.
    const QString byText = dir.file("bytext.pdf");
    {
        // The reference file is painted one text at a time with paintPage, on an A4 page with no
        // margins at the printer's resolution, so that its coordinates match those of writePdf.
        QPdfWriter pdf(byText);
        pdf.setResolution(kPrinterDpi);
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0)));
        QPainter p(&pdf);
        paintPage(p, job, 0, QRectF(0, 0, pdf.width(), pdf.height()));
    }
    const QString inRuns = dir.file("runs.pdf");
    ASSERT_TRUE(writePdf(job, inRuns));
    // pdfWords gives each word with its box, in the order pdftotext reads them; more than 150
    // words make sure the page really was read.
    const auto want = test::pdfWords(byText), got = test::pdfWords(inRuns);
    ASSERT_GT(want.size(), 150u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].text, want[i].text) << i;
        // Every word must keep its text and all four edges of its box to within 0.01.
        for (const auto& [a, b] : {std::pair{got[i].xMin, want[i].xMin}, {got[i].yMin, want[i].yMin},
                                   {got[i].xMax, want[i].xMax}, {got[i].yMax, want[i].yMax}})
            EXPECT_NEAR(a, b, 0.01) << want[i].text.toStdString();
    }
    // The laid-out text of the whole page must also match.
    EXPECT_EQ(pdfText(inRuns), pdfText(byText));
}

// A CUPS printer's resolution is its default in the options lpoptions lists
// (Qt states 1200 dpi for every CUPS printer, which sent a dot-matrix printer
// to the graphic road and drew reports at half size).
TEST(PrinterDevices, ResolutionIsTheStarredDefaultOfTheCupsOptions)
{
    // Each case is the text that lpoptions lists for a printer, with the resolution the parser
    // must find.
    const struct {
        const char* options;
        std::optional<int> dpi;
    } cases[] = {
        {"PageSize/Media Size: *Letter A4\nResolution/Resolution: 150dpi *300dpi 600dpi\n", 300},
        {"Resolution/Output Resolution: 60x72dpi *120x72dpi 240x72dpi\nDuplex/2-Sided: *None\n", 120},
        {"Resolution/Resolution: *600dpi\n", 600},
        {"PageSize/Media Size: *A4\n", std::nullopt},                   // no resolution option
        {"Resolution/Resolution: 300dpi 600dpi\n", std::nullopt},       // none starred
        {"OutputMode/Mode: *Resolution/x:*300dpi\n", std::nullopt},     // not the Resolution line
        {"", std::nullopt},
    };
    // Only a line whose option name is Resolution counts, and its starred value gives the
    // resolution; in "120x72dpi" the first number, 120, is taken.
    for (const auto& c : cases)
        EXPECT_EQ(pemk::kit::defaultResolutionFromOptions(QString::fromUtf8(c.options)), c.dpi) << c.options;
}
