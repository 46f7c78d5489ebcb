// The copy of another company's chart: the questions, the accounts copied without
// balances, the refusals that change nothing, and a failure half-way put back.
#include "engine/chartcopy.h"
#include "support/enginefixture.h"

#include <gtest/gtest.h>

using namespace pemk;
using engine::Balance;
using engine::Chart;
using engine::ChartCopyOutcome;

namespace {

// One amount for the account, written into every month and balance kind.
struct Account {
    const char *codcta, *code, *grau, *name, *group;
    int64_t balance;  // every balance field of the account
};

// Copies a chart from company "02" into the open company. Both companies get a chart and a control
// table, and the queued answers drive the questions in order.
class EngineChartCopy : public test::EngineRoot {
protected:
    void SetUp() override
    {
        // Company "02" lives in its own folder, and `companySession` gives a session on it.
        QDir(dir.path()).mkdir("EMP02");
        source = engine::companySession(session, "02");
        // Both companies get the same mask (11, "020407"), so masks match unless a case changes
        // one.
        for (const engine::Session* s : {&session, &source}) {
            makeIn(*s, engine::PLANO());
            makeIn(*s, engine::CONTROLE());
            setMask(*s, 11, "020407");
        }
        // The source chart: a synthetic account with no code, and three analytic accounts, two of
        // them in groups FO and CL, which the suppliers-and-customers question covers.
        fill(source, {{"1", "", "1", "ATIVO", "", 0},
                      {"11010001", "000019", "4", "CAIXA", "", 500},
                      {"21010001", "000027", "4", "FORNECEDOR A", "FO", 700},
                      {"11020001", "000035", "4", "CLIENTE B", "CL", 0}});
    }
    // Creates a table and its index tags in any session, the source company's included.
    void makeIn(const engine::Session& s, const engine::TableDef& def)
    {
        const std::string path = s.tablePath(def);
        xbase::Table::create(path, def.fields);
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const auto& tag : def.tags)
            t->createTag(tag.name, tag.expr);
    }
    // Writes the mask into record 1 of the control table, appending that record first if the table
    // is empty.
    static void setMask(const engine::Session& s, int ndi, const char* graus)
    {
        auto t = xbase::Table::open(s.tablePath(engine::CONTROLE()), xbase::OpenMode::Exclusive).table;
        if (t->recCount() == 0)
            t->append();
        t->goTo(1);
        t->setNumber("C_NDI", ndi);
        t->setStr("C_GRAUS", graus);
        t->commit();
    }
    // Each account gets the fixed ECD code "1.01.01" and its one amount in all 48 balance cells.
    static void fill(const engine::Session& s, const std::vector<Account>& accounts)
    {
        auto t = xbase::Table::open(s.tablePath(engine::PLANO()), xbase::OpenMode::Exclusive).table;
        engine::ChartRecord pla(*t);
        for (const Account& a : accounts) {
            t->append();
            pla.setRaw(Chart::P_CODCTA, a.codcta);
            pla.setRaw(Chart::P_CODIGO, a.code);
            pla.setRaw(Chart::P_GRAU, a.grau);
            pla.setRaw(Chart::P_NOME, a.name);
            pla.setRaw(Chart::P_GRUPO, a.group);
            pla.setRaw(Chart::P_CODREF, "1.01.01");
            for (int m = 1; m <= 12; ++m)
                for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                    pla.setBalance(m, k, base::Money::fromCents(a.balance));
            t->commit();
        }
    }
    // The target's accounts that are not deleted: code, name, group, ECD code and the sum
    // of the absolute values of the balance fields.
    std::vector<std::string> target()
    {
        auto t = open(engine::PLANO());
        engine::ChartRecord pla(*t);
        std::vector<std::string> out;
        t->setOrder(0);
        for (t->goTop(); !t->eof(); t->skip()) {
            // Absolute values keep a negative balance from cancelling a positive one, so any
            // leftover balance shows as a nonzero sum.
            int64_t sum = 0;
            for (int m = 1; m <= 12; ++m)
                for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
                    sum += std::abs(pla.balance(m, k).cents());
            out.push_back(pla.str(Chart::P_CODCTA) + "|" + pla.str(Chart::P_NOME) + "|" + pla.str(Chart::P_GRUPO) + "|" +
                          pla.str(Chart::P_CODREF) + "|" + std::to_string(sum));
        }
        return out;
    }
    // Queues the answers for the questions and runs the copy. The `after` hook goes to
    // `copyChart`; the failure test throws from it.
    ChartCopyOutcome copy(std::deque<bool> answers, const std::function<void()>& after = {})
    {
        notices.answers = std::move(answers);
        return engine::copyChart(session, "02", notices, after);
    }

    engine::Session source;
};

// The source's four accounts in source order, each with sum 0: the copy carries no balances.
const std::vector<std::string> kAll{"1|ATIVO||1.01.01|0", "11010001|CAIXA||1.01.01|0", "21010001|FORNECEDOR A|FO|1.01.01|0",
                                    "11020001|CLIENTE B|CL|1.01.01|0"};

