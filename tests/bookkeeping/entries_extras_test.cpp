// Routines of the entry modules that no screen reaches, over a company's March file.
#include "base/text.h"
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/entries_extras.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/operations.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/scriptlog.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::bookkeeping;
using core::App;

namespace {

struct Line {
    const char *lancam, *date, *contad, *contac;
    int64_t d, c;
    const char* comple;
};

const std::vector<Line> kMarch = {
    {"000001", "20240304", "000043", "", 10000, 0, "PAGAMENTO"},
    {"000002", "20240304", "", "000051", 0, 5000, "RECEBIMENTO"},
    {"000003", "20240305", "000124", "005100", 10000, 10000, ""},
    {"000004", "20240312", "000051", "000124", 10000, 9000, "X"},
    {"000005", "20240315", "000043", "000051", 15000, 15000, "SALDO"},
};

class EntryExtras : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        core::CRIADBFE();
        core::CRIADBFF();
        core::CLOSEALL();
        core::CRIACDX();
        core::CRIACDXEMP();
        core::CLOSEALL();
        App::get().EXCLUSIVE = false;
    }
    // March's entry file with `lines`, closed.
    void lay(const std::vector<Line>& lines = kMarch)
    {
        const core::TableDef def = core::LOTE("03", "24");
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        {
            auto x = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
            for (const Line& l : lines) {
                ASSERT_TRUE(x->append());
                x->setStr("LANCAM", l.lancam);
                x->setDate("DATALA", l.date);
                x->setStr("CONTAD", l.contad);
                x->setStr("CONTAC", l.contac);
                x->setScaled("VALORD", l.d);
                x->setScaled("VALORC", l.c);
                x->setStr("COMPLE", l.comple);
            }
            for (const auto& tag : def.tags)
                x->createTag(tag.name, tag.expr);
        }
    }
    void open(const std::vector<Line>& lines = kMarch)
    {
        lay(lines);
        const core::TableDef def = core::LOTE("03", "24");
        t.lote = core::USE(def, false);
        t.plapesq = core::USE(core::PLANO(), false);
        t.hispesq = core::USE(core::HISTOR(), false);
        t.lote->setOrder("lote1");
        t.lote->goTop();
        rows = std::make_unique<EntryRows>(*t.lote, *t.plapesq, *t.hispesq);
        browse = &host.browse(0, 0, 100, 100, *rows);
        ctx = std::make_unique<EntryContext>(EntryContext{t, *rows, *browse});
    }
    static QString numbersOf(xbase::Table& lote)
    {
        QStringList l;
        lote.setOrder("lote1");
        for (lote.goTop(); !lote.eof(); lote.skip())
            l << QString::fromStdString(lote.str("LANCAM")).right(2);
        return l.join(',');
    }
    QString numbers() { return numbersOf(*t.lote); }
    // March's entry file opened shared, on tag lote1 (the import holds it exclusively:
    // the tests keep it closed while they import).
    static core::TablePtr march()
    {
        core::TablePtr lote = core::USE(core::LOTE("03", "24"), false);
        EXPECT_TRUE(lote);
        lote->setOrder("lote1");
        return lote;
    }
    static QString marchNumbers() { return numbersOf(*march()); }
    QString rowNumbers()
    {
        QStringList l;
        for (int i = 0; i < rows->rowCount(); ++i)
            l << rows->cell(i, 0).trimmed().right(2);
        return l.join(',');
    }

    EntryTables t{engine::Period(3, 24)};
    kit::Dialog host{"host", 100, 100};
    kit::Browse* browse = nullptr;
    std::unique_ptr<EntryRows> rows;
    std::unique_ptr<EntryContext> ctx;
};

} // namespace

