// The run guard: working files published at commit, rollback steps and discarded working
// files when a run fails or throws, a table held elsewhere refused before any change.
#include "engine/notices.h"
#include "engine/runguard.h"
#include "support/testsupport.h"
#include "xbase/path.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::engine;

namespace {

class EngineRunGuard : public ::testing::Test {
protected:
    void SetUp() override
    {
        QDir(dir.path()).mkdir(QStringLiteral("EMP01"));
        session.root = dir.path();
        session.company = QStringLiteral("EMP01");
        const TableDef& def = PLANO();
        xbase::Table::create(session.tablePath(def), def.fields);
        auto t = xbase::Table::open(session.tablePath(def), xbase::OpenMode::Exclusive).table;
        t->append();
        t->setScaled("P03DE", 100);
        t->commit();
    }
    void TearDown() override { xbase::Table::closeAll(); }

    int64_t chartDebits()
    {
        auto t = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Shared).table;
        t->goTop();
        return t->scaled("P03DE");
    }

    // A run that adds to the chart (rolled back to what it was) and writes a journal.
    void run(RunGuard& g)
    {
        xbase::Table* pla = g.open(PLANO(), xbase::OpenMode::Shared);
        ASSERT_TRUE(pla);
        ASSERT_TRUE(g.lockFile(*pla));
        pla->goTop();
        const int64_t before = pla->scaled("P03DE");
        g.willChange(*pla);
        g.onRollback([pla, before] {
            pla->goTop();
            pla->setScaled("P03DE", before);
            pla->commit();
        });
        pla->setScaled("P03DE", before + 50);
        pla->commit();
        xbase::Table* dia = g.createWorking(DIAR("03", "24"));
        ASSERT_TRUE(dia);
        dia->append();
        dia->setStr("LANCAM", "000001");
    }

    test::TempDir dir;
    Session session;
};

} // namespace

TEST_F(EngineRunGuard, CommitGivesTheWorkingFileItsName)
{
    {
        RunGuard g(session);
        run(g);
        EXPECT_TRUE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
        EXPECT_EQ(g.changedFiles().size(), 1u);
        EXPECT_TRUE(g.commit());
    }
    EXPECT_EQ(chartDebits(), 150);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    auto dia = xbase::Table::open(session.tablePath(DIAR("03", "24")), xbase::OpenMode::Shared).table;
    ASSERT_TRUE(dia);
    EXPECT_EQ(dia->recCount(), 1u);
    EXPECT_TRUE(dia->hasIndex());
    EXPECT_EQ(dia->tagCount(), 3);
    EXPECT_TRUE(xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table);
}

TEST_F(EngineRunGuard, ARunEndedWithoutCommitIsPutBack)
{
    {
        RunGuard g(session);
        run(g);
    }
    EXPECT_EQ(chartDebits(), 100);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    EXPECT_FALSE(xbase::fileExists(session.tablePath(DIAR("03", "24"))));

    try {
        RunGuard g(session);
        run(g);
        throw std::runtime_error("half-way");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(chartDebits(), 100);
    EXPECT_FALSE(xbase::fileExists(session.workingPath(DIAR("03", "24"))));
    // Every table of the run was closed: the chart opens exclusively again.
    EXPECT_TRUE(xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table);
}

TEST_F(EngineRunGuard, AFailingStepDoesNotStopTheOthers)
{
    std::vector<int> order;
    {
        RunGuard g(session);
        g.onRollback([&] { order.push_back(1); });
        g.onRollback([&] { throw std::runtime_error("step"); });
        g.onRollback([&] { order.push_back(3); });
    }
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
}

TEST_F(EngineRunGuard, ATableHeldExclusivelyElsewhereIsRefused)
{
    auto held = xbase::Table::open(session.tablePath(PLANO()), xbase::OpenMode::Exclusive).table;
    ASSERT_TRUE(held);
    RunGuard g(session);
    EXPECT_EQ(g.open(PLANO(), xbase::OpenMode::Shared), nullptr);
}

// An index that lacks a tag the schema names (cut short, or another table's) is damaged:
// the run's open makes it anew, or is refused while another open keeps that from happening.
TEST_F(EngineRunGuard, AnIndexLackingATagOfTheSchemaIsMadeAnew)
{
    const std::string plano = session.tablePath(PLANO());
    xbase::Table::open(plano, xbase::OpenMode::Exclusive).table->createTags({{"plano1", "P_NOME"}});
    {
        auto elsewhere = xbase::Table::open(plano, xbase::OpenMode::Shared).table;
        ASSERT_TRUE(elsewhere);
        RunGuard g(session);
        EXPECT_EQ(g.open(PLANO(), xbase::OpenMode::Shared), nullptr);
    }
    RunGuard g(session);
    xbase::Table* t = g.open(PLANO(), xbase::OpenMode::Shared);
    ASSERT_TRUE(t);
    EXPECT_EQ(t->tagCount(), int(PLANO().tags.size()));
    EXPECT_TRUE(t->setOrder(std::string_view("plano2")));
    EXPECT_EQ(t->recCount(), 1u);
}

TEST(EngineNotices, RecorderKeepsMessagesQuestionsAndAnswers)
{
    RecordingNotices n;
    n.answers = {true};
    n.refuse(QStringLiteral("O mês não foi digitado!!."), QStringLiteral("Informação"));
    EXPECT_TRUE(n.yesNo(QStringLiteral("Continua?"), QStringLiteral("Atenção")));
    EXPECT_FALSE(n.yesNo(QStringLiteral("De novo?"), QStringLiteral("Atenção")));
    n.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
    EXPECT_EQ(n.lines(), (QStringList{QStringLiteral("tone info \"Informação\" \"O mês não foi digitado!!.\""),
                                      QStringLiteral("question \"Atenção\" \"Continua?\""),
                                      QStringLiteral("question \"Atenção\" \"De novo?\""),
                                      QStringLiteral("stop \"Atenção\" \"Registro em Uso Na Rede\"")}));
    RecordingProgress p;
    p.phase(QStringLiteral("Gerando Saldos do Plano"), QStringLiteral("Preparando..."), [&] {
        p.setTotal(3);
        p.setPosition(2);
        p.setText(QStringLiteral("Aguarde Gerando Saldos.."));
    });
    EXPECT_EQ(p.lines, (QStringList{QStringLiteral("phase Gerando Saldos do Plano"), QStringLiteral("text Preparando..."),
                                    QStringLiteral("text Aguarde Gerando Saldos..")}));
    EXPECT_EQ(p.total(), 3);
    EXPECT_EQ(p.position(), 2);
}
