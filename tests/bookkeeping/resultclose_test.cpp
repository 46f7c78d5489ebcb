// The closing of result accounts against real company tables, run headless.
#include "bookkeeping/resultclose.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/resultclose.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "support/filesnapshot.h"
#include "support/postingfixture.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>
#include <stdexcept>

// The header is included inside Qt's namespace so that what it declares for QString is found by
// lookup on the argument's type when gtest prints a failed comparison.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;

namespace {

// Holds one chart row for postedMonth. A negative sf is a credit balance, as the closing results
// below bear out.
struct Account {
    const char* code;
    const char* codcta;
    const char* grau;
    const char* name;
    int64_t sf;  // the month's closing balance (also its opening balance)
};

const std::string kBlank97(97, ' ');

class ResultClose : public test::PostingRoot {
protected:
    // Adds history codes 010 and 011, which the settings screen receives as 10 and 11 and saves
    // padded to three digits. Then creates empty control, chart and closing-settings tables.
    void SetUp() override
    {
        PostingRoot::SetUp();
        auto his = xbase::Table::open(make(core::HISTOR()), xbase::OpenMode::Exclusive).table;
        for (auto [code, text] : {std::pair{"010", "TRANSF P/ RESULTADO"}, std::pair{"011", "VALOR TRANSFERIDO"}}) {
            his->append();
            his->setStr("H_CODIGO", code);
            his->setStr("H_DESCRI", text);
            his->commit();
        }
        make(core::CONTROLE());
        make(core::PLANO());
        make(core::DADOSENC());
    }

    // Returns the following month as two digits: "08" gives "09", "09" gives "10" since 9 is not
    // below 9, and "12" wraps to "01".
    static std::string next(const std::string& mm) { return mm == "12" ? "01" : (std::stoi(mm) < 9 ? "0" : "") + std::to_string(std::stoi(mm) + 1); }

    // A posted month mm/yy: chart with closing balances, the previous month posted,
    // the entry file with `keyed` balanced entries and an empty journal.
    void postedMonth(const std::string& mm, const std::string& yy, const std::vector<Account>& accounts, int keyed)
    {
        // Gives the previous month and its year: "03" gives "02", "11" gives "10", and "01" gives
        // "12" of the year before, so 01/24 needs 12/23.
        const std::string prev = mm == "01" ? "12" : (std::stoi(mm) < 11 ? "0" : "") + std::to_string(std::stoi(mm) - 1);
        const std::string prevYy = mm == "01" ? std::to_string(std::stoi(yy) - 1) : yy;
        // The previous month's entry file and journal let the prior-month checks pass unless a
        // case erases one.
        make(core::LOTE(prev, prevYy));
        make(core::DIAR(prev, prevYy));
        {
            auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
            for (const Account& a : accounts) {
                t->append();
                t->setStr("P_CODIGO", a.code);
                t->setStr("P_CODCTA", a.codcta);
                t->setStr("P_GRAU", a.grau);
                t->setStr("P_NOME", a.name);
                // Opening and closing both equal sf, so the month looks posted with no movement.
                // The following month's opening copies sf, except that December writes 777 into
                // P01SI so a test can show January is never rewritten.
                t->setScaled("P" + mm + "SI", a.sf);
                t->setScaled("P" + mm + "SF", a.sf);
                t->setScaled("P" + next(mm) + "SI", mm == "12" ? 777 : a.sf);
                t->commit();
            }
        }
        auto lote = xbase::Table::open(make(core::LOTE(mm, yy)), xbase::OpenMode::Exclusive).table;
        // Keyed entries are numbered from 000001, each 10 debit to 000011 and 10 credit to 000021
        // on the 5th. With keyed 1 the closing entries start at 000002.
        for (int i = 1; i <= keyed; ++i) {
            lote->append();
            lote->setStr("LANCAM", QString("%1").arg(i, 6, 10, QChar('0')).toStdString());
            lote->setDate("DATALA", "20" + yy + mm + "05");
            lote->setStr("CONTAD", "000011");
            lote->setStr("CONTAC", "000021");
            lote->setScaled("VALORD", 10);
            lote->setScaled("VALORC", 10);
            lote->commit();
        }
        // The journal is created empty, so every line journal() reads afterwards was written by
        // the close.
        make(core::DIAR(mm, yy));
    }

