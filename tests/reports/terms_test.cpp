// The opening and closing terms of the journal book on both roads, the number
// in words, and the refusals and cancels.
#include "reports/terms.h"

#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/pagepreview.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/reportfixture.h"
#include "support/textpage.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

namespace pemk {
namespace {

// Each case checks that EXTENSO returns exactly one line, blanks included. Cents follow the
// integer part after two blanks: 12.5 reads "Doze", then "cinquenta". Thousands join their
// remainder with "e" only in some cases: 1001 gives "Um mil  e um  ", while 1250 gives "Um mil
// duzentos e cinquenta   " with no "e" after "mil".
TEST(Extenso, FirstLines)
{
    // The trailing blanks differ from number to number and are compared exactly. For example, 20
    // ends in three blanks and 21 in two, so a change in padding breaks these cases.
    const std::vector<std::pair<double, QString>> cases{
        {0, " de "},
        {1, "Um  "},
        {7, "Sete  "},
        {10, "Dez  "},
        {15, "Quinze  "},
        {20, "Vinte   "},
        {21, "Vinte e um  "},
        {100, "Cem  "},
        {101, "Cento e um  "},
        {110, "Cento e dez  "},
        {125, "Cento e vinte e cinco  "},
        {200, "Duzentos  "},
        {999, "Novecentos e noventa e nove  "},
        {1000, "Um mil  "},
        {1001, "Um mil  e um  "},
        {1005, "Um mil  e cinco  "},
        {1250, "Um mil duzentos e cinquenta   "},
        {2000, "Dois mil  "},
        {100000, "Cem mil  "},
        {123456, "Cento e vinte e três mil quatrocentos e cinquenta e seis  "},
        {1000000, "Um milhão de  "},
        {3000000, "Três milhões de  "},
        {2000100, "Dois milhões cem  "},
        {1001000, "Um milhão  e um mil  "},  // a hundreds place 0 reads as a blank
        {12.5, "Doze  cinquenta   "},
        {1.07, "Um  sete  "},
        {1000000001, "Um  "},  // the 10^9 place is not read
    };
    for (const auto& [number, line] : cases) {
        SCOPED_TRACE(number);
        // ASSERT stops the case before first() is read when the list comes back empty or split.
        const QStringList lines = reports::EXTENSO(number);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_EQ(lines.first(), line);
    }
    // Zero still yields the line " de ", but a value with no integer part yields an empty list.
    EXPECT_TRUE(reports::EXTENSO(0.5).isEmpty()) << "cents alone give no line";
}

// The first line here is 64 characters. Adding the next word, "mil ", would make it 68, which is
// over the 67 checked. So the cut falls after "sete ", and the remaining 49 characters fit on a
// second line.
TEST(Extenso, LongNumbersAreCutAfterBlanksIntoThreeLinesAtMost)
{
    const QString all = QStringLiteral(
        "Novecentos e noventa e sete milhões setecentos e setenta e sete mil oitocentos e oitenta e oito  "
        "noventa e nove  ");
    const QStringList lines = reports::EXTENSO(997777888.99);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_LE(lines[0].size(), 67);
    EXPECT_TRUE(lines[0].endsWith(' '));
    // The cut drops nothing: the blank it falls after stays at the end of the first line, so
    // joining the lines gives back the whole text.
    EXPECT_EQ(lines[0] + lines[1], all);
    EXPECT_EQ(lines[0], "Novecentos e noventa e sete milhões setecentos e setenta e sete ");
    EXPECT_EQ(lines[1], "mil oitocentos e oitenta e oito  noventa e nove  ");
}

// Before each test, the fixture writes one company record into SEMPRE09 and one control record
// into CONTROLE. The control record has mask 02040709 and 123 pages, which become the "000123" and
// "Cento e vinte e três" of both terms.
class Terms : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        core::App::get().VRASOEMP = "EMPRESA TESTE LTDA";
        {
            auto emp = open(make(core::SEMPRE09()));
            emp->append();
            emp->setStr("NUMREMP", "01");
            emp->setStr("RASOEMP", "EMPRESA TESTE LTDA");
            emp->setStr("CGC1EMP", "11222333000181");
            // The leading blanks here, and in NRJUCEP below, are absent from the expected
            // "Endereco:" and "NIRE No." lines. The report is therefore expected to trim them.
            emp->setStr("END1EMP", "  RUA DAS FLORES 10");
            emp->setStr("BAI1EMP", "CENTRO");
            emp->setStr("MUN1EMP", "SAO PAULO");
            emp->setStr("SIU1EMP", "SP");
            emp->setStr("NRJUCEP", " 35200012345");
            emp->setStr("DTJUCEP", "10/05/1990");
            emp->commit();
        }
        // The page count 123 sets the closing term's page number and the book's last sheet,
        // "No.000123".
        control(core::CONTROLE(), "02040709", 123);
    }

    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }
    // Appends one control record: C_GRAUS holds the account mask and DIAPAGFN the book's page
    // count, stored scaled. The same helper seeds a closed year's CONTROyy table in a later test.
    void control(const core::TableDef& def, const char* graus, int pages)
    {
        auto con = open(make(def));
        con->append();
        con->setStr("C_GRAUS", graus);
        con->setScaled("DIAPAGFN", pages);
        con->commit();
    }

    // Year, book number (empty: left blank), printer; a text-road run keeps the file's bytes.
    QByteArray run(kit::ScriptBackend& sb, const char* yy, const QString& book, const QString& printer)
    {
        // The first dialog takes the year. The second takes the book number and is confirmed even
        // when no number is typed.
        sb.type("Ano", yy).press("&Ok");
        // With no book typed, the terms print blanks where the number goes, as in "diario No.    "
        // on the graphic road.
        if (!book.isEmpty())
            sb.type("Livro Nº", book);
        sb.press("&Ok");
        return printRun(&reports::RTERMOS1, sb, printer);
    }
};

