// The journal book: a small posted month printed on both roads, the page
// counters of the control record, and the refusals.
#include "reports/journal.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/picture.h"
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
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

namespace pemk {
namespace {

struct Side {
    const char* date;  // yyyymmdd
    const char* lancam;
    const char* contas;
    const char* codcta;
    const char* contra;
    int64_t debit, credit;
    const char* histor;
    const char* comple;
};

class Journal : public test::ReportRoot {
protected:
    void SetUp() override
    {
        ReportRoot::SetUp();
        {
            auto emp = xbase::Table::open(make(core::SEMPRE09()), xbase::OpenMode::Exclusive).table;
            emp->append();
            emp->setStr("NUMREMP", "01");
            emp->setStr("RASOEMP", "EMPRESA TESTE");
            emp->setStr("INE1EMP", "123456789");
            emp->setStr("CGC1EMP", "11222333000181");
            emp->setStr("END1EMP", "RUA DAS FLORES 10");
            emp->setStr("BAI1EMP", "CENTRO DA CIDADE VELHA");
            emp->setStr("MUN1EMP", "SAO PAULO");
            emp->setStr("SIU1EMP", "SP");
            emp->setStr("CEP1EMP", "01001000");
            emp->commit();
        }
        {
            auto his = xbase::Table::open(make(core::HISTOR()), xbase::OpenMode::Exclusive).table;
            his->append();
            his->setStr("H_CODIGO", "001");
            his->setStr("H_DESCRI", "PAGAMENTO DE FORNECEDORES DIVERSOS");
            his->commit();
        }
        {
            auto con = xbase::Table::open(make(core::CONTROLE()), xbase::OpenMode::Exclusive).table;
            con->append();
            con->setScaled("C_NDI", 12);
            con->setStr("C_GRAUS", "02040709");
            for (int m = 1; m <= 12; ++m)
                con->setScaled(counter(m), 40 + m);  // DIAPAG03 = 43, ...
            con->setScaled("DIAPAGFN", 99);
            con->commit();
        }
        make(core::PLANO());
    }
    static std::string counter(int month)
    {
        char name[11];
        std::snprintf(name, sizeof name, "DIAPAG%02d", month);
        return name;
    }

    // The month mm/yy keyed and posted with these journal sides (written in this order).
    void month(const char* mm, const char* yy, const std::vector<Side>& sides)
    {
        make(core::LOTE(mm, yy));
        auto t = xbase::Table::open(make(core::DIAR(mm, yy)), xbase::OpenMode::Exclusive).table;
        for (const Side& s : sides) {
            t->append();
            t->setDate("DATADI", s.date);
            t->setStr("LANCAM", s.lancam);
            t->setStr("CONTAS", s.contas);
            t->setStr("CODCTA", s.codcta);
            t->setStr("CONTRA", s.contra);
            t->setScaled("VALORD", s.debit);
            t->setScaled("VALORC", s.credit);
            t->setStr("HISTOR", s.histor);
            t->setStr("COMPLE", s.comple);
            t->commit();
        }
    }

    // March 2024: day 06 (written first) has 24 entries of 10,00 (48 sides); day 05
    // has one entry of 1.500,00 whose credit side carries a long closing complement
    // and a standard text that is not registered.
    void march()
    {
        std::vector<Side> sides;
        static std::vector<std::string> numbers;
        numbers.clear();
        for (int e = 2; e <= 25; ++e)
            numbers.push_back(QString::number(e).rightJustified(6, '0').toStdString());
        for (const std::string& n : numbers) {
            sides.push_back({"20240306", n.c_str(), "100013", "11010010", "200021", 1000, 0, "001", "ALUGUEL"});
            sides.push_back({"20240306", n.c_str(), "200021", "21010010", "100013", 0, 1000, "001", "ALUGUEL"});
        }
        sides.push_back({"20240305", "000001", "100013", "11010010", "200021", 150000, 0, "001", "NF 123"});
        sides.push_back({"20240305", "000001", "200021", "21010010", "100013", 0, 150000, "009",
                         "REFERENTE A COMPRA DE MATERIAL DE#E# ESCRITORIO"});
        month("03", "24", sides);
    }

    int64_t control(const std::string& field)
    {
        auto t = xbase::Table::open(core::tablePath(core::CONTROLE()), xbase::OpenMode::Shared).table;
        t->goTop();
        return t->scaled(field);
    }

    QByteArray spooled() const { return ListingEnv::spooled("RELATORIO_TELA_*.TXT"); }

