// The month posting against real company tables, run headless.
#include "bookkeeping/posting.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "support/filesnapshot.h"
#include "support/postingfixture.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using core::App;

namespace {

// One chart row. grau "4" marks an account that takes postings; the level-3 account is refused by
// the entry checks. The opening balance goes into the month's P<mm>SI field.
struct Account {
    const char* code;
    const char* codcta;
    const char* grau;
    int64_t openingCents;  // the month's opening balance
};

// One entry of the month. A blank debit or credit account makes the entry one-sided. The amounts
// are in cents.
struct Entry {
    const char* date;  // yyyymmdd
    const char* debit;
    const char* credit;
    int64_t debitCents;
    int64_t creditCents;
    const char* comple = "";
};

// Each test starts with empty history, control and chart tables in the company folder.
class Posting : public test::PostingRoot {
protected:
    void SetUp() override
    {
        PostingRoot::SetUp();
        make(core::HISTOR());
        make(core::CONTROLE());
        make(core::PLANO());
    }

    // For mm "03" the opening balance is written to P03SI. When nextSiField is given, every row
    // also gets nextSi there as a marker, so a test sees whether the run replaced it: P04SI 123
    // becomes 121500 after a posting, or goes back to 123 after a rollback.
    void makeChart(const char* mm, const std::vector<Account>& accounts, const char* nextSiField = nullptr,
                   int64_t nextSi = 0)
    {
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODIGO", a.code);
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_GRAU", a.grau);
            t->setScaled(std::string("P") + mm + "SI", a.openingCents);
            if (nextSiField)
                t->setScaled(nextSiField, nextSi);
            t->commit();
        }
    }

    void makeEntries(const char* mm, const char* yy, const std::vector<Entry>& entries)
    {
        // Every entry gets the number 999999, so any renumbering by the run, and any putting back,
        // shows in numbers().
        auto t = xbase::Table::open(make(core::LOTE(mm, yy)), xbase::OpenMode::Exclusive).table;
        for (const Entry& e : entries) {
            t->append();
            t->setStr("LANCAM", "999999");
            t->setDate("DATALA", e.date);
            t->setStr("CONTAD", e.debit);
            t->setStr("CONTAC", e.credit);
            t->setScaled("VALORD", e.debitCents);
            t->setScaled("VALORC", e.creditCents);
            t->setStr("HISTOR", "001");
            t->setStr("COMPLE", e.comple);
            t->commit();
        }
    }

    // The period chain of a month mm/yy: previous month keyed and posted, the
    // previous year's December journal and year archive.
    void chainFor(const char* prevMm, const char* prevYy, const char* lastYear)
    {
        // The previous month's entry file and journal, the journal of the previous December, and
        // the previous year's archive.
        make(core::LOTE(prevMm, prevYy));
        make(core::DIAR(prevMm, prevYy));
        // A test can build two chains that share the same December. In FullyPostedYear, DIAR1224
        // already exists from the twelve posted months, so it is made only when missing.
        if (!exists(core::DIAR("12", lastYear)))
            make(core::DIAR("12", lastYear));
        make(core::PLANOyy(lastYear));
    }

    // The entries numbered 000001, 000002, ... in record order, as the entry screens number
    // them when they are keyed.
    void numberAsKeyed(const char* mm, const char* yy)
    {
        // Walking in record order, the n-th record gets n padded to six digits, so 000001, 000002
        // and so on.
        auto t = xbase::Table::open(core::tablePath(core::LOTE(mm, yy)), xbase::OpenMode::Exclusive).table;
        int keyed = 0;
        for (t->goTop(); !t->eof(); t->skip()) {
            t->setStr("LANCAM", QString("%1").arg(++keyed, 6, 10, QChar('0')).toStdString());
            t->commit();
        }
    }

    // Entry numbers in record (keying) order.
    std::vector<std::string> numbers(const char* mm, const char* yy)
    {
        auto t = xbase::Table::open(core::tablePath(core::LOTE(mm, yy)), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->str("LANCAM"));
        return out;
    }