using test::TextPage;

const std::string kName = "EMPRESA TESTE LTDA";

// The company block (rows from `first`) shared by both terms.
void companyBlock(TextPage& p, int first)
{
    // The block's lines fall on every second row, so each printed line is followed by a blank row.
    p.at(first, 1, "da sociedade mercantil (ou firma individual)");
    p.at(first + 2, 1, "Razao Social:" + kName);
    p.at(first + 4, 1, "Endereco:RUA DAS FLORES 10");
    p.at(first + 6, 1, "Bairro:CENTRO");
    p.at(first + 8, 1, "Cidade:SAO PAULO Uf:SP");
    p.at(first + 10, 1, "Cujo atos constitutivos foram arquivados na junta");
    p.at(first + 12, 1, "comercial do estado da SP,");
    p.at(first + 14, 1, "em 10/05/1990 , NIRE No. 35200012345 e inscricao no ");
    p.at(first + 16, 1, "CNPJ No.11222333000181.");
}

TEST_F(Terms, TextRoadPrintsBothTermsOnTwoPages)
{
    kit::ScriptBackend sb;
    // Book "012" and the printer answered as "Matricial" take the text road, whose output bytes
    // are compared whole.
    const QByteArray bytes = run(sb, "24", "012", "Matricial");
    EXPECT_EQ(previewTitle, "Relatorio dos Termos de Abertura e Encerramento");

    const std::string words = "Cento e vinte e três  ";
    TextPage open;
    // The opening term is numbered as page 1, and the closing term as the last page, 123.
    open.at(1, 64, "Pagina:000001");
    open.at(2, 1, kName);
    open.at(14, 30, "TERMO DE ABERTURA");
    open.at(15, 30, "----- -- --------");
    open.at(20, 10, "Contem o presente livro 000123 (" + words + ")");
    open.at(22, 1, "folhas numeradas eletronicamente e seguidamente do");
    open.at(24, 1, "No.000001 ( um )  ao  No.000123. E servira de livro diario No.012 ");
    // The opening term's block starts at row 26, but the closing term's starts at 28: the closing
    // term has an extra sentence line at row 26.
    companyBlock(open, 26);
    // The opening term is dated 02/01 of the typed year and the closing term 31/12, both under the
    // company's city.
    open.at(44, 30, "SAO PAULO, 02/01/24.");
    // The signature rule has as many dashes as the company name has characters.
    open.at(55, 30, std::string(kName.size(), '-'));
    open.at(56, 30, kName);

    TextPage close;
    close.at(1, 64, "Pagina:000123");
    close.at(2, 1, kName);
    close.at(14, 30, "TERMO DE ENCERRAMENTO");
    close.at(15, 30, "----- -- ------------");
    close.at(20, 10, "Contem o presente livro 000123 (" + words + ")");
    close.at(22, 1, "folhas numeradas eletronicamente e seguidamente do");
    close.at(24, 1, "No.000001 ( um )  ao  No.000123. Das Quais foram escrituradas 000123");
    close.at(26, 1, "folhas . E serviu de livro diario no.012.");
    companyBlock(close, 28);
    close.at(46, 30, "SAO PAULO, 31/12/24.");
    close.at(55, 30, std::string(kName.size(), '-'));
    close.at(56, 30, kName + "\x12");

    // the stream writes code page 850: "três" has its e-circumflex as 0x88
    std::string expected = open.bytes("\x12") + close.bytes("");
    // The position is taken before any replacement, so the ASSERT proves the word was present and
    // the loop below changed something.
    const size_t at = expected.find("três");
    // Each term contains the number's words, so more than one occurrence is replaced.
    while (expected.find("três") != std::string::npos)
        expected.replace(expected.find("três"), std::string("três").size(), "tr\x88s");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(bytes.toStdString(), expected);
    // Every table the report opened has been closed by the time it returns.
    EXPECT_TRUE(xbase::Table::openTables().empty());
}