    // The settings screen filled field by field and confirmed.
    // The month closed with the usual settings.
    void closeMonth(kit::ScriptBackend& sb, const char* mm, const char* yy)
    {
        // Answers the month selection, dismisses the day screen, fills every settings field and
        // confirms.
        run(sb, mm, yy, true, [](kit::ScriptBackend& s) {
            settings(s);
            s.press("&Ok");
        });
    }

    // The usual answers are expense group 3, revenue group 4, result 000030, profit 000031, loss
    // 000032, and history codes 10 and 11. savedSettings reads the codes back as 010 and 011.
    static void settings(kit::ScriptBackend& sb)
    {
        sb.type("Informe a conta da despesa", "3")
            .type("Informe a conta da receita", "4")
            .type("Codigo result.do exercício", "000030")
            .type("Codigo lucro", "000031")
            .type("Codigo prejuízo", "000032")
            .type("Cod.hist.transf.p/res.exer", "10")
            .type("Cod.hist.das contas transf", "11");
    }

    // All scripted steps are queued first; the backend is then installed for the scope and the
    // closing runs inside the wait box. toScreen false skips Sai&r for refusals before the day
    // screen, and an empty screen callback queues nothing for the settings.
    void run(kit::ScriptBackend& sb, const char* mm, const char* yy, bool toScreen = true,
             const std::function<void(kit::ScriptBackend&)>& screen = {})
    {
        sb.type("Mês", mm).type("Ano", yy).press("&Ok");
        if (toScreen)
            sb.press("Sai&r");
        if (screen)
            screen(sb);
        kit::ScopedBackend use(sb);
        kit::MsgRun(QStringLiteral("Aguarde, processando informações do encerramento..."), QStringLiteral("Aguarde"),
                    [](kit::WaitBox& box) { bookkeeping::ENCONTAS1(box); });
    }

    // Entry file lines: number date debit credit amounts text complement (complement
    // as its length and trimmed text when it ends with the marker).
    std::vector<std::string> entries(const std::string& mm, const std::string& yy, bool withDeleted = false)
    {
        // Raw fields keep their padding, so a blank account reads as six spaces and a blank
        // history as three.
        auto t = xbase::Table::open(core::tablePath(core::LOTE(mm, yy)), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            // Deleted records are left out unless withDeleted is set.
            if (t->isDeleted() && !withDeleted)
                continue;
            out.push_back(t->raw("LANCAM") + "|" + t->date("DATALA") + "|" + t->raw("CONTAD") + "|" + t->raw("CONTAC")
                          + "|" + std::to_string(t->scaled("VALORD")) + "|" + std::to_string(t->scaled("VALORC")) + "|"
                          + t->raw("HISTOR") + "|" + comple(t->raw("COMPLE")));
        }
        return out;
    }

    std::vector<std::string> journal(const std::string& mm, const std::string& yy)
    {
        auto t = xbase::Table::open(core::tablePath(core::DIAR(mm, yy)), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            if (t->isDeleted())
                continue;
            // CONTRA and CODCEN are read raw and appear as six spaces when blank in every closing
            // line.
            out.push_back(t->raw("LANCAM") + "|" + t->date("DATADI") + "|" + t->raw("CONTAS") + "|" + t->str("CODCTA")
                          + "|" + t->raw("CONTRA") + "|" + std::to_string(t->scaled("VALORD")) + "|"
                          + std::to_string(t->scaled("VALORC")) + "|" + t->raw("HISTOR") + "|"
                          + comple(t->raw("COMPLE")) + "|" + t->raw("CODCEN"));
        }
        return out;
    }

    // "<text>~#E#" for a marked complement of 100 characters, the raw text otherwise.
    static std::string comple(const std::string& raw)
    {
        // A marked complement is 97 text characters followed by #E# in the last three. "ALUGUEL"
        // padded to 97 comes out as "ALUGUEL~#E#", and an all-blank text gives "~#E#".
        if (raw.size() == 100 && raw.substr(97) == "#E#") {
            std::string text = raw.substr(0, 97);
            const auto end = text.find_last_not_of(' ');
            return (end == std::string::npos ? "" : text.substr(0, end + 1)) + "~#E#";
        }
        // Unmarked text is right-trimmed, and an all-blank field gives the empty string, which is
        // why the keyed entry's line ends in "|".
        const auto end = raw.find_last_not_of(' ');
        return end == std::string::npos ? "" : raw.substr(0, end + 1);
    }