    // Runs the journal for mm/yy: start page (empty: as proposed), header choice,
    // printer; a text-road run keeps the previewed file's bytes.
    QByteArray run(kit::ScriptBackend& sb, const char* mm, const char* yy, const QString& start, bool full,
                   const QString& printer)
    {
        sb.type("Mês", mm).type("Ano", yy).press("&Ok");
        if (!start.isEmpty())
            sb.type("Pagina Inicial do Diario", start);
        if (full)
            sb.choose("Cabeçalho Completo", "Sim");
        sb.press("&Ok");
        return printRun(&reports::RDIARIO1, sb, printer, QStringLiteral("RELATORIO_TELA_*.TXT"));
    }
};

using test::TextPage;

std::string amt(int64_t cents)
{
    return base::transform(base::Money::fromCents(cents), u"@E 99,999,999.99").toStdString();
}

const std::string kHeading =
    "DATA  C.RED    CONTA          C.PART   CUST.SEQ HISTORICO                COMPLEMENTO                "
    "VALOR DEBITO     VALOR CREDITO";

void shortHeader(TextPage& p, int page)
{
    const std::string rule(130, '-');
    p.at(1, 1, "EMPRESA TESTE\x0F");
    p.at(2, 1, "PEMK");
    p.at(2, 105, "Pagina:" + QString::number(page).rightJustified(4).toStdString());
    p.at(5, 48, "D I A R I O    G E R A L   - 03/24");
    p.at(6, 1, rule);
    p.at(7, 1, kHeading);
    p.at(8, 1, rule);
}

// A journal line of the text road; amounts on `amountRow`.
void line(TextPage& p, int row, const char* day, const char* contas, const char* codcta, const char* contra,
          const char* lancam, const char* histText, const char* comp, int64_t d, int64_t c)
{
    p.at(row, 1, day);
    p.at(row, 3, "/");
    p.at(row, 4, "03");
    p.at(row, 7, contas);
    p.at(row, 16, codcta);
    p.at(row, 31, contra);
    p.at(row, 40, lancam);
    p.at(row, 49, histText[0] ? "001" : "009");
    p.at(row, 54, histText);
    p.at(row, 74, comp);
    if (d)
        p.at(row, 100, amt(d));
    if (c)
        p.at(row, 118, amt(c));
}

void sixth(TextPage& p, int row, int side, int entry)
{
    const std::string n = QString::number(entry).rightJustified(6, '0').toStdString();
    if (side == 0)
        line(p, row, "06", "10001-3", "1.1.01.0.010   ", "20002-1", n.c_str(), "PAGAMENTO DE FORNECE", "ALUGUEL", 1000,
             0);
    else
        line(p, row, "06", "20002-1", "2.1.01.0.010   ", "10001-3", n.c_str(), "PAGAMENTO DE FORNECE", "ALUGUEL", 0,
             1000);
}

void dayTotal(TextPage& p, int row, const char* date, int64_t d, int64_t c)
{
    p.at(row, 1, "** Total para Dia");
    p.at(row, 18, std::string(113, '-'));
    p.at(row + 1, 65, "Total Geral do Dia");
    p.at(row + 1, 85, date);
    p.at(row + 1, 100, amt(d));
    p.at(row + 1, 118, amt(c));
    p.at(row + 2, 1, std::string(130, '-'));
}

TEST_F(Journal, TextRoadShortHeaderWithDayTotalsAndCarryAcrossThePageBreak)
{
    march();
    kit::ScriptBackend sb;
    const QByteArray bytes = run(sb, "03", "24", {}, false, "Matricial");

    TextPage p1;
    shortHeader(p1, 43);
    // day 05: the debit side, then the credit side with its complement's second line
    line(p1, 9, "05", "10001-3", "1.1.01.0.010   ", "20002-1", "000001", "PAGAMENTO DE FORNECE", "NF 123", 150000, 0);
    line(p1, 10, "05", "20002-1", "2.1.01.0.010   ", "10001-3", "000001", "", "REFERENTE A COMPRA D", 0, 0);
    p1.at(11, 7, "E MATERIAL DE ESCRITORIO");
    p1.at(11, 118, amt(150000));
    dayTotal(p1, 12, "05/03/2024", 150000, 150000);
    // day 06: rows 15 to 60 take 46 sides, then the carry-out line
    for (int i = 0; i < 46; ++i)
        sixth(p1, 15 + i, i % 2, 2 + i / 2);
    p1.at(61, 15, "Total Acumulado a Transportar" + std::string(52, '.'));
    p1.at(61, 100, amt(173000));
    p1.at(61, 118, amt(173000));

    TextPage p2;
    shortHeader(p2, 44);
    p2.at(9, 15, "Total Acumulado Transportado" + std::string(52, '.'));
    p2.at(9, 100, amt(173000));
    p2.at(9, 118, amt(173000));
    sixth(p2, 10, 0, 25);
    sixth(p2, 11, 1, 25);
    dayTotal(p2, 12, "06/03/2024", 24000, 24000);
    p2.at(16, 1, "*** Total Geral do Mes " + std::string(107, '='));
    p2.at(17, 100, amt(174000));
    p2.at(17, 118, amt(174000));
    p2.at(18, 1, "\x12");

    // The next page's normal-pitch byte goes out before the form feed, as the trial balance sends it.
    std::string first = p1.bytes("\x12");
    first.insert(first.size() - 1, "\x12");
    EXPECT_EQ(bytes.toStdString(), first + p2.bytes(""));
    EXPECT_EQ(previewTitle, "Relatório Diário Geral");
    EXPECT_TRUE(spooled() == "no single file") << "the preview erases its file";
    EXPECT_EQ(control("DIAPAG04"), 45);
    EXPECT_EQ(control("DIAPAG03"), 43) << "a run never writes its own month's counter";
}

// The rows of each page of a text-road file (pitch bytes removed).
std::vector<std::vector<std::string>> pagesOf(const QByteArray& bytes)
{
    std::vector<std::vector<std::string>> pages;
    for (const QByteArray& page : bytes.split('\x0C')) {
        if (page.isEmpty())
            continue;
        std::vector<std::string> rows;
        QByteArray clean = page;
        clean.replace('\x0F', "").replace('\x12', "");
        for (const QByteArray& r : clean.split('\n'))
            rows.push_back(QByteArray(r).replace('\r', "").toStdString());
        pages.push_back(rows);
    }
    return pages;
}

TEST_F(Journal, TextRoadFullHeaderFromATypedStartPage)
{
    march();
    kit::ScriptBackend sb;
    const auto pages = pagesOf(run(sb, "03", "24", "120", true, "Matricial"));
    EXPECT_EQ(previewTitle, "Diario Geral");
    ASSERT_EQ(pages.size(), 2u);
    const std::string rule(130, '-');
    const std::vector<std::string> head{
        "",
        " " + rule,
        " |" + std::string(52, ' ') + "D I A R I O  G E R A L" + std::string(54, ' ') + "|",
        " |  FIRMA:EMPRESA TESTE" + std::string(107, ' ') + "|",
        " |  INSCRICAO ESTADUAL: 123456789       CNPJ: 11222333000181" + std::string(70, ' ') + "|",
        " |ENDERECO:RUA DAS FLORES 10" + std::string(25, ' ') + "BAIRRO:CENTRO DA CIDADE VEL CIDADE:SAO PAULO"
            + std::string(12, ' ') + "UF:SP CEP:01001000   |",
        " |FOLHA:  000120" + std::string(24, ' ') + "MES OU PERIODO/ANO:03/24" + std::string(66, ' ') + "|",
        " " + rule,
        "   " + kHeading,
        " " + rule,
    };
    for (size_t r = 0; r < head.size(); ++r)
        EXPECT_EQ(pages[0][r], head[r]) << "row " << r;
    EXPECT_NE(pages[1][6].find("000121"), std::string::npos);
    // lines from row 10; after a line on row 59 the carry-out stands on row 60
    // (day 05 takes rows 10 to 15, day 06 rows 16 to 59: 22 entries)
    EXPECT_EQ(pages[0][10].substr(0, 6), " 05/03");
    EXPECT_EQ(pages[0][60], std::string(15, ' ') + "Total Acumulado a Transportar" + std::string(52, '.')
                                + std::string(4, ' ') + amt(172000) + "     " + amt(172000));
    EXPECT_EQ(pages[0].size(), 61u);
    EXPECT_EQ(pages[1][10], std::string(15, ' ') + "Total Acumulado Transportado" + std::string(52, '.')
                                + std::string(5, ' ') + amt(172000) + "     " + amt(172000));
    EXPECT_EQ(pages[1][18], " *** Total Geral do Mes:" + std::string(76, ' ') + amt(174000) + "     " + amt(174000));
    EXPECT_EQ(control("DIAPAG04"), 122);
    EXPECT_EQ(control("DIAPAG03"), 43);
}

// Texts of a recorded page in drawing order.
QStringList texts(const kit::Page& page)
{
    QStringList out;
    for (const auto& op : page.ops)
        if (const auto* t = std::get_if<kit::TextOp>(&op))
            out << t->text;
    return out;
}

TEST_F(Journal, GraphicRoadEmptyDecemberWritesTheBooksClosingPage)
{
    month("12", "24", {});
    ASSERT_TRUE(xbase::Table::eraseIndex(core::tablePath(core::DIAR("12", "24"))));  // rebuilt by the run
    kit::ScriptBackend sb;
    run(sb, "12", "24", {}, false, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    EXPECT_EQ(rec.title, "Relatório Diário Geral");
    ASSERT_EQ(rec.pages, 1);
    const QStringList t = texts(rec.content.at(0));
    EXPECT_TRUE(t.contains("Página:  52"));
    EXPECT_TRUE(t.contains("D I A R I O    G E R A L   - 12/24"));
    EXPECT_TRUE(t.contains("SEM MOVIMENTO"));
    EXPECT_TRUE(t.contains("*** Total Geral do Mes:"));
    EXPECT_EQ(t.count(QString::fromStdString(amt(0))), 2);
    EXPECT_TRUE(xbase::fileExists(core::indexPath(core::DIAR("12", "24"))));
    EXPECT_EQ(control("DIAPAGFN"), 53);
    EXPECT_EQ(control("DIAPAG01"), 41);
    EXPECT_EQ(control("DIAPAG12"), 52);
}

TEST_F(Journal, GraphicRoadCarriesTheSameTotalsAcrossThePageBreak)
{
    march();
    kit::ScriptBackend sb;
    run(sb, "03", "24", {}, true, "Laser");
    ASSERT_EQ(kit::recordedPreviews().size(), 1u);
    const kit::PreviewRecord& rec = kit::recordedPreviews()[0];
    ASSERT_EQ(rec.pages, 2);
    const QStringList p1 = texts(rec.content.at(0)), p2 = texts(rec.content.at(1));
    EXPECT_TRUE(p1.contains("000043"));
    EXPECT_TRUE(p2.contains("000044"));
    // page 1 ends after 47 sides of day 06: the break falls inside an entry
    const QStringList sums{QString::fromStdString(amt(174000)), QString::fromStdString(amt(173000))};
    const qsizetype out = p1.indexOf("Total Acumulado a Transportar" + QString(52, '.'));
    ASSERT_GE(out, 0);
    EXPECT_EQ(p1.mid(out + 1, 2), sums);
    const qsizetype in = p2.indexOf("Total Acumulado Transportado" + QString(52, '.'));
    ASSERT_GE(in, 0);
    EXPECT_EQ(p2.mid(in + 1, 2), sums);
    EXPECT_TRUE(p1.contains("E MATERIAL DE ESCRITORIO"));
    for (const QString& s : p1 + p2)
        EXPECT_FALSE(s.contains("#E#"));
    EXPECT_TRUE(p2.contains("06/03/2024"));
    EXPECT_EQ(control("DIAPAG04"), 45);
}

TEST_F(Journal, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        std::function<void()> prepare;
        QString message;
    };
    const std::vector<Case> cases{
        {"not keyed", [] {}, R"(info "Informação" "O mês não foi digitado.")"},
        {"not posted", [this] { make(core::LOTE("03", "24")); },
         R"(info "Informação" "O mês não foi gerado.")"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.prepare();
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            reports::RDIARIO1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        const auto m = sb.messages();
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().toLine(), c.message);
    }
    EXPECT_EQ(control("DIAPAG04"), 44);
}

TEST_F(Journal, TablesHeldElsewhereAreRefused)
{
    march();
    // the journal open anywhere fails the exclusive probe; the chart held
    // exclusively fails the shared opens
    const std::vector<std::pair<std::string, const char*>> holders{
        {core::tablePath(core::DIAR("03", "24")), "shared"},
        {core::tablePath(core::PLANO()), "exclusive"},
    };
    for (const auto& [path, mode] : holders) {
        SCOPED_TRACE(path);
        test::HelperProcess other("xbase_locker", {QString::fromStdString(path), mode});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            reports::RDIARIO1();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(sb.messages().back().toLine(), R"(info "informação" "arquivo está em uso em modo exclusivo")");
        other.release();
    }
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_TRUE(xbase::Table::openTables().empty());
}

TEST_F(Journal, LockedControlRecordStillShowsTheReport)
{
    march();
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::CONTROLE())), "shared", "record", "1"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    run(sb, "03", "24", {}, false, "Laser");
    other.release();
    EXPECT_EQ(kit::recordedPreviews().size(), 1u);
    bool lockMessage = false;
    for (const auto& m : sb.messages())
        lockMessage = lockMessage || m.text == "Registro em Uso Na Rede";
    EXPECT_TRUE(lockMessage);
    EXPECT_EQ(control("DIAPAG04"), 44);
}

TEST_F(Journal, CancelAtTheJournalDialogEndsWithoutOutput)
{
    march();
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").press("&Cancela");
    {
        kit::ScopedBackend scope(sb);
        reports::RDIARIO1();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(kit::recordedPreviews().empty());
    EXPECT_EQ(control("DIAPAG04"), 44);
}

} // namespace
} // namespace pemk