// Texts and font families of a recorded page in drawing order.
std::vector<std::pair<QString, QString>> drawn(const kit::Page& page)
{
    // Only text operations are collected; any other kind of drawing operation is skipped, so the
    // expected lists below contain text alone.
    std::vector<std::pair<QString, QString>> out;
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op))
            out.emplace_back(t->text, t->font.family);
    return out;
}

// The text preview offers to print on the printer chosen for this run, not the system's
// default printer.
TEST_F(Terms, ThePreviewOffersThePrinterChosenForTheRun)
{
    // A second printer, "Jato", is made known to the system, so the printer offered by the preview
    // can be told apart from the others.
    printers.add("Jato", 300, true);
    kit::ScriptBackend sb;
    sb.type("Ano", "24").press("&Ok").press("&Ok");
    QString offered;
    // The script opens the preview's Printer dialog, reads the name shown in its "Nome" combo,
    // cancels that dialog, and then leaves the preview.
    sb.press("Printer")
        .call([&](kit::Dialog& d) { offered = d.findAs<kit::Combo>("Nome")->currentText(); })
        .press("&Cancelar")
        .press("Exit");
    printers.answer("Matricial");
    kit::ScopedPrinterSystem ps(printers);
    {
        kit::ScopedBackend scope(sb);
        reports::RTERMOS1();
    }
    // No steps are left, which shows the preview and its Printer dialog were both reached.
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(offered, "Matricial");
}

