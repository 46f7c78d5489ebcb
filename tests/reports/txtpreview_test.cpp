/*
 * Tests for the text report preview: choosing pages, splitting a report on form feeds, reading
 * byte codes, naming temporary files, turning printer bytes into the formatted GTF string, and
 * driving the preview window. The fixture resets the application and installs fake printers and a
 * capturing print sink. Each preview test also installs a backend, either scripted or real Qt,
 * before creating a TTxtPreview. Steps queued on a ScriptBackend run in order once Activate enters
 * the dialog loop. Activate returns after Exit, and by then the report file has been deleted. The
 * last tests check the lp spooler sink with a shell stub.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMenuBar>
#include <QTest>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>

#include "base/codepage.h"
#include "core/app.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/printerdevices.h"
#include "kit/qtbackend.h"
#include "kit/scripted.h"
#include "reports/rawprint.h"
#include "reports/tdosprn.h"
#include "reports/txtpreview.h"
#include "support/testsupport.h"

using namespace pemk;
using namespace pemk::reports;
using pemk::test::TempDir;

namespace {

// A finished three-page report: plain, condensed, plain.
QString threePageReport(const TempDir& dir, TDosPrn& prn)
{
    // Every page must end with EndPage, because the tests split the file on form feeds and expect
    // exactly three pieces.
    EXPECT_TRUE(prn.New(QStringLiteral("tela.prn"), dir.path()));
    prn.StartPage();
    prn.Say(1, 1, "Página um");
    prn.EndPage();
    // Condensed mode is switched on before the text and back off before EndPage, so only page two
    // is condensed and page three starts plain.
    prn.Command(prn.cCompress);
    prn.Say(1, 1, "Dois condensado");
    prn.Command(prn.cNormal);
    prn.EndPage();
    prn.Say(2, 0, "Três");
    prn.EndPage();
    // End must succeed before the file is read back; fileName then gives the finished report's
    // path.
    EXPECT_TRUE(prn.End());
    return prn.fileName();
}

std::string bytesOf(const QString& file)
{
    // The copy uses the array's explicit size, so control bytes (and any NUL) survive
    // byte-for-byte comparison with printed jobs.
    const QByteArray b = test::readAll(file);
    return std::string(b.constData(), size_t(b.size()));
}

// The fixture gives every preview test a fresh application state, two named printers and a sink
// that records print jobs instead of sending them.
class TextPreview : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Resetting first keeps settings such as the preview limit from leaking in from an earlier
        // test.
        core::App::reset();
        // EmptyReportAndRefusals lowers the second argument to 1 to make a second preview be
        // refused.
        SETMTXTPREVIEW(true, 5, 2, false, true);
        // The print tests select these printers by name; "Matricial" is added first.
        printers.add("Matricial", 120, true).add("Laser", 600);
    }
    void TearDown() override { core::App::reset(); }

    // Members are destroyed in reverse order, so each scoped guard is undone before the printer
    // system or sink it installed goes away.
    TempDir dir;
    kit::FakePrinterSystem printers;
    kit::ScopedPrinterSystem scopedPrinters{printers};
    CapturingPrintSink sink;
    ScopedPrintSink scopedSink{sink};
};

} // namespace

TEST(TextPreviewPages, PageChoices)
{
    using C = PrintChoice;
    // Each row names the choice, the page count, the current page, the range bounds and the list
    // text, along with the pages expected in order.
    const struct {
        const char* name;
        C choice;
        int count, current, from, to;
        const char* list;
        std::vector<int> pages;
    } cases[] = {
        {"all", C::All, 3, 2, 0, 0, "", {1, 2, 3}},
        {"all of none", C::All, 0, 1, 0, 0, "", {}},
        {"current", C::Current, 3, 2, 0, 0, "", {2}},
        {"even", C::Even, 5, 1, 0, 0, "", {2, 4}},
        {"odd", C::Odd, 5, 1, 0, 0, "", {1, 3, 5}},
        {"from = to", C::Range, 5, 1, 3, 3, "", {3}},
        {"range past the end", C::Range, 4, 1, 3, 9, "", {3, 4}},
        {"list", C::List, 10, 1, 0, 0, "1-3,5,7-9", {1, 2, 3, 5, 7, 8, 9}},
        {"reversed range", C::List, 10, 1, 0, 0, "3-1", {}},
        {"beyond the last page", C::List, 3, 1, 0, 0, "9,2,2-7", {2, 2, 3}},
        {"blanks and zero", C::List, 3, 1, 0, 0, " 1 , 0 ,0-2", {1}},
    };
    // Streaming the name tells which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(pagesToPrint(c.choice, c.count, c.current, c.from, c.to, c.list), c.pages) << c.name;
}

TEST(TextPreviewPages, SplitAndByteCodes)
{
    // Text after the last form feed is dropped, and each page keeps its own form feed.
    EXPECT_TRUE(splitPages("no form feed").empty());
    EXPECT_EQ(splitPages("A\x0C" "B\x0C" "tail"), (std::vector<std::string>{"A\x0C", "B\x0C"}));
    EXPECT_EQ(splitPages("\x0C\x0C"), (std::vector<std::string>{"\x0C", "\x0C"}));
    // Comma-separated decimal codes become bytes; an empty piece ends the parse, so "27,,64"
    // yields only ESC.
    EXPECT_EQ(previewCommand("27,64"), "\x1B\x40");
    EXPECT_EQ(previewCommand("15"), "\x0F");
    EXPECT_EQ(previewCommand("27,,64"), "\x1B");
    EXPECT_EQ(previewCommand("27,ESC"), "\x1B" "ESC");  // a piece beginning with a letter is text
    EXPECT_EQ(previewCommand("12a, 7"), "\x0C\x07");     // numbers read as far as they go
}

TEST(TextPreviewPages, TemporaryNames)
{
    TempDir dir;
    // The name is the directory, a slash and digits followed by ".dbf".
    const QString name = CTMPNAME(dir.path());
    EXPECT_TRUE(name.startsWith(dir.path() + "/"));
    EXPECT_TRUE(QRegularExpression("^\\d+\\.dbf$").match(name.mid(dir.path().size() + 1)).hasMatch())
        << name.toStdString();
    QFile taken(name);
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    // Once the file exists, the next call must return a different name.
    EXPECT_NE(CTMPNAME(dir.path()), name);  // a name in use is not given again
    EXPECT_EQ(CMEMOEXT(), ".FPT");
}

TEST_F(TextPreview, FormattedPageString)
{
    TDosPrn prn;
    const QString file = threePageReport(dir, prn);
    kit::ScriptBackend script;
    kit::ScopedBackend scoped(script);
    auto p = TTxtPreview::New(file, true, "Balancete", {}, {}, &prn);
    ASSERT_TRUE(p);
    const QColor c = QApplication::palette().color(QPalette::WindowText);
    // The colour is packed as red | green<<8 | blue<<16; for example, pure blue (0,0,255) gives
    // 16711680.
    const std::string colour = std::to_string(c.red() | (c.green() << 8) | (c.blue() << 16));
    const std::string fonts = "Courier New\x05" "17\x05" "9\x05" "0\x05" "0\x05" "0\x05" "0\x05"
                              "Courier New\x05" "15\x05" "5\x05" "0\x05" "0\x05" "0\x05" "0\x05"
                              "Courier New\x05" "15\x05" "10\x05" "0\x05" "0\x05" "0\x05" "0\x05"
                              "Courier New\x05" "15\x05" "6\x05" "0\x05" "0\x05" "0\x05" "0\x05";
    // A font switch is byte 0x0F, the font digit, 0x05, byte 0x10, the colour and 0x05.
    auto sw = [&](char font) { return std::string("\x0F") + font + "\x05\x10" + colour + "\x05"; };
    const std::string head = std::string("GTF\x05" "1\x07") + fonts + "\x07\x11" "0\x05";

    // Zoomed pages use font 3 for plain text and 4 for condensed (0x0F on, 0x12 off). Control
    // bytes are removed from the text, and the form feed becomes 0x07. Condensed text sets lZoom.
    EXPECT_EQ(p->PrnToGTF("AB\x0F" "cd\x12" "E\x0C"), head + sw('3') + "AB" + sw('4') + "cd" + sw('3') + "E\x07");
    EXPECT_TRUE(p->lZoom);
    // A page with no condensed text is not zoomed and starts in font 1; CR LF passes through
    // unchanged.
    EXPECT_EQ(p->PrnToGTF("\r\nX\x0C"), head + sw('1') + "\r\nX\x07");
    EXPECT_FALSE(p->lZoom);
    // The runs the view shows.
    const auto runs = gtfRuns(p->PrnToGTF("AB\x0F" "cd\x12\x0C"));
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].font, 3);
    EXPECT_EQ(runs[0].text, "AB");
    EXPECT_EQ(runs[1].font, 4);
    EXPECT_EQ(runs[1].text, "cd");
}

TEST_F(TextPreview, PagesZoomPrintAndClose)
{
    TDosPrn prn;
    const QString file = threePageReport(dir, prn);
    const std::string all = bytesOf(file);
    // The raw pages are kept so that printed jobs can be compared with exact page bytes.
    const auto pages = splitPages(all);
    ASSERT_EQ(pages.size(), 3u);

    kit::ScriptBackend script;
    kit::ScopedBackend scoped(script);
    // The report's chosen printer comes first in the print dialog.
    auto p = TTxtPreview::New(file, true, "Balancete", {}, "Matricial", &prn);
    ASSERT_TRUE(p);
    TTxtPreview& v = *p;
    // Reads the text of the "Página" label from the live dialog.
    auto label = [&] { return v.dialog()->findAs<kit::Say>("Página")->text(); };
    // These steps run only when Activate enters the dialog loop further down.
    script.call([&](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Balancete");
            EXPECT_EQ(label(), "Página 1 / 3");
            EXPECT_FALSE(v.lZoom);
            EXPECT_TRUE(v.pageText().contains("Página um"));
            EXPECT_FALSE(d.find("Previous")->isEnabled());
            EXPECT_TRUE(d.find("Next")->isEnabled());
            const auto menu = v.MenuFGet();
            // Nine entries: first, previous, next and last, then a separator, followed by the zoom
            // and print entries.
            ASSERT_EQ(menu.size(), 9u);
            EXPECT_FALSE(menu[0].enabled);  // first and previous: not on the first page
            EXPECT_FALSE(menu[1].enabled);
            EXPECT_TRUE(menu[2].enabled);
            EXPECT_TRUE(menu[3].enabled);
            EXPECT_EQ(menu[4].action, nullptr);  // separator
            EXPECT_EQ(menu[6].caption, "&Imprimir");
            EXPECT_EQ(d.findAs<kit::Button>("Zoom")->bitmap, "Zoom");
        })
        .press("Next")
        .call([&](kit::Dialog&) {
            EXPECT_EQ(label(), "Página 2 / 3");
            EXPECT_TRUE(v.lZoom);  // a condensed page opens zoomed
            EXPECT_EQ(v.dialog()->findAs<kit::Button>("Zoom")->bitmap, "Unzoom");
            // Text said at row 1, column 1 shows as one newline and one leading space.
            EXPECT_EQ(v.pageText(), "\n Dois condensado");
            // Once zoom is off, movement keys work again, as the End key later shows.
            v.KeyDown(Qt::Key_PageDown);  // movement keys do nothing while zoomed
            EXPECT_EQ(v.nPage, 2);
        })
        .press("Zoom")
        .call([&](kit::Dialog& d) {
            EXPECT_FALSE(v.lZoom);
            EXPECT_EQ(gtfRuns(v.cTextFmt).at(0).font, 2);
            EXPECT_EQ(d.find("Zoom")->caption(), "&Zoom");
            v.KeyDown(Qt::Key_End);
            EXPECT_EQ(v.nPage, 3);
            EXPECT_FALSE(d.find("Next")->isEnabled());
            const auto menu = v.MenuFGet();
            EXPECT_TRUE(menu[1].enabled);
            EXPECT_FALSE(menu[2].enabled);  // next and last: not on the last page
            EXPECT_FALSE(menu[3].enabled);
            // Counting records beforehand proves that the call at the limit adds exactly one
            // record, a tone.
            const size_t before = script.records().size();
            v.NextPage();  // at the limit: only a beep
            EXPECT_EQ(v.nPage, 3);
            ASSERT_EQ(script.records().size(), before + 1);
            EXPECT_EQ(script.records().back().kind, "tone");
        })
        .press("Printer")
        .call([&](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Impressão");
            EXPECT_EQ(d.findAs<kit::Combo>("Nome")->currentText(), "Matricial");
            // The list field stays disabled until the "Páginas" choice is selected.
            EXPECT_FALSE(d.find("Lista")->isEnabled());
        })
        .choose("Escolha", "Pág&inas")
        .type("Lista", "1-2")
        .press("&Ok")
        .call([&](kit::Dialog&) {
            ASSERT_EQ(sink.jobs.size(), 1u);
            EXPECT_EQ(sink.jobs[0].printer, "Matricial");
            // Jobs carry the raw printer bytes, not GTF, concatenated in page order.
            EXPECT_EQ(sink.jobs[0].bytes, pages[0] + pages[1]);  // the raw bytes of exactly those pages
            EXPECT_EQ(v.nPage, 3);  // the preview stays on its page
        })
        .press("Printer")
        .choose("Nome", "Laser")
        .choose("Escolha", "&Da página")
        .type("De", "2")
        .type("Até", "2")
        .type("Cópias", "2")
        .press("&Ok")
        .call([&](kit::Dialog&) {
            ASSERT_EQ(sink.jobs.size(), 2u);
            EXPECT_EQ(sink.jobs[1].printer, "Laser");
            // Two copies of page 2 send its bytes twice in one job.
            EXPECT_EQ(sink.jobs[1].bytes, pages[1] + pages[1]);
            EXPECT_TRUE(QFile::exists(file));
            // The preview is still open and counted while its loop runs.
            EXPECT_EQ(openTxtPreviews(), 1);
        })
        .press("Exit");
    // Runs every queued step; Exit ends the loop, after which the report file is deleted and the
    // open count drops to zero.
    v.Activate();
    EXPECT_EQ(script.pendingSteps(), 0u);
    EXPECT_TRUE(v.lExit);
    EXPECT_FALSE(QFile::exists(file));  // gone once the preview closed
    EXPECT_EQ(openTxtPreviews(), 0);
}

TEST_F(TextPreview, EmptyReportAndRefusals)
{
    kit::ScriptBackend script;
    kit::ScopedBackend scoped(script);

    // No form feed: no page; nothing moves and nothing prints.
    const QString empty = dir.file("EMPTY.PRN");
    {
        QFile f(empty);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("text without a page end");
    }
    // Only the file name is given, so every other argument takes its default.
    auto p = TTxtPreview::New(empty);
    ASSERT_TRUE(p);
    // With zero pages the label still shows page 1, over a total of 0.
    EXPECT_EQ(p->pageLabel(), "Página 1 / 0");
    p->NextPage();
    p->BottomPage();
    EXPECT_EQ(p->nPage, 1);
    // Printing all pages when there are none sends no job.
    p->PrintPrv(PrintChoice::All, 1, 0, {});
    EXPECT_TRUE(sink.jobs.empty());

    // Too many previews: the limit's message, no second preview.
    SETMTXTPREVIEW({}, 1);
    TDosPrn prn;
    const QString other = threePageReport(dir, prn);
    // This step runs inside p's loop; the new preview is refused with the limit message while p
    // stays open.
    script.call([&](kit::Dialog&) { EXPECT_FALSE(TXTPREVIEW(other, "Outro", true, {}, {}, &prn)); })
        .expectMessage(kit::kStopTitle, "Não se podem abrir mais janelas de previsão.")
        .esc();
    p->Activate();
    // Closing p deletes its file, and the refused preview's file is deleted as well.
    EXPECT_FALSE(QFile::exists(empty));
    EXPECT_FALSE(QFile::exists(other));  // a refused preview leaves no file behind

    // An unreadable file.
    const QString missing = dir.file("NADA.PRN");
    // A missing file gives false and a message that names its path.
    EXPECT_FALSE(TXTPREVIEW(missing));
    ASSERT_FALSE(script.messages().empty());
    EXPECT_EQ(script.messages().back().text, "O Arquivo " + missing + ", não pode ser aberto.");
}

TEST_F(TextPreview, QtWindowShowsPages)
{
    TDosPrn prn;
    const QString file = threePageReport(dir, prn);
    // The real Qt backend, so the checks inspect actual widgets.
    kit::QtBackend qt;
    kit::ScopedBackend scoped(qt);
    // The window the preview is called from.
    QWidget caller;
    // The preview sizes itself from the active caller: 1000x700 gives 990x695, ten pixels narrower
    // and five lower.
    caller.resize(1000, 700);
    caller.show();
    caller.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&caller));
    auto p = TTxtPreview::New(file, true, "Balancete", {}, {}, &prn);
    ASSERT_TRUE(p);
    TTxtPreview& v = *p;
    bool checked = false;
    // After the dialog's own set-up, which runs on the first turn of its loop.
    auto check = [&] {
        kit::Dialog& d = *v.dialog();
        auto* page = qobject_cast<QLabel*>(d.find("Página")->widget);
        auto* view = qobject_cast<QLabel*>(d.find("Texto")->widget);
        auto* next = qobject_cast<QPushButton*>(d.find("Next")->widget);
        auto* zoom = qobject_cast<QPushButton*>(d.find("Zoom")->widget);
        auto* exit = qobject_cast<QPushButton*>(d.find("Exit")->widget);
        ASSERT_TRUE(page && view && next && zoom && exit);
        // The label's parent is the scroll area's viewport, whose parent is the area itself.
        auto* area = qobject_cast<QScrollArea*>(view->parentWidget()->parentWidget());
        EXPECT_TRUE(area);
        // Sized from the caller, with the menu bar over the button bar, the
        // page view down to the window's bottom.
        auto* window = static_cast<QDialog*>(d.native);
        EXPECT_EQ(window->size(), QSize(990, 695));
        auto* bar = window->findChild<QMenuBar*>();
        ASSERT_TRUE(bar);
        EXPECT_EQ(bar->actions().size(), 2);
        EXPECT_GE(next->y(), bar->height());
        if (area) {
            EXPECT_EQ(area->geometry().bottom(), window->height() - 1);
        }
        EXPECT_EQ(page->text(), "Página 1 / 3");
        EXPECT_TRUE(view->text().contains("Página um"));
        next->click();
        EXPECT_EQ(page->text(), "Página 2 / 3");
        EXPECT_TRUE(view->text().contains("Dois condensado"));
        // Condensed text is drawn at 10px when zoomed and 8px when not.
        EXPECT_TRUE(view->text().contains("font-size:10px"));  // condensed, zoomed
        zoom->click();
        EXPECT_TRUE(view->text().contains("font-size:8px"));   // condensed, not zoomed
        EXPECT_EQ(zoom->text(), "&Zoom");
        // A double click on the page zooms as well.
        QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)),
                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view, &dbl);
        EXPECT_TRUE(v.lZoom);
        EXPECT_TRUE(view->text().contains("font-size:10px"));
        // Set just before Exit, so the check below proves the lambda ran to its end.
        checked = true;
        exit->click();
    };
    QTimer::singleShot(0, [&] { QTimer::singleShot(0, check); });
    v.Activate();
    EXPECT_TRUE(checked);
    EXPECT_FALSE(QFile::exists(file));
}

TEST_F(TextPreview, MenuBarAndSizeFromTheCallingWindow)
{
    TDosPrn prn;
    const QString file = threePageReport(dir, prn);
    kit::ScriptBackend script;
    // The front window of 1024x740 gives a 1014x735 dialog, by the same ten-by-five reduction the
    // Qt test shows.
    script.setFrontWindowSize(QSize(1024, 740));
    kit::ScopedBackend scoped(script);
    auto p = TTxtPreview::New(file, true, "Balancete", {}, {}, &prn);
    ASSERT_TRUE(p);
    TTxtPreview& v = *p;
    kit::Dialog& d = *v.dialog();
    EXPECT_EQ(d.width(), 1014);
    EXPECT_EQ(d.height(), 735);
    EXPECT_TRUE(d.hasPosition());
    EXPECT_EQ(d.screenRow(), 0);
    EXPECT_EQ(d.screenCol(), 0);
    // The page view fills the window under the bar, less 13 pixels of its width.
    EXPECT_EQ(d.find("Texto")->rect().width, 1014 - 13);

    QStringList captions;
    // Each pull-down is flattened to "caption: item|item", with "-" standing for a separator.
    for (const auto& pull : d.menu().items) {
        QStringList items;
        for (const auto& it : pull->items)
            items << (it->separator ? QStringLiteral("-") : it->caption);
        captions << pull->caption + ": " + items.join('|');
    }
    EXPECT_EQ(captions, (QStringList{"&Arquivo: &Imprimir|-|&Sair",
                                     "&Páginas: &Primeira página|Página &anterior|Pró&xima página|Ú&ltima página|-|"
                                     "&Zoom|&Normal"}));
    // Menu paths use the captions without their '&' markers.
    script.menu("Páginas/Próxima página")
        .call([&](kit::Dialog&) { EXPECT_EQ(v.nPage, 2); })
        .menu("Páginas/Última página")
        .menu("Páginas/Zoom")
        .call([&](kit::Dialog&) {
            EXPECT_EQ(v.nPage, 3);
            EXPECT_TRUE(v.lZoom);
        })
        .menu("Páginas/Normal")  // disabled
        .menu("Arquivo/Sair");
    v.Activate();
    EXPECT_EQ(script.pendingSteps(), 0u);
    // The disabled "Normal" entry is recorded as refused, not run.
    EXPECT_EQ(script.records().back().toLine(),
              kit::Record({"refused", "Balancete", "menu \"Páginas/Normal\""}).toLine());
    EXPECT_FALSE(QFile::exists(file));

    // Without a window in front: the preview's own size.
    TDosPrn prn2;
    // A backend with no front window size, so the preview falls back to its own 900x640.
    kit::ScriptBackend none;
    kit::ScopedBackend scoped2(none);
    auto q = TTxtPreview::New(threePageReport(dir, prn2), true, "Outro", {}, {}, &prn2);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->dialog()->width(), 900);
    EXPECT_EQ(q->dialog()->height(), 640);
}

TEST(RawPrint, SpoolerGetsAnArgumentList)
{
    TempDir dir;
    // The stub writes its arguments one per line to "args" and copies its last argument, the
    // spooled file, to "out".
    const QString stub = dir.file("lp-stub");
    {
        QFile f(stub);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\nfor a; do last=$a; done\ncat \"$last\" > '%2'\n")
                    .arg(dir.file("args"), dir.file("out"))
                    .toUtf8());
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    LpPrintSink lp(stub);
    // The length is given explicitly so that the control bytes stay in the string.
    const std::string bytes("AB\x0F\r\nC\x0C", 7);
    // The shell characters in the queue name must arrive as a single argument, which shows no
    // shell parsed them.
    ASSERT_TRUE(lp.send(bytes, "Fila; rm -rf x"));
    const QStringList args = QString::fromUtf8(test::readAll(dir.file("args"))).split('\n', Qt::SkipEmptyParts);
    // The five arguments are -d, the queue, -o, raw and the temporary file.
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args.mid(0, 4), (QStringList{"-d", "Fila; rm -rf x", "-o", "raw"}));
    EXPECT_EQ(test::readAll(dir.file("out")), QByteArray(bytes.data(), int(bytes.size())));
    EXPECT_FALSE(QFile::exists(args[4]));  // the temporary file is erased

    // With no queue name, "-d" is left out.
    EXPECT_EQ(LpPrintSink::arguments("/tmp/f", {}), (QStringList{"-o", "raw", "/tmp/f"}));
    // A program that cannot be started makes send fail.
    EXPECT_FALSE(LpPrintSink(dir.file("no-such-program")).send(bytes, "X"));
}

// With no printer at all, Imprimir says so instead of a print dialog with an
// empty list whose Ok does nothing.
TEST_F(TextPreview, PrintWithoutPrintersSaysSo)
{
    TDosPrn prn;
    const QString file = threePageReport(dir, prn);
    kit::FakePrinterSystem none;
    kit::ScopedPrinterSystem noPrinters(none);
    kit::ScriptBackend script;
    kit::ScopedBackend scoped(script);
    // Only Printer and Exit are queued; a print dialog would have left steps pending or added an
    // "Impressão" record.
    script.press("Printer").press("Exit");
    // Returns true after the preview has run to Exit.
    EXPECT_TRUE(TXTPREVIEW(file, "Balancete", true, {}, {}, &prn));
    EXPECT_EQ(script.pendingSteps(), 0u);
    ASSERT_FALSE(script.messages().empty());
    EXPECT_EQ(script.messages().back().text,
              "Nenhuma impressora disponível.\nInstale uma impressora no sistema para imprimir.");
    EXPECT_TRUE(sink.jobs.empty());
    // No step may have run in a dialog titled "Impressão".
    for (const auto& r : script.records())
        EXPECT_NE(r.title, "Impressão");
}