    // Journal lines in record order, every field.
    std::vector<std::string> journal(const char* mm, const char* yy)
    {
        auto t = xbase::Table::open(core::tablePath(core::DIAR(mm, yy)), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        // raw keeps padding blanks where str trims them, which is why a one-sided line shows its
        // empty counter-account as six spaces.
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->raw("LANCAM") + "|" + t->raw("CONTAS") + "|" + t->str("CODCTA") + "|" + t->raw("CONTRA")
                          + "|" + std::to_string(t->scaled("VALORD")) + "|" + std::to_string(t->scaled("VALORC"))
                          + "|" + t->str("HISTOR") + "|" + t->date("DATADI") + "|" + t->str("COMPLE") + "|"
                          + t->str("CODCEN"));
        return out;
    }

    // Posts mm/yy through the whole operation: period dialog, day check, passes.
    void post(kit::ScriptBackend& sb, const char* mm, const char* yy)
    {
        // Sair closes the day-check dialog, which comes up between the period dialog and the
        // passes.
        sb.type("Mês", mm).type("Ano", yy).press("&Ok").press("Sai&r");
        kit::ScopedBackend use(sb);
        bookkeeping::PRO_CES1();
    }

    bool noWorkFiles() const
    {
        // Names beginning with "~" are the run's working files. Any left after a run fails this
        // check.
        const QStringList left = QDir(dir.path() + "/EMP01").entryList({"~*"}, QDir::Files);
        return left.isEmpty();
    }

    // Two accounts that take postings and one synthetic account (grau 3), with openings of 100000,
    // 0 and 50000 cents.
    const std::vector<Account> accounts{
        {"000001", "1.1.01", "4", 100000}, {"000002", "2.1.01", "4", 0}, {"000003", "1.1", "3", 50000}};
};

TEST_F(Posting, PostsRenumberedEntriesIntoJournalAndChart)
{
    chainFor("02", "24", "23");
    makeChart("03", accounts, "P04SI", 123);
    makeEntries("03", "24",
                {{"20240303", "000001", "000002", 10000, 10000, "primeiro do dia 3"},
                 {"20240301", "000001", "000002", 15000, 15000},
                 {"20240303", "000002", "", 2500, 0},
                 {"20240302", "000002", "000001", 1000, 1000},
                 {"20240303", "", "000001", 0, 2500, "só crédito"}});
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(sb.messages().empty()) << lines(sb.messages()).front().toStdString();
    EXPECT_EQ(lines(sb.records(), "dialog"),
              (std::vector<QString>{"dialog \"Selecionar Mês/Ano\" \"\"",
                                    "dialog \"LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): \" \"\"",
                                    "dialog \"Gerando Lançamentos\" \"\"", "dialog \"Gerando Saldos do Plano\" \"\""}));

    // The run renumbers by date, keeping record order within a day. 01 gets 000001 (record 2), 02
    // gets 000002 (record 4), and the three entries of 03 get 000003 to 000005 in record order.
    // Read back in record order, that gives 3, 1, 4, 2, 5.
    EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>{"000003", "000001", "000004", "000002", "000005"}));
    // A two-sided entry gives two lines, one per account, each naming the other as its
    // counter-account. A one-sided entry gives a single line.
    EXPECT_EQ(journal("03", "24"),
              (std::vector<std::string>{
                  "000001|000001|1.1.01|000002|15000|0|001|20240301||",
                  "000001|000002|2.1.01|000001|0|15000|001|20240301||",
                  "000002|000002|2.1.01|000001|1000|0|001|20240302||",
                  "000002|000001|1.1.01|000002|0|1000|001|20240302||",
                  "000003|000001|1.1.01|000002|10000|0|001|20240303|primeiro do dia 3|",
                  "000003|000002|2.1.01|000001|0|10000|001|20240303|primeiro do dia 3|",
                  "000004|000002|2.1.01|      |2500|0|001|20240303||",
                  "000005|000001|1.1.01|      |0|2500|001|20240303|só crédito|",
              }));
    // Closing balance = opening + debits - credits, carried into April; level 3 takes nothing.
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{"000001 100000 25000 3500 121500 121500",
                                                              "000002 0 3500 25000 -21500 -21500",
                                                              "000003 50000 0 0 50000 50000"}));
    // The journal has its index and no working file is left.
    EXPECT_TRUE(xbase::fileExists(core::indexPath(core::DIAR("03", "24"))));
    auto dia = xbase::Table::open(core::tablePath(core::DIAR("03", "24")), xbase::OpenMode::Shared).table;
    ASSERT_EQ(dia->tagCount(), 3);
    // The journal has three tags. Under diario2 the first record has account 1.1.01, which the
    // check treats as order by account.
    EXPECT_TRUE(dia->setOrder(std::string_view("diario2")));
    dia->goTop();
    EXPECT_EQ(dia->str("CODCTA"), "1.1.01");
    EXPECT_TRUE(noWorkFiles());
}