    // Reads the record count, then the seven saved fields of the first record. An empty table
    // reads "0" followed by blank fields, as the refusal cases expect.
    std::string savedSettings()
    {
        auto t = xbase::Table::open(core::tablePath(core::DADOSENC()), xbase::OpenMode::Shared).table;
        std::string s = std::to_string(t->recCount());
        t->goTop();
        for (const char* f : {"CODIDES", "CODIREC", "CODIRES", "CODILUC", "CODIPRE", "CODIHPA", "CODIHRE"})
            s += "|" + t->raw(f);
        return s;
    }

    // Expense group 3 has a debit and a credit balance, revenue group 4 a credit and a debit
    // balance. Closing credits 500000 + 2000 = 502000 and debits 100000 + 3000 = 103000 to 000030,
    // a net credit of 399000 that goes to profit.
    const std::vector<Account> accounts{
        {"000010", "3", "1", "DESPESAS", 0},
        {"000011", "3.1.01", "4", "ALUGUEL", 100000},
        {"000012", "3.1.02", "4", "DESCONTOS OBTIDOS", -2000},
        {"000020", "4", "1", "RECEITAS", 0},
        {"000021", "4.1.01", "4", "VENDAS", -500000},
        {"000022", "4.1.02", "4", "DEVOLUCOES", 3000},
        {"000030", "2.4.01", "4", "RESULTADO DO EXERCICIO", 0},
        {"000031", "2.4.02", "4", "LUCROS ACUMULADOS", 1000},
        {"000032", "2.4.03", "4", "PREJUIZOS ACUMULADOS", 0},
    };
    const std::string success = "info \"Informação\" \"Encerramento de Contas Concluído com Sucesso\"";
};

TEST_F(ResultClose, ClosesExpensesAndRevenuesIntoProfit)
{
    postedMonth("03", "24", accounts, 1);
    kit::ScriptBackend sb;
    closeMonth(sb, "03", "24");
    // Every queued answer was used: the month selection, the day screen and the full settings.
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{QString::fromStdString(success)}));
    // Only the last tone is checked, the success tone 1000/1 2000/1.
    EXPECT_EQ(lines(sb.records(), "tone").back(), "tone \"\" \"1000/1 2000/1\"");
    EXPECT_EQ(lines(sb.records(), "dialog"),
              (std::vector<QString>{"dialog \"Selecionar Mês/Ano\" \"\"",
                                    "dialog \"LANÇAMENTOS DO MES: 03/24  - Diferença no(s) dia(s): \" \"\"",
                                    "dialog \"ENCERRAMENTO DE CONTAS\" \"\""}));
    // Exactly one settings record, with the history codes typed as 10 and 11 stored as 010 and
    // 011.
    EXPECT_EQ(savedSettings(), "1|3|4|000030|000031|000032|010|011");

    // Closing lines are dated the month's last day.
    const std::string d = "20240331";
    // Each closed account gives a pair of entries numbered after the keyed 000001: one zeroes the
    // account and one moves the amount onto 000030 with the account's name. Group accounts and
    // zero balances give none.
    EXPECT_EQ(entries("03", "24"),
              (std::vector<std::string>{
                  "000001|20240305|000011|000021|10|10|   |",
                  "000002|" + d + "|      |000011|0|100000|010|~#E#",
                  "000003|" + d + "|000030|      |100000|0|011|ALUGUEL~#E#",
                  // An expense account with a credit balance: both lines carry the receiving text.
                  "000004|" + d + "|000012|      |2000|0|011|~#E#",
                  "000005|" + d + "|      |000030|0|2000|011|DESCONTOS OBTIDOS~#E#",
                  "000006|" + d + "|000021|      |500000|0|010|~#E#",
                  "000007|" + d + "|      |000030|0|500000|011|VENDAS~#E#",
                  // A revenue account with a debit balance: its transfer line carries the transfer text.
                  "000008|" + d + "|      |000022|0|3000|010|~#E#",
                  "000009|" + d + "|000030|      |3000|0|011|DEVOLUCOES~#E#",
                  "000010|" + d + "|000030|      |399000|0|010|TRANSF.P/CONTA DE LUCROS~#E#",
                  "000011|" + d + "|      |000031|0|399000|011|RESULTADO DO EXERCICIO~#E#",
              }));
    // The journal has one line per closing entry and none for the keyed entry 000001.
    EXPECT_EQ(journal("03", "24"),
              (std::vector<std::string>{
                  "000002|" + d + "|000011|3.1.01|      |0|100000|010|~#E#|      ",
                  "000003|" + d + "|000030|2.4.01|      |100000|0|011|ALUGUEL~#E#|      ",
                  "000004|" + d + "|000012|3.1.02|      |2000|0|011|~#E#|      ",
                  "000005|" + d + "|000030|2.4.01|      |0|2000|011|DESCONTOS OBTIDOS~#E#|      ",
                  "000006|" + d + "|000021|4.1.01|      |500000|0|010|~#E#|      ",
                  "000007|" + d + "|000030|2.4.01|      |0|500000|011|VENDAS~#E#|      ",
                  "000008|" + d + "|000022|4.1.02|      |0|3000|010|~#E#|      ",
                  "000009|" + d + "|000030|2.4.01|      |3000|0|011|DEVOLUCOES~#E#|      ",
                  "000010|" + d + "|000030|2.4.01|      |399000|0|010|TRANSF.P/CONTA DE LUCROS~#E#|      ",
                  "000011|" + d + "|000031|2.4.02|      |0|399000|011|RESULTADO DO EXERCICIO~#E#|      ",
              }));
    // Closed accounts end at zero, carried into April; the profit account takes the result.
    EXPECT_EQ(chart("03", "P04SI"), (std::vector<std::string>{
                                         "000010 0 0 0 0 0",
                                         "000011 100000 0 100000 0 0",
                                         "000012 -2000 2000 0 0 0",
                                         "000020 0 0 0 0 0",
                                         "000021 -500000 500000 0 0 0",
                                         "000022 3000 0 3000 0 0",
                                         "000030 0 502000 502000 0 0",
                                         "000031 1000 0 399000 -398000 -398000",
                                         "000032 0 0 0 0 0",
                                     }));

    // A second run finds only zero balances: nothing but the settings is written.
    kit::ScriptBackend again;
    closeMonth(again, "03", "24");
    EXPECT_EQ(lines(again.messages()), (std::vector<QString>{QString::fromStdString(success)}));
    // Still 11 entries and 10 journal lines, and one settings record rather than two.
    EXPECT_EQ(entries("03", "24").size(), 11u);
    EXPECT_EQ(journal("03", "24").size(), 10u);
    EXPECT_EQ(savedSettings(), "1|3|4|000030|000031|000032|010|011");
}