TEST_F(EngineChartCopy, IntoAnEmptyChartWithAndWithoutSuppliersAndCustomers)
{
    // An empty target asks only the suppliers-and-customers question; one yes copies all four
    // accounts.
    EXPECT_EQ(copy({true}), ChartCopyOutcome::Copied);
    EXPECT_EQ(notices.lines(), QStringList{"question \"Pergunta\" \"Capturar Fornecedores e Clientes ?\""});
    EXPECT_EQ(target(), kAll);
    for (const auto& t : {engine::PLANO()}) {
        auto tbl = open(t);
        tbl->setOrder("plano2");
        EXPECT_TRUE(tbl->seek("000027"));  // the index follows the appends
    }

    // Again, keeping the old accounts and leaving out the groups FO and CL.
    notices.notices.clear();
    // Yes to copying again, no to deleting, no to suppliers and customers. The four old accounts
    // stay, and only "1" and "CAIXA" are appended after them.
    EXPECT_EQ(copy({true, false, false}), ChartCopyOutcome::Copied);
    EXPECT_EQ(notices.lines(),
              (QStringList{"question \"Pergunta\" \"Já existem contas no plano de contas , capturar novamente ?\"",
                           "question \"Pergunta\" \"ATENÇÃO, Deseja apagar o Plano existente\"",
                           "question \"Pergunta\" \"Capturar Fornecedores e Clientes ?\""}));
    std::vector<std::string> kept = kAll;
    kept.push_back(kAll[0]);
    kept.push_back(kAll[1]);
    EXPECT_EQ(target(), kept);

    // Deleting the existing chart first.
    EXPECT_EQ(copy({true, true, true}), ChartCopyOutcome::Copied);
    EXPECT_EQ(target(), kAll);

    // Not again: nothing changes.
    EXPECT_EQ(copy({false}), ChartCopyOutcome::Declined);
    EXPECT_EQ(target(), kAll);
}

TEST_F(EngineChartCopy, RefusalsChangeNothing)
{
    // The target's own account carries a balance, so any overwrite or loss would show in
    // `target()`.
    fill(session, {{"9", "", "1", "MINHA CONTA", "", 100}});
    const std::vector<std::string> before = target();
    struct Case {
        const char* what;
        std::function<void()> arrange;
        QString number;
        ChartCopyOutcome outcome;
        QString notice;
    };
    // Each arrangement stays in place for the later cases. From the third case on the masks
    // already differ, yet the missing index is what gets reported.
    const Case cases[] = {
        {"the open company itself", [] {}, "01", ChartCopyOutcome::SameCompany,
         "tone info \"Informação\" \"A empresa informada é a própria empresa aberta, informe outra empresa.\""},
        {"another mask", [&] { setMask(source, 12, "02040709"); }, "02", ChartCopyOutcome::MasksDiffer,
         "tone info \"Informação\" \"A máscara das contas da empresa nº02 é diferente da máscara desta empresa, o "
         "plano não pode ser capturado.\""},
        {"the source's index missing", [&] { QFile::remove(QString::fromStdString(source.indexPath(engine::PLANO()))); },
         "02", ChartCopyOutcome::SourceIndexMissing,
         "tone info \"Informação\" \"Será necessario reorganizar os arquivos da empresa nº02.\""},
        {"a company without folder", [] {}, "07", ChartCopyOutcome::SourceIndexMissing,
         "tone info \"Informação\" \"Será necessario reorganizar os arquivos da empresa nº07.\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        notices.notices.clear();
        // Three yes answers are ready, so a refusal cannot come from a declined question; the
        // expected notice list shows no question was asked.
        notices.answers = {true, true, true};
        EXPECT_EQ(engine::copyChart(session, c.number, notices), c.outcome);
        EXPECT_EQ(notices.lines(), QStringList{c.notice});
        EXPECT_EQ(target(), before);
    }
}

TEST_F(EngineChartCopy, ATargetHeldByAnotherIsRefusedBeforeAnyChange)
{
    fill(session, {{"9", "", "1", "MINHA CONTA", "", 100}});
    // Another exclusive handle on the target chart is kept open for the whole test.
    auto holder = xbase::Table::open(session.tablePath(engine::PLANO()), xbase::OpenMode::Exclusive).table;
    ASSERT_TRUE(holder);
    EXPECT_EQ(copy({true, true, true}), ChartCopyOutcome::InUse);
    // The refusal is the only notice: no question is asked before it.
    EXPECT_EQ(notices.lines(), QStringList{"info \"Informação\" \"Arquivo está em uso em modo exclusivo\""});
}

TEST_F(EngineChartCopy, AFailureHalfWayPutsTheChartBack)
{
    // The target starts with two accounts of its own, one with balances, so the put-back has
    // something to restore.
    fill(session, {{"9", "", "1", "MINHA CONTA", "", 100}, {"8", "", "1", "OUTRA", "", 0}});
    const std::vector<std::string> before = target();
    int appended = 0;
    EXPECT_EQ(copy({true, true, true},
                   [&] {
                       // The hook throws on its second call, part-way through the copy.
                       if (++appended == 2)
                           throw xbase::XbaseError("disk full");
                   }),
              ChartCopyOutcome::Failed);
    EXPECT_EQ(notices.lines().last(),
              "stop \"Atenção\" \"A captura do plano não foi concluída; nada foi alterado.\"");
    // The chart is exactly as before the copy: its own two accounts and balances.
    EXPECT_EQ(target(), before);
    auto t = open(engine::PLANO());
    t->setOrder("plano2");
    // The copied account "000019" is gone from the plano2 index too.
    EXPECT_FALSE(t->seek("000019"));
}

} // namespace