TEST_F(EntryExtras, RecaloteCountsAnAmountWithoutItsAccountOnce)
{
    open({
        {"000001", "20240304", "000043", "", 10000, 0, "ONE-SIDED"},
        {"000002", "20240304", "", "000051", 2500, 5000, "DEBIT AMOUNT, NO DEBIT ACCOUNT"},
        {"000003", "20240305", "000124", "", 700, 700, "CREDIT AMOUNT, NO CREDIT ACCOUNT"},
        {"000004", "20240312", "000051", "000124", 10000, 9000, ""},
    });
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    const auto days = RECALOTE(*t.lote);
    using M = base::Money;
    ASSERT_EQ(days.size(), 3u);
    EXPECT_EQ(days[0], (DayLine{"04/03/2024", M::fromCents(12500), M::fromCents(5000), M::fromCents(7500)}));
    EXPECT_EQ(days[1], (DayLine{"05/03/2024", M::fromCents(700), M::fromCents(700), M()}));
    EXPECT_EQ(days[2], (DayLine{"12/03/2024", M::fromCents(10000), M::fromCents(9000), M::fromCents(1000)}));
    const QString warn = QStringLiteral("Informação: Atenção lançamento com valores no Debito, com codigo reduzido em branco");
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{warn, warn}));
    EXPECT_EQ(t.lote->order(), 1);
    EXPECT_EQ(t.lote->str("LANCAM"), "000001");
}

TEST_F(EntryExtras, NextNumberAndAmountOfAnEntry)
{
    open();
    QString number = "      ";
    EXPECT_TRUE(GERALOTECOD(*t.lote, number));
    EXPECT_EQ(number, "000006");
    EXPECT_EQ(EXIBEVLR(*t.lote, "1"), base::Money::fromCents(10000));
    EXPECT_EQ(EXIBEVLR(*t.lote, "000002"), base::Money::fromCents(5000));  // credit only
    EXPECT_EQ(EXIBEVLR(*t.lote, "000004"), base::Money::fromCents(10000));
    EXPECT_EQ(EXIBEVLR(*t.lote, "99"), base::Money());
}

TEST_F(EntryExtras, NextNumberOfAnEmptyFile)
{
    open({});
    QString number;
    EXPECT_TRUE(GERALOTECOD(*t.lote, number));
    EXPECT_EQ(number, "000001");
}

TEST_F(EntryExtras, IntervalDeleteThenTheFinder)
{
    open();
    kit::ScriptBackend sb;
    sb.type("Lançamento Inicial", "4").type("Lançamento Final", "2").press("&Ok").answerOk();
    sb.type("Lançamento Inicial", "2").type("Lançamento Final", "4").press("&Ok").answerNo();
    sb.type("Lançamento Inicial", "2").type("Lançamento Final", "4").press("&Ok").answerYes();
    QString finder;
    sb.call([&](kit::Dialog& d) { finder = d.title(); }).press("Sai&r");
    kit::ScopedBackend use(sb);
    EXPECT_FALSE(EXCINTERVALO(*ctx));
    EXPECT_TRUE(EXCINTERVALO(*ctx));
    EXPECT_EQ(numbers(), "01,02,03,04,05");
    EXPECT_TRUE(EXCINTERVALO(*ctx));
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(numbers(), "01,05");
    EXPECT_EQ(finder, "LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): ");
    const auto shown = test::shownMessages(sb);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[0], "Atenção: Atenção na sequencia de lançamento informados o lançamento final e menor que o "
                        "lançamento inicial , processo não será completado !!!");
    EXPECT_EQ(shown[1], "Confirmação: Deseja excluir o Intervalo de:000002 Até 000004 desta digitação ? ");
}

// A line the list held whose record another entry took since, numbered as it was (a
// killed run's lines put back, and another station's entry appended in their place): the
// interval leaves that entry as stored, and names it.
TEST_F(EntryExtras, IntervalLeavesAnotherEntryInTheRecordOfALineItHeld)
{
    open();
    {
        auto other = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
        other->goTo(5);
        ASSERT_TRUE(other->lockRecord());
        other->setDate("DATALA", "20240320");
        other->setScaled("VALORD", 700);
        other->setScaled("VALORC", 700);
        other->setStr("COMPLE", "KEYED AT B");
        other->commit();
        other->unlock();
    }
    kit::ScriptBackend sb;
    sb.type("Lançamento Inicial", "1").type("Lançamento Final", "20").press("&Ok").answerYes();
    sb.press("Sai&r");
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(EXCINTERVALO(*ctx));
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(numbers(), "05");
    const auto shown = test::shownMessages(sb);
    ASSERT_GE(shown.size(), 2u);
    EXPECT_EQ(shown[1], "Atenção: O lançamento 000005 foi alterado em outra estação");
}