TEST_F(ResultClose, LossInALeapFebruaryWithAnEmptyEntryFile)
{
    // Expenses only: the result is a loss; the first closing entry is 000001, dated the 29th.
    postedMonth("02", "24", {accounts[1], accounts[3], accounts[6], accounts[7], accounts[8]}, 0);
    kit::ScriptBackend sb;
    closeMonth(sb, "02", "24");
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{QString::fromStdString(success)}));
    const std::string d = "20240229";
    EXPECT_EQ(entries("02", "24"),
              (std::vector<std::string>{
                  "000001|" + d + "|      |000011|0|100000|010|~#E#",
                  "000002|" + d + "|000030|      |100000|0|011|ALUGUEL~#E#",
                  "000003|" + d + "|      |000030|0|100000|010|TRANSFERIDO PARA CONTA PREJUIZO~#E#",
                  "000004|" + d + "|000032|      |100000|0|011|RESULTADO DO EXERCICIO~#E#",
              }));
    // The debit result of 100000 credits 000030 and debits 000032, while 000031 keeps its 1000
    // untouched.
    EXPECT_EQ(chart("02", "P03SI"), (std::vector<std::string>{"000011 100000 0 100000 0 0", "000020 0 0 0 0 0",
                                                              "000030 0 100000 100000 0 0",
                                                              "000031 1000 0 0 1000 1000",
                                                              "000032 0 100000 0 100000 100000"}));
}