TEST_F(Posting, EmptyMonthPostsAndDecemberCarriesNothing)
{
    // An empty March: the journal exists and is empty, opening balances carried.
    chainFor("02", "24", "23");
    // January's opening is marked with 777, to show later that posting December does not carry
    // into it.
    makeChart("03", accounts, "P01SI", 777);
    makeEntries("03", "24", {});
    {
        kit::ScriptBackend sb;
        post(sb, "03", "24");
        EXPECT_TRUE(sb.messages().empty());
    }
    ASSERT_TRUE(exists(core::DIAR("03", "24")));
    EXPECT_TRUE(journal("03", "24").empty());
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{"000001 100000 0 0 100000 100000",
                                                              "000002 0 0 0 0 0", "000003 50000 0 0 50000 50000"}));

    // December of 24: closing balances computed, January's opening balance untouched.
    chainFor("11", "24", "23");
    {
        // Only the first account gets a December opening. The others have 0, so 000003 closes at 0
        // in December.
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
        t->goTop();
        t->setScaled("P12SI", 40000);
        t->commit();
    }
    makeEntries("12", "24", {{"20241231", "000002", "000001", 5000, 5000}});
    kit::ScriptBackend sb;
    post(sb, "12", "24");
    EXPECT_TRUE(sb.messages().empty());
    // 000001: 40000 - 5000 = 35000, and 000002 closes at 5000. P01SI keeps its 777 on every row.
    EXPECT_EQ(chart("12", "P01SI"), (std::vector<std::string>{"000001 40000 0 5000 35000 777",
                                                              "000002 0 5000 0 5000 777", "000003 0 0 0 0 777"}));
    EXPECT_EQ(journal("12", "24").size(), 2u);
}

TEST_F(Posting, FailedEntryCheckRollsTheWholeRunBack)
{
    // The first entry is posted before the third fails: everything is undone.
    chainFor("02", "24", "23");
    makeChart("03", accounts, "P04SI", 999);
    // In date order, record 2 (day 01) passes, then record 3 (day 02) debits the synthetic 000003
    // and fails. Record 4's unknown 000009 is never reached.
    makeEntries("03", "24",
                {{"20240305", "000001", "000002", 700, 700},
                 {"20240301", "000001", "000002", 15000, 15000},
                 {"20240302", "000003", "000002", 1000, 1000},
                 {"20240303", "000009", "", 300, 0},
                 {"20240303", "", "000001", 0, 300}});
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{"info \"Atenção\" \"O codigo reduzido da conta não é grau 4, Codigo:000003 \""}));
    // A single tone record comes with the failure.
    EXPECT_EQ(lines(sb.records(), "tone"), (std::vector<QString>{"tone \"\" \"1000/1 2000/1\""}));
    EXPECT_EQ(lines(sb.records(), "dialog").back(), "dialog \"Restaurando Lançamentos\" \"\"");
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    EXPECT_TRUE(noWorkFiles());
    // Put back as it was before the run: the next month's opening balances and the entries'
    // numbers too.
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{"000001 100000 0 0 0 999", "000002 0 0 0 0 999",
                                                              "000003 50000 0 0 0 999"}));
    EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>(5, "999999")));

    // Corrected, the month posts.
    {
        auto t = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Exclusive).table;
        // Records 3 and 4 take 000001 in place of the synthetic 000003 and the unknown 000009.
        // That gives three two-sided entries and two one-sided ones: 3 × 2 + 2 = 8 journal lines.
        t->goTo(3);
        t->setStr("CONTAD", "000001");
        t->goTo(4);
        t->setStr("CONTAD", "000001");
        t->commit();
    }
    kit::ScriptBackend again;
    post(again, "03", "24");
    EXPECT_TRUE(again.messages().empty());
    EXPECT_EQ(journal("03", "24").size(), 8u);
}

