/*
 * Tests the report helpers: FUNCIMP choosing the text or graphic road from the printer's
 * resolution, ntamForResolution, and the text header (CABE_MAT) as bytes in a DOS print file. Also
 * covered are the graphic header (CABE_JAT) as text operations on a recorded page, the wait dialog
 * under both backends, VVIDEO file names, the company logo, and the centring helpers. Each test
 * runs with App reset and PEMK_CONFIG_DIR pointing at a fresh temporary folder, which settings
 * written by tests such as printer lists and drive folders rely on.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QRegularExpression>
#include <QWidget>

#include "base/codepage.h"
#include "base/date.h"
#include "base/settings.h"
#include "core/report.h"
#include "kit/listing.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"
#include "reports/tdosprn.h"
#include "support/testsupport.h"

using namespace pemk;
using core::App;
using pemk::test::TempDir;

namespace {

class ReportRoutines : public ::testing::Test {
protected:
    void SetUp() override
    {
        App::reset();
        // The variable is unset and App reset again in TearDown so later tests see neither.
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
    }
    void TearDown() override
    {
        qunsetenv("PEMK_CONFIG_DIR");
        App::reset();
    }
    TempDir config;
};

// Converts expected text into code page 850 so it compares with the bytes the print file holds.
std::string cp850(const QString& s) { return base::toCp850(s); }

} // namespace

TEST_F(ReportRoutines, FuncimpChoosesTheRoadByResolution)
{
    // "Epson LX" is listed as a text printer, which must win over its 600 dpi.
    base::Settings(base::Settings::defaultPath()).setValue(base::keys::TextPrinters, "Epson LX; other");
    struct Case {
        const char* printer;
        const char* tiporel;
    } const cases[] = {
        {"Laser299", "M"},   // below 300: text road
        {"Laser300", "J"},   // from 300 up: graphic road
        {"Unreadable", "M"}, // resolution cannot be read
        {"Epson LX", "M"},   // marked as a text printer, though 600 dpi
        {"Unknown", "M"},    // not in the list: nothing to read
    };
    kit::FakePrinterSystem fake;
    // Unreadable has no resolution, and "Unknown" is never added, so nothing can be read for it.
    fake.add("Laser299", 299).add("Laser300", 300).add("Unreadable", std::nullopt).add("Epson LX", 600);
    kit::ScopedPrinterSystem scoped(fake);
    App::get().TSIS = QStringLiteral("Sistema Contábil");
    engine::Session session;
    session.name = QStringLiteral("Comércio Ltda");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.printer);
        // answer sets which printer the choice returns. answerCancel later makes FUNCIMP return
        // nothing.
        fake.answer(c.printer);
        const auto job = core::FUNCIMP(session, QStringLiteral("Balancete"));
        ASSERT_TRUE(job);
        // In the case table, "M" marks the text road and "J" the graphic one.
        EXPECT_EQ(job->textRoad, std::string_view(c.tiporel) == "M");
        EXPECT_EQ(job->printerName, QString::fromLatin1(c.printer));
        EXPECT_EQ(job->title, QStringLiteral("Balancete"));
        EXPECT_EQ(job->session.name, session.name);
        EXPECT_EQ(job->system, QStringLiteral("Sistema Contábil"));
    }

    fake.answerCancel();
    EXPECT_FALSE(core::FUNCIMP(session, QStringLiteral("Balancete")));
}

TEST_F(ReportRoutines, FontSizeFromResolution)
{
    // Cut points from the table: below 100 gives 18, 100 to 299 gives 7, 300 to 599 gives 18, 600
    // to 899 gives 36, and 900 up gives 48.
    const std::pair<int, int> table[] = {{0, 18},   {50, 18},  {99, 18},  {100, 7},  {200, 7},  {299, 7},
                                         {300, 18}, {599, 18}, {600, 36}, {899, 36}, {900, 48}, {2400, 48}};
    for (auto [dpi, ntam] : table)
        EXPECT_EQ(core::ntamForResolution(dpi), ntam) << dpi << " dpi";

    // The printer object's recorded pages have a fixed resolution.
    kit::Printer printer;
    core::ReportJob job;
    core::setOutput(job, printer);
    core::RESOLUCAO_IMPRESSORA(job);
    EXPECT_EQ(job.dpi, kit::kPrinterDpi);
    EXPECT_EQ(job.ntam, core::ntamForResolution(kit::kPrinterDpi));

    // With the output cleared, dpi reads 0, and ntam takes 18, the value the table gives for 0.
    job.out = {};
    core::RESOLUCAO_IMPRESSORA(job);
    EXPECT_EQ(job.dpi, 0);
    EXPECT_EQ(job.ntam, 18);
}

TEST_F(ReportRoutines, TextHeaderBytes)
{
    // The 80-character name is cut to 70 on the header's first line.
    const QString name = QStringLiteral("COMÉRCIO DE PEÇAS ").leftJustified(80, QLatin1Char('X'));
    core::ReportJob app;
    app.session.name = name;
    app.system = QStringLiteral("Sistema Contábil");
    app.title = QStringLiteral("Balancete de Verificação");

    TempDir dir;
    reports::TDosPrn prn;
    ASSERT_TRUE(prn.New(QStringLiteral("tela.prn"), dir.path()));
    core::setOutput(app, prn);
    ASSERT_TRUE(core::CABE_MAT(app, 7));
    prn.EndPage();
    ASSERT_TRUE(prn.End());

    const std::string tsis = cp850(app.system);
    const std::string date = base::Date::today().dtoc().toStdString();
    std::string want = "\x12\r\n ";
    want += cp850(name.left(70));
    // For "Sistema Contábil" (16 characters), 105 - 1 - 16 = 88 blanks follow, so the page label
    // starts after 105 columns counting the leading blank. The title line has 24 characters and
    // gets 80 blanks.
    want += "\x0F\r\n " + tsis + std::string(105 - 1 - tsis.size(), ' ') + "Pagina:   7";
    want += "\r\n " + cp850(app.title) + std::string(105 - 1 - app.title.size(), ' ') + "Data:" + date;
    // The closing byte comes from EndPage on the print file.
    want += "\x0C";
    const QByteArray got = test::readAll(prn.fileName());
    // Comparing as hex makes a mismatch show byte by byte.
    EXPECT_EQ(got.toHex(' '), QByteArray::fromStdString(want).toHex(' '));

    app.out = {};
    // Without an output, CABE_MAT reports failure.
    EXPECT_FALSE(core::CABE_MAT(app, 1));
}

TEST_F(ReportRoutines, GraphicHeaderOperations)
{
    core::ReportJob app;
    app.session.name = QString(80, QLatin1Char('N'));
    app.system = QStringLiteral("Sistema Contábil");
    app.title = QStringLiteral("Razão Analítico");
    app.companyFont = kit::PrinterFont::make("Arial", 0, 14, true);
    app.headerFont = kit::PrinterFont::make("Arial", 0, 9);

    kit::Printer job;
    job.startPage();
    core::setOutput(app, job);
    ASSERT_TRUE(core::CABE_JAT(app, 7));
    job.endPage();

    const QString date = base::Date::today().dtoc();
    const auto& c = app.companyFont;
    const auto& i = app.headerFont;
    // Expected positions come from the printer's own rowPos and colPos for each font, so they
    // follow its metrics. The name uses the company font, and the other lines use the header font.
    const struct {
        int row, col;
        QString text;
        kit::PrinterFont font;
    } want[] = {
        {job.rowPos(1, c), job.colPos(2, c), app.session.name, c},
        {job.rowPos(1, i), job.colPos(55, i), QStringLiteral("Página:   7"), i},
        {job.rowPos(2, i), job.colPos(55, i), QStringLiteral("Data:") + date, i},
        {job.rowPos(3, i), job.colPos(2, i), app.system, i},
        {job.rowPos(4, i), job.colPos(2, i), app.title, i},
    };
    ASSERT_EQ(job.pageCount(), 1);
    const auto& ops = job.pages()[0].ops;
    ASSERT_EQ(ops.size(), std::size(want));
    for (size_t k = 0; k < ops.size(); ++k) {
        const auto* t = std::get_if<kit::TextOp>(&ops[k]);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->text, want[k].text);
        EXPECT_EQ(t->row, want[k].row) << k;
        EXPECT_EQ(t->col, want[k].col) << k;
        EXPECT_EQ(t->font, want[k].font) << k;
    }
    EXPECT_EQ(job.font(), i);  // the other-lines font stays selected

    // Painted into a PDF, the header reads back whole.
    if (!QFile::exists("/usr/bin/pdftotext"))
        return;
    // An accented name checks that the painted text reads back whole.
    app.session.name = QStringLiteral("Comércio de Peças São João Ltda");
    kit::Printer paper;
    paper.startPage();
    core::setOutput(app, paper);
    ASSERT_TRUE(core::CABE_JAT(app, 7));
    paper.endPage();
    TempDir dir;
    const QString pdf = dir.file("cabe.pdf");
    ASSERT_TRUE(kit::writePdf(paper, pdf));
    QByteArray out;
    ASSERT_EQ(test::runProgram("/usr/bin/pdftotext", {"-layout", pdf, "-"}, &out), 0);
    const QString text = QString::fromUtf8(out);
    for (const QString& s : {app.session.name, QStringLiteral("Data:") + date, app.system, app.title})
        EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
    // The blanks between label and number are matched loosely because spacing in the extracted
    // text need not match the padded string.
    EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral("Página: +7")))) << text.toStdString();
}

TEST_F(ReportRoutines, WaitDialogOpensAndEnds)
{
    kit::ScriptBackend script;
    kit::ScopedBackend scoped(script);
    // The scripted backend records the wait dialog as one record and keeps its look: bitmap,
    // button text, frame and a 358 by 130 size.
    core::GERAPREV();
    ASSERT_TRUE(App::get().ODLGPREV);
    ASSERT_EQ(script.records().size(), 1u);
    EXPECT_EQ(script.records()[0].toLine(),
              kit::Record({"waitdialog", "Gerando Previsão...", "Gerando Previsão do Relatório..."}).toLine());
    ASSERT_EQ(script.waitDialogs().size(), 1u);
    const kit::WaitDialogLook& look = script.waitDialogs()[0];
    EXPECT_EQ(look.bitmap, "PRINT");
    EXPECT_EQ(look.button, "Aguarde Impressão ...");
    EXPECT_TRUE(look.framed);
    EXPECT_EQ(look.width, 358);
    EXPECT_EQ(look.height, 130);
    core::ENDPREV();
    // ENDPREV clears the dialog held in App.
    EXPECT_FALSE(App::get().ODLGPREV);
}

TEST_F(ReportRoutines, WaitDialogLeftOpenIsReplaced)
{
    kit::QtBackend qt;
    kit::ScopedBackend scoped(qt);
    auto shown = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->windowTitle() == QStringLiteral("Gerando Previsão...");
        return n;
    };
    core::GERAPREV();
    // A second GERAPREV while the first is open must leave one visible window, not two.
    core::GERAPREV();  // a run that never ended the first one
    EXPECT_EQ(shown(), 1);
    // The window as it shows: 358 x 130, the inert button under the framed text.
    QDialog* box = qt.waitDialog();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->size(), QSize(358, 130));
    auto* button = box->findChild<QPushButton*>(QStringLiteral("waitButton"));
    ASSERT_TRUE(button);
    EXPECT_EQ(button->text(), QStringLiteral("Aguarde Impressão ..."));
    EXPECT_TRUE(button->isVisible());
    button->click();  // does nothing
    EXPECT_TRUE(box->isVisible());
    EXPECT_TRUE(box->findChild<QGroupBox*>());
    EXPECT_FALSE(box->findChild<QLabel*>(QStringLiteral("waitBitmap"))->pixmap().isNull());
    core::ENDPREV();
    EXPECT_EQ(shown(), 0);
    // After ENDPREV no window remains and no override cursor is left set.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ReportRoutines, JournalTextFileName)
{
    // The name depends only on the time given, and two times give different names.
    EXPECT_EQ(core::VVIDEO_NAME(QTime(14, 5, 39)), "c:\\tolvarin\\Relatorio Tela EAFDJ.txt");
    EXPECT_EQ(core::VVIDEO_NAME(QTime(9, 0, 0)), "c:\\tolvarin\\Relatorio Tela JAAAA.txt");
    // Drive C stands for the configured folder.
    TempDir root;
    // Drive C is mapped to a temporary folder. VVIDEO uses the current time, so only the prefix
    // and suffix are checked.
    base::Settings(base::Settings::defaultPath()).setValue(base::keys::drive('C'), root.path());
    const QString path = core::VVIDEO();
    EXPECT_TRUE(path.startsWith(root.path() + "/tolvarin/Relatorio Tela ")) << path.toStdString();
    EXPECT_TRUE(path.endsWith(".txt"));
}

TEST_F(ReportRoutines, CompanyLogoOfListings)
{
    TempDir dir;
    App::get().CBITMAPS = dir.path() + "/";
    kit::ListingLayout layout;
    core::CABEBITMAPS(layout);
    // With no LOGOEMP.BMP in CBITMAPS, no logo is set.
    EXPECT_TRUE(layout.logo.isEmpty());

    QFile f(dir.file("LOGOEMP.BMP"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("BM");
    f.close();
    // Sizes are set to 5 first so the expectation shows CABEBITMAPS replaces them with 2 cm each.
    // A two-byte file named LOGOEMP.BMP is enough for the logo to be taken.
    layout.logoWidthCm = layout.logoHeightCm = 5;
    core::CABEBITMAPS(layout);
    EXPECT_EQ(layout.logo, dir.file("LOGOEMP.BMP"));
    EXPECT_EQ(layout.logoWidthCm, 2.0);
    EXPECT_EQ(layout.logoHeightCm, 2.0);
}

TEST_F(ReportRoutines, CentringHelpers)
{
    EXPECT_EQ(core::PRNCENTRA("  abc ", 10), "   abc");  // 5 - 1.5 blanks, cut down
    // (10 - 4) / 2 = 3 blanks come before the text, and no blanks follow it.
    EXPECT_EQ(core::PRNCENTRA("abcd", 10), "   abcd");
    // Text wider than the width comes back unchanged.
    EXPECT_EQ(core::PRNCENTRA("much too long", 4), "much too long");

    TempDir dir;
    reports::TDosPrn prn;
    ASSERT_TRUE(prn.New("tela.prn", dir.path()));
    core::ReportJob job;
    core::setOutput(job, prn);
    core::CENTREL(job, "ABCD", 0);
    prn.EndPage();
    prn.End();
    // CENTREL writes 38 blanks before "ABCD", and EndPage adds the closing byte.
    EXPECT_EQ(test::readAll(prn.fileName()), QByteArray(38, ' ') + "ABCD\x0C");
}