TEST_F(ResultClose, DecemberWritesNoJanuaryAndAZeroResultGivesNoTransfer)
{
    // An expense and a revenue of the same size: the result ends at zero.
    postedMonth("12", "24",
                {{"000011", "3.1.01", "4", "ALUGUEL", 5000},
                 {"000021", "4.1.01", "4", "VENDAS", -5000},
                 {"000030", "2.4.01", "4", "RESULTADO DO EXERCICIO", 0},
                 {"000031", "2.4.02", "4", "LUCROS ACUMULADOS", 0},
                 {"000032", "2.4.03", "4", "PREJUIZOS ACUMULADOS", 0}},
                0);
    kit::ScriptBackend sb;
    closeMonth(sb, "12", "24");
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{QString::fromStdString(success)}));
    // Two pairs close the expense and revenue, and no transfer pair follows, since 5000 against
    // -5000 leaves 000030 at zero.
    EXPECT_EQ(entries("12", "24").size(), 4u);
    EXPECT_EQ(entries("12", "24")[0].substr(0, 15), "000001|20241231");
    // Every last column stays 777, so closing December writes nothing into P01SI.
    EXPECT_EQ(chart("12", "P01SI"), (std::vector<std::string>{"000011 5000 0 5000 0 777",
                                                              "000021 -5000 5000 0 0 777",
                                                              "000030 0 5000 5000 0 777",
                                                              "000031 0 0 0 0 777", "000032 0 0 0 0 777"}));
}

TEST_F(ResultClose, ChecksRefuseBeforeTheScreen)
{
    struct Case {
        const char* missing;
        const char* extra;
        const char* message;
    };
    const Case cases[] = {
        {"DIAR0324", "", "É necessário gerar o mês para fazer encerramento de contas."},
        {"LOTE0224", "", "O mês anterior não foi digitado."},
        {"DIAR0224", "", "O mês anterior não foi gerado."},
        {"", "DIAR0424", "O mês posterior já foi gerado."},
        {"", "PLANO24", "Este ano já foi encerrado."},
        {"LOTE0324", "", "Será necessário criar o arquivo de lançamentos"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each case starts from a fresh company folder so an earlier case's files cannot carry
        // over.
        QDir(dir.path() + "/EMP01").removeRecursively();
        QDir(dir.path()).mkdir("EMP01");
        make(core::CONTROLE());
        make(core::PLANO());
        make(core::DADOSENC());
        postedMonth("03", "24", accounts, 1);
        if (*c.missing) {
            ASSERT_TRUE(
                xbase::Table::erase(core::tablePath(core::App::get().companyPath(), QString(c.missing) + ".DBF")));
        }
        if (std::string(c.extra) == "PLANO24")
            make(core::PLANOyy("24"));
        else if (*c.extra)
            make(core::DIAR("04", "24"));
        kit::ScriptBackend sb;
        // toScreen is false because each refusal comes before the day screen, leaving only month
        // and year to consume.
        run(sb, "03", "24", false);
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"info \"Informação\" \"" + QString::fromUtf8(c.message) + "\""}));
        EXPECT_EQ(lines(sb.records(), "tone"), (std::vector<QString>{"tone \"\" \"1000/1 2000/1\""}));
        // The settings table still has no record.
        EXPECT_EQ(savedSettings(), "0| | |      |      |      |   |   ");
    }

    // A day whose debits and credits differ.
    QDir(dir.path() + "/EMP01").removeRecursively();
    QDir(dir.path()).mkdir("EMP01");
    make(core::CONTROLE());
    make(core::PLANO());
    make(core::DADOSENC());
    postedMonth("03", "24", accounts, 1);
    {
        // The keyed entry becomes 10 debit against 9 credit on the 5th, so that day's totals
        // differ.
        auto t = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Exclusive).table;
        t->goTop();
        t->setScaled("VALORC", 9);
        t->commit();
    }
    kit::ScriptBackend sb;
    // This refusal comes after the day screen, so Sai&r is queued.
    run(sb, "03", "24");
    EXPECT_EQ(lines(sb.messages()), (std::vector<QString>{"info \"Informação\" \"Existe diferença no(s) dia(s)\""}));
}