TEST_F(EntryExtras, OrderSearchAndDayFilter)
{
    open();
    kit::ScriptBackend sb;
    sb.answer("3");                                 // found
    sb.answer("9").answerOk();                      // not found: stays
    sb.answer("12");                                // by day
    sb.answer("20").answerOk();                     // no such day
    sb.type("Dia", "04").press("&Ok");              // day filter
    sb.type("Dia", "05").press("&Cancela");         // cancelled: nothing changes
    kit::ScopedBackend use(sb);
    CADLOT1ORD(*ctx, "Data");
    EXPECT_EQ(rows->orderName(), "lote2");
    CADLOT1ORD(*ctx, "Lançamento");
    CADLOT1PES(*ctx, "Lançamento");
    EXPECT_EQ(rows->currentRow(), 2);
    CADLOT1PES(*ctx, "Lançamento");
    EXPECT_EQ(rows->currentRow(), 2);
    CADLOT1PES(*ctx, "Data");
    EXPECT_EQ(rows->currentRow(), 3);
    CADLOT1PES(*ctx, "Data");
    EXPECT_EQ(rows->currentRow(), 3);
    CADLOT1SEL(*ctx);
    EXPECT_EQ(rowNumbers(), "01,02");
    CADLOT1SEL(*ctx);
    EXPECT_EQ(rowNumbers(), "01,02");
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Informação: Lançamento não Localizado !!!",
                                                             "Informação: Data não Localizada !!!"}));
    CADLOT1ORD(*ctx, "Lançamento");
    EXPECT_EQ(rowNumbers(), "01,02,03,04,05");
    CADLOT1MEN();
}

namespace {

QString writeExport(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
    return path;
}

} // namespace

TEST_F(EntryExtras, ImportAppendsNumberedEntriesUpToTheAccounts)
{
    lay();
    const QString file = writeExport(dir.file("arquivo.txt"),
                                     "\"1\",\"43\",\"51\",\"20/03/2024\",\"1.234,56\",\"x\",\"Pagto Jo\xe3o\"\r\n"
                                     "\"2\",\"\",\"124\",\"21/03/2024\",\"10,00\",\"x\",\"s\xf3 cr\xe9" "dito\"\r\n"
                                     "\"3\",\"0000043\",\"\",\"22/03/2024\",\"1.234\",\"x\",\"thousands\"\r\n"
                                     "\"[Contas]\",\"1\",\"2\"\r\n"
                                     "\"3\",\"43\",\"51\",\"xx\",\"zz\",\"x\",\"after the accounts\"\r\n");
    kit::ScriptBackend sb;
    sb.answerYes().answer(file);
    kit::ScopedBackend use(sb);
    EXPECT_TRUE(IMPORTARALTERDATA(t.period));
    EXPECT_EQ(test::shownMessages(sb).back(), "Informação Concluido: Atenção importação Finalizada!");
    EXPECT_EQ(marchNumbers(), "01,02,03,04,05,06,07,08");
    const core::TablePtr m = march();
    xbase::Table& l = *m;
    l.seek("000006");
    EXPECT_EQ(l.date("DATALA"), "20240320");
    EXPECT_EQ(l.str("CONTAD"), "000043");
    EXPECT_EQ(l.str("CONTAC"), "000051");
    EXPECT_EQ(l.scaled("VALORD"), 123456);
    EXPECT_EQ(l.scaled("VALORC"), 123456);
    EXPECT_EQ(core::fieldText(l, "COMPLE"), "Pagto João");
    EXPECT_EQ(l.str("HISTOR"), "");
    l.seek("000007");
    EXPECT_EQ(l.str("CONTAD"), "");
    EXPECT_EQ(l.str("CONTAC"), "000124");
    EXPECT_EQ(l.scaled("VALORD"), 0);
    EXPECT_EQ(l.scaled("VALORC"), 1000);
    // A dot always separates thousands in this file.
    l.seek("000008");
    EXPECT_EQ(l.str("CONTAD"), "000043");
    EXPECT_EQ(l.scaled("VALORD"), 123400);
}