TEST_F(Terms, GraphicRoadDrawsEachTermOnItsPageWithItsFonts)
{
    kit::ScriptBackend sb;
    // No book number is given, and the graphic road is chosen, so the book number prints as
    // blanks.
    run(sb, "24", {}, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Relatorio dos Termos de Abertura e Encerramento");
    ASSERT_EQ(rec.pages, 2);
    const QString c = "Courier New", a = "Arial", words = "Cento e vinte e três  ";
    // The name and address lines are drawn in one family, while the registry sentence stays in the
    // rows' family.
    const std::vector<std::pair<QString, QString>> block{
        {"Razao Social:EMPRESA TESTE LTDA", a},
        {"Endereco:RUA DAS FLORES 10", a},
        {"Bairro:CENTRO", a},
        {"Cidade:SAO PAULO Uf:SP", a},
        {"Cujo atos constitutivos foram arquivados na junta", c},
        {"comercial do estado da SP,", c},
        {"em 10/05/1990 , NIRE No. 35200012345 e inscricao no ", c},
        {"CNPJ No.11222333000181.", c},
    };
    std::vector<std::pair<QString, QString>> open{
        {"Pagina:000001", c},
        {"EMPRESA TESTE LTDA", "Times New Roman"},
        {"TERMO DE ABERTURA", "Britannic Bold"},
        {"Contem o presente livro 000123 (" + words + ")", c},
        {"folhas numeradas eletronicamente e seguidamente do", c},
        {"No.000001 ( um )  ao  No.000123. E servira de livro diario No.    ", c},
        {"da sociedade mercantil (ou firma individual)", c},
    };
    open.insert(open.end(), block.begin(), block.end());
    // The rule is 18 dashes, the length of "EMPRESA TESTE LTDA", drawn above the signature name.
    open.insert(open.end(), {{"SAO PAULO, 02/01/24.", c}, {QString(18, '-'), c}, {"EMPRESA TESTE LTDA", c}});
    std::vector<std::pair<QString, QString>> close{
        {"Pagina:000123", c},
        {"EMPRESA TESTE LTDA", "Times New Roman"},
        {"TERMO DE ENCERRAMENTO", "Britannic Bold"},
        {"Contem o presente livro 000123 (" + words + ")", c},
        {"folhas numeradas eletronicamente e seguidamente do", c},
        {"No.000001 ( um )  ao  No.000123. Das Quais foram escrituradas 000123", c},
        {"folhas . E serviu de livro diario no.   .", c},
        {"da sociedade mercantil (ou firma individual)", c},
    };
    close.insert(close.end(), block.begin(), block.end());
    close.insert(close.end(), {{"SAO PAULO, 31/12/24.", c}, {QString(18, '-'), c}, {"EMPRESA TESTE LTDA", c}});
    // Each page's list is compared in full and in drawing order, so an extra or reordered text
    // fails the test.
    EXPECT_EQ(drawn(rec.content.at(0)), open);
    EXPECT_EQ(drawn(rec.content.at(1)), close);
}

TEST_F(Terms, ClosedYearUsesItsArchiveAndZeroPagesReadAsDe)
{
    // Zero pages are stored for the closed year, so the closing term shows 000000 and the number
    // in words.
    control(core::CONTROyy("23"), "0204", 0);  // an old-form mask is accepted for a closed year
    {
        // Clearing the registry number and date checks how their empty values are printed.
        auto emp = open(core::tablePath(core::SEMPRE09()));
        emp->goTop();
        emp->setStr("NRJUCEP", "");
        emp->setStr("DTJUCEP", "");
        emp->commit();
    }
    kit::ScriptBackend sb;
    // Typing year 23 makes the run read the CONTROyy("23") record written above rather than the
    // open year's CONTROLE.
    run(sb, "23", {}, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    ASSERT_EQ(rec.pages, 2);
    std::vector<QString> closing;
    for (const auto& [text, family] : drawn(rec.content.at(1)))
        closing.push_back(text);
    // With zero pages the closing page number is 000000, while the first sheet still reads
    // "No.000001 ( um )".
    EXPECT_EQ(closing.at(0), "Pagina:000000");
    // EXTENSO(0) gives " de ", which is placed inside the parentheses.
    EXPECT_EQ(closing.at(3), "Contem o presente livro 000000 ( de )");
    EXPECT_EQ(closing.at(5), "No.000001 ( um )  ao  No.000000. Das Quais foram escrituradas 000000");
    // Index 14 is the registry line. With an empty date and NIRE, only the blanks around them
    // remain.
    EXPECT_EQ(closing.at(14), "em  , NIRE No.  e inscricao no ");
    EXPECT_EQ(closing.at(16), "SAO PAULO, 31/12/23.");
}

TEST_F(Terms, RefusalsEndBeforeAnyDialog)
{
    {
        SCOPED_TRACE("short mask of the open year");
        // The trailing blank leaves the mask too short, and the run refuses with the message
        // checked below.
        control(core::CONTROLE(), "0204 ", 123);
        kit::ScriptBackend sb;
        // Only the year dialog is scripted. With no steps left over, the run must stop before the
        // book dialog appears.
        sb.type("Ano", "24").press("&Ok");
        kit::ScopedBackend scope(sb);
        reports::RTERMOS1();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        ASSERT_FALSE(sb.messages().empty());
        EXPECT_EQ(sb.messages().back().toLine(),
                  R"(info "informação" "Atenção Acessar o menu manutenção depois o item controle e verificar a )"
                  R"(colocação do ponto na conta")");
    }
    // For each of the two tables, another process holds an exclusive lock while the report runs.
    for (const core::TableDef& def : {core::SEMPRE09(), core::CONTROLE()}) {
        SCOPED_TRACE(def.file);
        test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(def)), "exclusive"});
        // The helper writes "ready" once it holds the lock, so the report cannot run before the
        // lock is taken.
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        sb.type("Ano", "24").press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            reports::RTERMOS1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        ASSERT_FALSE(sb.messages().empty());
        EXPECT_EQ(sb.messages().back().toLine(), R"(info "informação" "arquivo está em uso em modo exclusivo")");
        // The lock is given back so that the next table's case, and the final checks, start from
        // an unlocked table.
        other.release();
    }
    // None of the refused runs reached a preview, and every table they opened was closed again.
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_TRUE(xbase::Table::openTables().empty());
}

TEST_F(Terms, CancelsPrintNothing)
{
    {
        kit::ScriptBackend sb;
        // The cancel is pressed on the book dialog, after the year has been accepted.
        sb.type("Ano", "24").press("&Ok").press("&Cancela");
        kit::ScopedBackend scope(sb);
        reports::RTERMOS1();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    {
        // This time both dialogs are confirmed, but the printer choice is cancelled.
        printers.answerCancel();
        kit::ScriptBackend sb;
        sb.type("Ano", "24").press("&Ok").press("&Ok");
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        reports::RTERMOS1();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }
    EXPECT_TRUE(kit::recordedPreviews().empty());
    // spooled() reports that no single spooled text file exists, so neither cancel wrote output.
    EXPECT_EQ(spooled(), "no single file");
    EXPECT_TRUE(xbase::Table::openTables().empty());
}

} // namespace
} // namespace pemk