TEST_F(Posting, EntryChecksReportEveryFaultOfTheFailingEntry)
{
    chainFor("02", "24", "23");
    makeChart("03", accounts);
    // Day 01: a debit amount without account and an unknown credit account; the day balances.
    // Keyed after an entry of day 05, the failing entry is named by its number as keyed
    // (000002), the one the user finds in the entry file, not by its place by date.
    makeEntries("03", "24",
                {{"20240305", "000001", "000002", 700, 700},
                 {"20240301", "", "000009", 500, 500},
                 {"20240301", "000001", "", 500, 0}});
    numberAsKeyed("03", "24");
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    // Both faults of the one entry are reported. The blank-debit message names no entry, and the
    // unknown-account message names it as 000002.
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{
                  "info \"Atenção\" \"O codigo reduzido debito esta em branco, mas há valor no debito \"",
                  "info \"Atenção\" \"O codigo reduzido da conta não foi localizado 000009 Lançamento:000002 \""}));
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    // A refused run leaves the keyed numbers as they were, with no renumbering by date.
    EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>{"000001", "000002", "000003"}));

    // A synthetic credit account: its own wording (no comma).
    makeEntries("03", "24", {{"20240301", "000001", "000003", 500, 500}});
    kit::ScriptBackend sb2;
    post(sb2, "03", "24");
    EXPECT_EQ(lines(sb2.messages()),
              (std::vector<QString>{"info \"Atenção\" \"O codigo reduzido da conta não é grau 4 Codigo:000003 \""}));
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
}

TEST_F(Posting, ZeroEntriesAreAllReportedAndNothingIsPosted)
{
    chainFor("02", "24", "23");
    makeChart("03", accounts);
    makeEntries("03", "24",
                {{"20240304", "000001", "000002", 0, 0},
                 {"20240301", "000001", "000002", 100, 100},
                 {"20240302", "000002", "000001", 0, 0}});
    numberAsKeyed("03", "24");
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    // In date order, each named by the number it keeps in the entry file.
    const QString z = "info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com valor zerado, "
                      "Lançamento:";
    // Reported in date order: 000003 of day 02 before 000001 of day 04. The balanced entry between
    // them gives no message.
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{z + "000003 Dia:02/03/2024\"", z + "000001 Dia:04/03/2024\""}));
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    // The next month's opening stays 0, because makeChart was given no marker.
    EXPECT_EQ(chart("03", "P04SI")[0], "000001 100000 0 0 0 0");
    EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>{"000001", "000002", "000003"}));
}