TEST_F(EntryExtras, ImportRefusesAFileWithAnUnreadableLineWhole)
{
    lay();
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {"\"1\",\"43\",\"51\",\"20/03/2024\",\"10,00\",\"x\",\"ok\"\n\"2\",\"43\",\"51\",\"32/03/2024\",\"1,00\",\"x\",\"bad date\"\n",
         "Informação: Linha 2 do arquivo com data ou valor ilegível, nada foi importado."},
        {"\"1\",\"43\",\"51\",\"20/03/2024\",\"dez\",\"x\",\"bad amount\"\n",
         "Informação: Linha 1 do arquivo com valor ilegível \"dez\", nada foi importado."},
        {"\n\"1\",\"43\",\"51\",\"20/03/2024\",\"\",\"x\",\"no amount\"\n",
         "Informação: Linha 2 do arquivo com valor ilegível \"\", nada foi importado."},
        {"\"1\",\"43\",\"51\",\"20/03/2024\"\n",
         "Informação: Linha 1 do arquivo com data ou valor ilegível, nada foi importado."},
        {"\"1\",\"43\",\"51\",\"20/03/2024\",\"-10,00\",\"x\",\"negative\"\n",
         "Informação: Linha 1 do arquivo com valor negativo, nada foi importado."},
        {"\"1\",\"43\",\"51\",\"20/03/2024\",\"10,00\",\"x\",\"ok\"\n\"2\",\"43\",\"51\",\"15/04/2024\",\"1,00\",\"x\",\"april\"\n",
         "Informação: Linha 2 do arquivo com data fora do mês 03/2024, nada foi importado."},
        {"\"1\",\"43\",\"51\",\"15/03/2023\",\"1,00\",\"x\",\"a year before\"\n",
         "Informação: Linha 1 do arquivo com data fora do mês 03/2024, nada foi importado."},
        {"\"1\",\"ABC\",\"51\",\"20/03/2024\",\"1,00\",\"x\",\"letters\"\n",
         "Informação: Linha 1 do arquivo com conta ilegível, nada foi importado."},
        {"\"1\",\"43\",\"11x6\",\"20/03/2024\",\"1,00\",\"x\",\"mixed\"\n",
         "Informação: Linha 1 do arquivo com conta ilegível, nada foi importado."},
        {"\"1\",\"1234567\",\"\",\"20/03/2024\",\"1,00\",\"x\",\"seven digits\"\n",
         "Informação: Linha 1 do arquivo com conta ilegível, nada foi importado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_FALSE(importAlterdataFile(App::get().session(), writeExport(dir.file("bad.txt"), c.bytes), engine::Period(3, 24)));
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{QString::fromUtf8(c.message)});
        EXPECT_EQ(marchNumbers(), "01,02,03,04,05");
    }
    kit::ScriptBackend sb;
    kit::ScopedBackend use(sb);
    EXPECT_FALSE(importAlterdataFile(App::get().session(), dir.file("missing.txt"), engine::Period(3, 24)));
    EXPECT_EQ(marchNumbers(), "01,02,03,04,05");
    kit::ScriptBackend no;
    no.answerNo();
    kit::ScopedBackend use2(no);
    EXPECT_FALSE(IMPORTARALTERDATA(t.period));
}

