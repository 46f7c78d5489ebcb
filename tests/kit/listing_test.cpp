// The listing engine: headings on every page, page breaks, page numbers,
// cut cells, totals, logo, footer; and a listing rendered to PDF.
#include "kit/listing.h"
#include "support/testsupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::kit;

namespace {

ListingLayout registerLayout()
{
    ListingLayout l;
    l.company = "Escritório Modelo";
    l.titles = {" Escritório Modelo ", "Cadastro de Municípios", ""};
    l.columns = {{"Código", 8}, {"Município", 30}, {"UF", 3}, {"Habitantes", 12, Align::Right}};
    return l;
}

// Texts of one page, in order.
QStringList texts(const Page& page)
{
    QStringList out;
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<TextOp>(&op))
            out << t->text;
    return out;
}

const TextOp* findText(const Page& page, const QString& text)
{
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<TextOp>(&op); t && t->text == text)
            return t;
    return nullptr;
}

} // namespace

TEST(Listing, PageBreaksRepeatTheHeadingsAndNumberThePages)
{
    struct Case {
        int extraRows;  // rows beyond whole pages
        int fullPages;
        int expectedPages;
    } cases[] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 2}, {0, 2, 2}, {1, 2, 3}};
    for (const auto& c : cases) {
        Printer job("Municípios");
        Listing list(job, registerLayout());
        const int n = c.fullPages * list.rowsPerPage() + c.extraRows;
        SCOPED_TRACE(n);
        for (int i = 1; i <= n; ++i)
            list.addRow({QString::number(i), "Cidade " + QString::number(i), "SP", QString::number(i * 1000)});
        list.finish();
        ASSERT_EQ(job.pageCount(), c.expectedPages);
        EXPECT_EQ(list.pagesPrinted(), c.expectedPages);
        for (int p = 0; p < job.pageCount(); ++p) {
            const auto& page = job.pages()[size_t(p)];
            const QStringList t = texts(page);
            EXPECT_TRUE(t.contains(listingPageText(p + 1)));
            for (const char* s : {"Escritório Modelo", "Cadastro de Municípios", "Código", "Município", "Habitantes"})
                EXPECT_TRUE(t.contains(QString::fromUtf8(s))) << s;
        }
    }
    EXPECT_EQ(listingPageText(2), "Página:  2");
}

TEST(Listing, RowsContinueOnTheNextPageBelowTheHeadings)
{
    Printer job("Municípios");
    Listing list(job, registerLayout());
    const int perPage = list.rowsPerPage();
    ASSERT_GT(perPage, 40);  // Arial 8 on A4
    for (int i = 1; i <= perPage + 1; ++i)
        list.addRow({QString::number(i), "Cidade", "SP", "1"});
    list.finish();
    ASSERT_EQ(job.pageCount(), 2);
    const TextOp* lastOnFirst = findText(job.pages()[0], QString::number(perPage));
    const TextOp* firstOnSecond = findText(job.pages()[1], QString::number(perPage + 1));
    const TextOp* firstOnFirst = findText(job.pages()[0], "1");
    ASSERT_TRUE(lastOnFirst && firstOnSecond && firstOnFirst);
    EXPECT_EQ(firstOnSecond->row, firstOnFirst->row);  // same place under the headings
    EXPECT_LE(lastOnFirst->row + job.rowHeight(registerLayout().rowFont), job.vertRes() - Printer::cm(1));
    EXPECT_EQ(findText(job.pages()[1], listingPageText(2))->align, Align::Right);
}

TEST(Listing, CellsAreCutToTheirColumnsAndAligned)
{
    Printer job("x");
    auto layout = registerLayout();
    Listing list(job, layout);
    const QString longName(80, u'M');
    list.addRow({"123456789012", longName, "SP", "12345"});
    list.finish();
    const auto& page = job.pages()[0];
    const TextOp* name = nullptr;
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<TextOp>(&op); t && t->text.startsWith("MMM"))
            name = t;
    ASSERT_TRUE(name);
    EXPECT_LT(name->text.size(), 80);
    EXPECT_LE(job.textWidth(name->text, layout.rowFont), list.columnWidth(1));
    EXPECT_EQ(name->col, list.columnLeft(1));
    const TextOp* amount = findText(page, "12345");
    ASSERT_TRUE(amount);
    EXPECT_EQ(amount->align, Align::Right);
    EXPECT_EQ(amount->width, list.columnWidth(3));
    EXPECT_EQ(list.columnLeft(1), list.columnLeft(0) + (8 + 1) * job.colWidth(layout.rowFont));
}

TEST(Listing, LogoFooterTotalsAndFirstPageNumber)
{
    Printer job("x");
    auto layout = registerLayout();
    layout.logo = "/dados/bitmaps/logoEmp";
    layout.footer = {"Rodapé"};
    layout.firstPage = 5;
    layout.headerRight = [](int page) {
        return QStringList{listingPageText(page), "Data: 14/12/2026 Hora: 10:20:30"};
    };
    Listing list(job, layout);
    for (int i = 0; i < list.rowsPerPage(); ++i)
        list.addRow({"1", "Cidade"});
    list.addTotals({"", "Total", "", "999"});  // no room left: a new page
    list.finish();
    ASSERT_EQ(job.pageCount(), 2);
    for (int p = 0; p < 2; ++p) {
        const auto& page = job.pages()[size_t(p)];
        EXPECT_EQ(page.ops.front(), DrawOp(BitmapOp{236, 236, 472, 472, "/dados/bitmaps/logoEmp"}));
        const QStringList t = texts(page);
        EXPECT_TRUE(t.contains(listingPageText(5 + p)));
        EXPECT_TRUE(t.contains("Data: 14/12/2026 Hora: 10:20:30"));
        EXPECT_TRUE(t.contains("Rodapé"));
    }
    const TextOp* total = findText(job.pages()[1], "Total");
    ASSERT_TRUE(total);
    EXPECT_TRUE(total->font.bold);
    EXPECT_EQ(list.page(), 6);
    // The logo's height keeps the headings below it.
    const TextOp* heading = findText(job.pages()[0], "Código");
    EXPECT_GE(heading->row, Printer::cm(1) + Printer::cm(2));
}

TEST(Listing, RendersToPdf)
{
    if (!QFile::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "pdftotext not installed";
    test::TempDir dir;
    Printer job("Contadores");
    Listing list(job, registerLayout());
    for (int i = 1; i <= list.rowsPerPage() + 3; ++i)
        list.addRow({QString::number(i), "São José dos Campos", "SP", "700000"});
    list.finish();
    const QString pdf = dir.file("lista.pdf");
    ASSERT_TRUE(writePdf(job, pdf));
    QByteArray out;
    ASSERT_EQ(test::runProgram("/usr/bin/pdftotext", {"-f", "2", "-l", "2", pdf, "-"}, &out), 0);
    const QString text = QString::fromUtf8(out);
    EXPECT_TRUE(text.contains("Página: 2"));
    EXPECT_TRUE(text.contains("Cadastro de Municípios"));
    EXPECT_TRUE(text.contains("São José dos Campos"));
}