TEST_F(ResultClose, ValidatorsOpenTheLookupsForUnknownCodes)
{
    postedMonth("03", "24", accounts, 1);
    kit::ScriptBackend sb;
    // An unknown result account: the lookup opens, and the pick fills the field.
    run(sb, "03", "24", true, [](kit::ScriptBackend& sb) {
    // The unknown code raises the message and then the account lookup opens. Picking 000030 in its
    // Codigo column and activating it writes the code back into the field.
    sb.type("Informe a conta da despesa", "3")
        .type("Informe a conta da receita", "4")
        .type("Codigo result.do exercício", "999999")
        .expectMessage("Informação", "Atenção codigo não existe !!!")
        .pick("Codigo", "000030")
        .activate()
        .expectValue("Codigo result.do exercício", "000030")
        .type("Codigo lucro", "000031")
        .type("Codigo prejuízo", "000032")
        .type("Cod.hist.transf.p/res.exer", "10")
        .type("Cod.hist.das contas transf", "11")
        .press("&Ok");
    });

    EXPECT_EQ(sb.pendingSteps(), 0u);
    // The picked code was saved like a typed one and the close ran in full.
    EXPECT_EQ(savedSettings(), "1|3|4|000030|000031|000032|010|011");
    EXPECT_EQ(journal("03", "24").size(), 10u);
    const auto dialogs = lines(sb.records(), "dialog");
    EXPECT_NE(std::find(dialogs.begin(), dialogs.end(), "dialog \"Consulta de Plano de Contas\" \"\""), dialogs.end());

    // Cancel on the screen ends without writing.
    kit::ScriptBackend cancel;
    // The button is matched by its label, leading spaces included.
    run(cancel, "03", "24", true, [](kit::ScriptBackend& s) { s.press("  &Cancela"); });
    EXPECT_EQ(cancel.pendingSteps(), 0u);
    // The journal still holds the 10 lines from the first run.
    EXPECT_EQ(journal("03", "24").size(), 10u);
}

// The settings' account look-up shows each account's group in its "Grupo" column, as the
// entry screen's does (not its level).
TEST_F(ResultClose, TheLookupShowsTheAccountsGroup)
{
    postedMonth("03", "24", accounts, 1);
    {
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
        for (t->goTop(); !t->eof(); t->skip()) {
            // 000030 gets group 04 and every other account 01, so a column showing a level would
            // not match.
            t->setStr("P_GRUPO", t->str("P_CODIGO") == "000030" ? "04" : "01");
            t->commit();
        }
    }
    QStringList shown;
    kit::ScriptBackend sb;
    run(sb, "03", "24", true, [&](kit::ScriptBackend& sb) {
        sb.type("Informe a conta da despesa", "3")
            .type("Informe a conta da receita", "4")
            .type("Codigo result.do exercício", "999999")
            .expectMessage("Informação", "Atenção codigo não existe !!!")
            .call([&](kit::Dialog& d) {
                // Looks up the browse by the name Codigo, and otherwise takes the first Browse
                // among the dialog's controls.
                auto* b = dynamic_cast<kit::Browse*>(d.find("Codigo"));
                for (const auto& c : d.controls())
                    if (!b)
                        b = dynamic_cast<kit::Browse*>(c.get());
                ASSERT_TRUE(b);
                ASSERT_EQ(b->columns().at(3).header, "Grupo");
                // Each collected row is the code from column 0 and the group from column 3.
                for (int r = 0; r < b->source().rowCount(); ++r)
                    shown << b->source().cell(r, 0) + ' ' + b->source().cell(r, 3);
            })
            .pick("Codigo", "000030")
            .activate()
            .type("Codigo lucro", "000031")
            .type("Codigo prejuízo", "000032")
            .type("Cod.hist.transf.p/res.exer", "10")
            .type("Cod.hist.das contas transf", "11")
            .press("  &Cancela");
    });
    // The screen is cancelled at the end, so only the lookup's contents matter here.
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_TRUE(shown.contains("000030 04")) << shown.join(',').toStdString();
    EXPECT_TRUE(shown.contains("000011 01")) << shown.join(',').toStdString();
}

TEST_F(ResultClose, LockHeldElsewhereRefusesBeforeAnythingChanges)
{
    postedMonth("03", "24", accounts, 1);
    {
        // Another process holds a shared open and a lock on chart record 5 while the full close
        // runs.
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(core::PLANO())), "shared", "record", "5"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        closeMonth(sb, "03", "24");
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"stop \"Atenção\" \"Registro em Uso Na Rede\"",
                                        "info \"Informação\" \"Registro Bloqueado , Aguarde Liberação\""}));
        other.release();
    }
    // Nothing changed: only the keyed entry remains, the journal is empty and 000011 still shows
    // its posted 100000.
    EXPECT_EQ(entries("03", "24").size(), 1u);
    EXPECT_TRUE(journal("03", "24").empty());
    EXPECT_EQ(chart("03", "P04SI")[1], "000011 100000 0 0 100000 100000");

    // The entry file held exclusively elsewhere: its open is refused.
    {
        test::HelperProcess other("xbase_locker",
                                  {QString::fromStdString(core::tablePath(core::LOTE("03", "24"))), "exclusive"});
        ASSERT_EQ(other.line(), "ready");
        kit::ScriptBackend sb;
        // The exclusive open is refused before the day screen, so toScreen is false.
        run(sb, "03", "24", false);
        EXPECT_EQ(lines(sb.messages()),
                  (std::vector<QString>{"info \"Informação\" \"Arquivo está em uso em modo exclusivo\""}));
        other.release();
    }
}