TEST_F(Posting, PeriodChainRefusalsChangeNothing)
{
    makeChart("03", accounts);
    struct Case {
        const char* missing;  // file removed from a full chain, or ""
        const char* extra;    // file added, or ""
        const char* message;
        bool tones;
    };
    // Each case breaks a full chain by one file. The first three refusals come without a tone and
    // the last four with one.
    const Case cases[] = {
        {"", "DIAR0324", "info \"Informação\" \"Este mês já foi gerado.\"", false},
        {"LOTE0224", "", "info \"Informação\" \"O mês anterior não foi digitado.0224\"", false},
        {"DIAR0224", "", "info \"Informação\" \"O mês anterior não foi gerado.0224\"", false},
        {"", "DIAR0424", "info \"Informação\" \"O mês posterior já foi gerado.\"", true},
        {"LOTE0324", "", "info \"Informação\" \"O mês não foi digitado!!.\"", true},
        {"DIAR1223", "",
         "info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:23, Gerado \"", true},
        {"PLANO23", "",
         "info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano de:23, "
         "Verifique a necessidade de encerramento do ano e volte a gerar o mês novamente\"",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // The company folder is rebuilt for each case so that no file of an earlier case is left
        // behind.
        QDir(dir.path() + "/EMP01").removeRecursively();
        QDir(dir.path()).mkdir("EMP01");
        make(core::CONTROLE());
        make(core::PLANO());
        makeChart("03", accounts);
        chainFor("02", "24", "23");
        makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
        const QString missing = c.missing;
        if (!missing.isEmpty()) {
            ASSERT_TRUE(xbase::Table::erase(core::tablePath(App::get().companyPath(), missing + ".DBF")));
        }
        if (*c.extra)
            make(core::DIAR(std::string(c.extra).substr(4, 2), "24"));
        // The month in the dialog is typed: the finder would propose another.
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        kit::ScopedBackend use(sb);
        bookkeeping::PRO_CES1();
        EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{c.message}));
        EXPECT_EQ(lines(sb.records(), "tone").size(), c.tones ? 1u : 0u);
        // With the month's entry file erased, there are no numbers to read.
        if (QString(c.missing) != "LOTE0324") {
            EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>{"999999"}));
        }
        EXPECT_EQ(chart("03", "P04SI")[0], "000001 100000 0 0 0 0");
        // The journal of 03/24 exists only in the case that laid it down beforehand.
        EXPECT_EQ(exists(core::DIAR("03", "24")), QString(c.extra) == "DIAR0324");
    }
}

TEST_F(Posting, FullyPostedYearAndDayDifferenceAreRefused)
{
    // All twelve months of 24 posted: the finder's month 13.
    make(core::PLANOyy("23"));
    for (int m = 1; m <= 12; ++m)
        make(core::DIAR(QString("%1").arg(m, 2, 10, QChar('0')).toStdString(), "24"));
    {
        kit::ScriptBackend sb;
        // No steps are scripted: the run refuses before any dialog, since the year has no month
        // left to post.
        kit::ScopedBackend use(sb);
        bookkeeping::PRO_CES1();
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"info \"Informação\" \"Já foi gerado todos os mesês do ano de 2024 não é mais "
                                        "possivel gerar mais algum mês. Finalize o ano!\""}));
    }

    // A day whose debits and credits differ.
    makeChart("03", accounts);
    chainFor("02", "25", "24");
    // Day 01/03/25 has 10000 in debits against 9999 in credits.
    makeEntries("03", "25", {{"20250301", "000001", "", 10000, 0}, {"20250301", "", "000002", 0, 9999}});
    kit::ScriptBackend sb;
    post(sb, "03", "25");
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{"info \"Informação\" \"Existe diferença no(s) dia(s)\""}));
    EXPECT_FALSE(exists(core::DIAR("03", "25")));
    EXPECT_EQ(numbers("03", "25"), (std::vector<std::string>{"999999", "999999"}));
}