// The amount field: "." separates thousands only between groups of exactly three digits,
// "," takes one or two decimals. Any other amount refuses the file with its line and the
// amount as written, before anything is appended.
TEST_F(EntryExtras, ImportReadsAmountsWithTheirMarksOrRefusesTheFile)
{
    lay();
    const struct {
        const char* amount;
        int64_t cents;
    } good[] = {
        {"1.234,56", 123456}, {"1234,5", 123450},        {"1234", 123400},     {"0,01", 1},
        {"12.345.678,90", 1234567890}, {"1.000.000", 100000000}, {"999,99", 99999}, {" 5,5 ", 550},
    };
    QByteArray file;
    for (const auto& g : good)
        file += QByteArray("\"1\",\"43\",\"51\",\"20/03/2024\",\"") + g.amount + "\",\"x\",\"ok\"\r\n";
    {
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_TRUE(importAlterdataFile(App::get().session(), writeExport(dir.file("good.txt"), file), t.period));
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{"Informação Concluido: Atenção importação Finalizada!"});
    }
    const core::TablePtr m = march();
    int number = 6;
    for (const auto& g : good) {
        SCOPED_TRACE(g.amount);
        ASSERT_TRUE(m->seek(base::strZero(number++, 6).toStdString()));
        EXPECT_EQ(m->scaled("VALORD"), g.cents);
        EXPECT_EQ(m->scaled("VALORC"), g.cents);
    }
    const QString before = marchNumbers();

    for (const char* bad : {"1.23", "1..234", "10,005", "1.2345", "1234.567", ".123", "1.234.", "1,", ",5",
                            "1.234,5.6", "12.34,5", "1,2,3", "1 234", "R$ 10", "10,00-"}) {
        SCOPED_TRACE(bad);
        // A good first line: the bad amount on the third line stops the whole file.
        const QByteArray bytes = QByteArray("\"1\",\"43\",\"51\",\"20/03/2024\",\"10,00\",\"x\",\"ok\"\r\n"
                                            "\"2\",\"\",\"51\",\"21/03/2024\",\"2,00\",\"x\",\"ok\"\r\n"
                                            "\"3\",\"43\",\"\",\"22/03/2024\",\"") +
                                 bad + "\",\"x\",\"bad\"\r\n";
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        EXPECT_FALSE(importAlterdataFile(App::get().session(), writeExport(dir.file("bad.txt"), bytes), t.period));
        EXPECT_EQ(test::shownMessages(sb),
                  std::vector<QString>{QStringLiteral("Informação: Linha 3 do arquivo com valor ilegível \"") +
                                       QString::fromLatin1(bad) + QStringLiteral("\", nada foi importado.")});
        EXPECT_EQ(marchNumbers(), before);
    }
}

namespace {

// The last entry number of the file.
std::string lastNumber(xbase::Table& lote)
{
    lote.setOrder("lote1");
    lote.goBottom();
    return lote.str("LANCAM");
}

// The complements (stored bytes, trailing blanks dropped) of the lines numbered after `last`.
std::vector<std::string> complementsAfter(xbase::Table& lote, const std::string& last)
{
    std::vector<std::string> out;
    lote.setOrder("lote1");
    for (lote.goTop(); !lote.eof(); lote.skip())
        if (lote.str("LANCAM") > last)
            out.push_back(lote.str("COMPLE"));
    return out;
}

QByteArray exportLine(const QByteArray& complement)
{
    return "\"1\",\"43\",\"51\",\"20/03/2024\",\"1,00\",\"x\",\"" + complement + "\"";
}

} // namespace

// The file is read as UTF-8 when the whole of it reads so (a byte-order mark dropped),
// else in the other product's code page (1252); the text is stored in the tables' code
// page, and a character that code page lacks refuses the file with its line.
TEST_F(EntryExtras, ImportReadsUtf8OrTheOtherProductsCodePage)
{
    lay();
    const struct {
        const char* what;
        QByteArray file;
        std::vector<std::string> stored;  // empty: refused with `refusal`
        const char* refusal = "";
    } cases[] = {
        {"UTF-8", exportLine("A\xC3\x87\xC3\x83O") + "\r\n" + exportLine("\xE2\x82\xAC 5") + "\r\n",
         {"A\xC7\xC3O", "\x80 5"}},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + exportLine("A\xC3\x87\xC3\x83O") + "\r\n",
         {"A\xC7\xC3O"}},
        {"1252", exportLine("A\xC7\xC3O") + "\r\n" + exportLine("\x80 5") + "\r\n", {"A\xC7\xC3O", "\x80 5"}},
        // One line that is no UTF-8 makes the whole file 1252, whose bytes are stored as they are.
        {"UTF-8 and 1252 in one file", exportLine("A\xC3\x87\xC3\x83O") + "\n" + exportLine("A\xC7\xC3O") + "\n",
         {"A\xC3\x87\xC3\x83O", "A\xC7\xC3O"}},
        {"a letter 1252 lacks", exportLine("ok") + "\n" + exportLine("\xC5\x81\xC3\xB3" "d\xC5\xBA") + "\n",
         {}, "Informação: Linha 2 do arquivo com caractere não suportado \"Ł\", nada foi importado."},
        {"a CJK character", exportLine("\xE4\xBC\x9A\xE8\xAE\xA1") + "\n", {},
         "Informação: Linha 1 do arquivo com caractere não suportado \"会\", nada foi importado."},
        {"a character outside the basic plane", "\xEF\xBB\xBF" + exportLine("ok") + "\r\n" +
                                                    exportLine("\xF0\x9F\x98\x80") + "\r\n",
         {}, "Informação: Linha 2 do arquivo com caractere não suportado \"😀\", nada foi importado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string last = lastNumber(*march());
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        const bool done = importAlterdataFile(App::get().session(), writeExport(dir.file("export.txt"), c.file), t.period);
        EXPECT_EQ(done, !c.stored.empty());
        EXPECT_EQ(test::shownMessages(sb),
                  std::vector<QString>{c.stored.empty() ? QString::fromUtf8(c.refusal)
                                                        : QStringLiteral("Informação Concluido: Atenção importação Finalizada!")});
        EXPECT_EQ(complementsAfter(*march(), last), c.stored);
    }
}