TEST_F(ResultClose, FailureHalfWayPutsEverythingBack)
{
    postedMonth("03", "24", accounts, 1);
    // The engine run with the settings the screen makes of the usual answers, failing at the
    // fifth closing line.
    const engine::Session session = core::App::get().session();
    const engine::Period period(3, 24);
    engine::NoProgress progress;
    engine::RecordingNotices notices;
    // The checks must pass before settings can be handed to the engine directly.
    ASSERT_EQ(engine::checkResultClose(session, period, progress, notices), engine::ResultCloseOutcome::Closed);
    // These are what the screen makes of the usual answers: history codes padded to three digits,
    // and the account numbers of 000030, 000031 and 000032 in resCta, lucCta and preCta.
    engine::ClosingSettings s;
    s.CODIDES = "3";
    s.CODIREC = "4";
    s.CODIRES = "000030";
    s.CODILUC = "000031";
    s.CODIPRE = "000032";
    s.CODIHPA = "010";
    s.CODIHRE = "011";
    s.resCta = "2.4.01";
    s.lucCta = "2.4.02";
    s.preCta = "2.4.03";
    // Takes a byte snapshot of the whole folder to compare after the failure.
    const test::Files before = test::snapshot(dir.path());
    int written = 0;
    // The fifth call of the hook throws, yet the error does not leave closeResultAccounts; it is
    // reported as a single stop notice.
    engine::closeResultAccounts(session, period, s, notices, [&] {
        if (++written == 5)
            throw std::runtime_error("disk gone");
    });
    EXPECT_EQ(notices.lines(),
              (QStringList{"stop \"Atenção\" \"O encerramento de contas não foi concluído; nada foi alterado.\""}));
    EXPECT_EQ(entries("03", "24"), (std::vector<std::string>{"000001|20240305|000011|000021|10|10|   |"}));
    EXPECT_TRUE(journal("03", "24").empty());
    EXPECT_EQ(chart("03", "P04SI")[1], "000011 100000 0 0 100000 100000");
    // 000030 shows no debits or credits, so none of the lines written before the failure survived.
    EXPECT_EQ(chart("03", "P04SI")[6], "000030 0 0 0 0 0");
    // Byte for byte: the settings were not kept either.
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");

    // Run again, it closes the month in full.
    kit::ScriptBackend again;
    closeMonth(again, "03", "24");
    EXPECT_EQ(journal("03", "24").size(), 10u);
}

} // namespace

namespace {

TEST_F(ResultClose, ResultAccountThatIsNotAnalyticIsRefused)
{
    // A group account as the result of the year: refused, naming the field; nothing written.
    postedMonth("03", "24", accounts, 1);
    kit::ScriptBackend sb;
    // The usual settings are typed, then the result field is retyped with 000010, the group
    // account at grau 1.
    run(sb, "03", "24", true, [](kit::ScriptBackend& s) {
        settings(s);
        s.type("Codigo result.do exercício", "000010").press("&Ok");
    });
    EXPECT_EQ(lines(sb.messages()),
              (std::vector<QString>{"info \"Atenção\" \"A conta informada em \\\"Codigo result.do exercício\\\" não existe "
                                    "ou não é grau 4, Codigo:000010 \""}));
    EXPECT_EQ(entries("03", "24").size(), 1u);
    EXPECT_TRUE(journal("03", "24").empty());
    // No settings record was written.
    EXPECT_EQ(xbase::Table::open(core::tablePath(core::DADOSENC()), xbase::OpenMode::Shared).table->recCount(), 0u);
    EXPECT_EQ(chart("03", "P04SI")[1], "000011 100000 0 0 100000 100000");
}

} // namespace