TEST_F(Posting, LocksHeldElsewhereRefuseBeforeAnythingChanges)
{
    chainFor("02", "24", "23");
    makeChart("03", accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});

    // The month is open for keying at another station.
    {
        // A second process holds the month's entry file open shared, as an entry station would,
        // and prints "ready" once it has it.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(core::LOTE("03", "24"))), "shared"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        // No Sair is scripted: the run refuses before the day check.
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        kit::ScopedBackend use(sb);
        bookkeeping::PRO_CES1();
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"info \"Informação\" \"Digitação do Mês ainda esta aberto na rede ou em uso "
                                        "local , necessario fechar digitação para gerar o mês\""}));
        other.release();
    }
    // A chart record locked at another station.
    {
        // The second process locks record 2 of the chart. The run shows a stop message and then an
        // info message.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(core::PLANO())), "shared", "record", "2"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        post(sb, "03", "24");
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"stop \"Atenção\" \"Registro em Uso Na Rede\"",
                                        "info \"Informação\" \"Registro Bloqueado , Aguarde Liberação\""}));
        other.release();
    }
    // Neither refusal left a journal, a working file or any renumbering behind.
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    EXPECT_TRUE(noWorkFiles());
    EXPECT_EQ(numbers("03", "24"), (std::vector<std::string>{"999999"}));

    // Released, the month posts.
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_EQ(journal("03", "24").size(), 2u);
}

} // namespace

namespace {

TEST_F(Posting, LeftoverOfAnInterruptedRunIsNoPostedMonth)
{
    // A run killed half-way leaves only its working journal: the month is still open,
    // and the next run starts it afresh.
    chainFor("02", "24", "23");
    makeChart("03", accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    {
        // The path the run uses for its working journal for 03/24 is filled with text that is not
        // a table.
        QFile junk(
            QString::fromStdString(bookkeeping::postingJournalWorkPath(App::get().session(), engine::Period(3, 24))));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("half a journal");
    }
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    EXPECT_TRUE(sb.messages().empty());
    EXPECT_EQ(journal("03", "24").size(), 2u);
    EXPECT_TRUE(noWorkFiles());
}

} // namespace

namespace {

TEST_F(Posting, JournalThatCannotTakeItsNameLeavesTheMonthOpen)
{
    // Every pass has run when the journal is to take its name, and that fails: the
    // chart is put back as it was and the month stays open.
    chainFor("02", "24", "23");
    makeChart("03", accounts, "P04SI", 55);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    // A directory with the journal index's name, and not empty, stands where the index is to be
    // put, so putting the finished files in place fails with EISDIR.
    const QString blocker = dir.path() + "/EMP01/DIAR0324.CDX";
    ASSERT_TRUE(QDir().mkpath(blocker + "/in-the-way"));
    kit::ScriptBackend sb;
    post(sb, "03", "24");
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{"stop \"Atenção\" \"Não foi possível gravar os arquivos (" + QString::fromLocal8Bit(std::strerror(EISDIR))
                                    + "); nada foi alterado.\""}));
    EXPECT_FALSE(exists(core::DIAR("03", "24")));
    EXPECT_TRUE(noWorkFiles());
    // Closings are back at 0 and the marker 55 is back in P04SI on each row.
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{"000001 100000 0 0 0 55", "000002 0 0 0 0 55",
                                                              "000003 50000 0 0 0 55"}));
}

} // namespace

namespace {

// A month whose entry file has no index yet: the run makes it first, under a recovery
// record. The first write of that record fails on a full disk: the refusal gives the
// system's reason, nothing has changed and nothing of the run is left in the folder.
TEST_F(Posting, RecoveryRecordThatCannotBeWrittenIsRefusedWithTheSystemsReason)
{
    chainFor("02", "24", "23");
    makeChart("03", accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    // Every table is closed before the entry file's index is erased, so the run finds the month
    // with no index.
    xbase::Table::closeAll();
    ASSERT_TRUE(xbase::eraseFile(core::indexPath(core::LOTE("03", "24"))));
    const test::Files before = test::snapshot(dir.path());
    kit::ScriptBackend sb;
    // Writes fail with ENOSPC, as set up by this call, only while post runs. Failing stops before
    // the tables are closed and the folder is compared.
    xbase::os::failCall(xbase::os::FaultWrite, 1, ENOSPC);
    post(sb, "03", "24");
    xbase::os::stopFailing();
    xbase::Table::closeAll();
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{"stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação ("
                                    + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "); nada foi alterado.\""}));
    // The folder matches the snapshot taken before the run, file for file.
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
}

} // namespace