// CR LF, LF and a lone CR each end a line (a CR LF one end); a line has at most seven
// fields, and the seventh may be left out.
TEST_F(EntryExtras, ImportSplitsLinesAtEveryLineEndAndTakesSevenFields)
{
    lay();
    const QByteArray one = exportLine("um"), two = exportLine("dois"), three = exportLine("tres");
    const QByteArray bad = "\"4\",\"43\",\"51\",\"32/03/2024\",\"1,00\",\"x\",\"bad date\"";
    const char* refusedAt3 = "Informação: Linha 3 do arquivo com data ou valor ilegível, nada foi importado.";
    const char* done = "Informação Concluido: Atenção importação Finalizada!";
    const std::vector<std::string> all{"um", "dois", "tres"};
    const struct {
        const char* what;
        QByteArray file;
        std::vector<std::string> stored;
        const char* message;
    } cases[] = {
        {"CR LF", one + "\r\n" + two + "\r\n" + three + "\r\n", all, done},
        {"LF", one + "\n" + two + "\n" + three, all, done},
        {"lone CR", one + "\r" + two + "\r" + three + "\r", all, done},
        {"mixed", one + "\r" + two + "\r\n" + three + "\n", all, done},
        {"lone CR, a bad third line", one + "\r" + two + "\r" + bad + "\r" + three, {}, refusedAt3},
        {"CR LF, a bad third line", one + "\r\n" + two + "\r\n" + bad + "\r\n", {}, refusedAt3},
        {"mixed, a bad third line", one + "\n" + two + "\r" + bad + "\r\n", {}, refusedAt3},
        {"six fields", "\"1\",\"43\",\"51\",\"20/03/2024\",\"1,00\",\"x\"\r\n" + two, {"", "dois"}, done},
        {"seven fields", one + "\r\n" + two, {"um", "dois"}, done},
        {"eight fields", one + "\r\n" + exportLine("dois") + ",\"sobra\"\r\n", {},
         "Informação: Linha 2 do arquivo com mais de sete campos, nada foi importado."},
        {"a complement holding the field separator", exportLine("a\",\"b") + "\r\n", {},
         "Informação: Linha 1 do arquivo com mais de sete campos, nada foi importado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string last = lastNumber(*march());
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        importAlterdataFile(App::get().session(), writeExport(dir.file("export.txt"), c.file), t.period);
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{QString::fromUtf8(c.message)});
        EXPECT_EQ(complementsAfter(*march(), last), c.stored);
    }
}

// The driver's operations on a month never keyed refuse as the entry routines do.
TEST_F(EntryExtras, DriverOperationsRefuseAMonthWithoutEntryFile)
{
    registerEntryExtrasOperations();
    for (const char* name : {"GERALOTECOD", "RECALOTE", "IMPORTARALTERDATA"}) {
        SCOPED_TRACE(name);
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        const kit::Operation* op = kit::findOperation(QString::fromLatin1(name));
        ASSERT_NE(op, nullptr);
        EXPECT_EQ((*op)(kit::OperationContext{dir.path(), {"01", "04", "24"}, sb}), 1);
        EXPECT_EQ(test::shownMessages(sb), std::vector<QString>{"Informação: Lote não foi criado."});
    }
}
