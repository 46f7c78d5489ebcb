// The month posting run by the engine with recorders: figures, files and the exact notices.
#include "engine/posting.h"
#include "support/enginefixture.h"
#include "xbase/path.h"

#include <QFile>

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

using namespace pemk;
using engine::Period;
using engine::PostingOutcome;

namespace {

struct Account {
    const char* code;
    const char* codcta;
    const char* grau;
    int64_t openingCents;
};

struct Line {
    const char* date;  // yyyymmdd, or "" for none
    const char* debit;
    const char* credit;
    int64_t debitCents;
    int64_t creditCents;
};

class EnginePosting : public test::EngineRoot {
protected:
    void SetUp() override
    {
        make(engine::HISTOR());
        make(engine::CONTROLE());
        make(engine::PLANO());
    }

    void chainFor(const char* prevMm, const char* prevYy, const char* lastYear)
    {
        make(engine::LOTE(prevMm, prevYy));
        make(engine::DIAR(prevMm, prevYy));
        if (!exists(engine::DIAR("12", lastYear)))
            make(engine::DIAR("12", lastYear));
        make(engine::PLANOyy(lastYear));
    }

    void makeChart(int month, const std::vector<Account>& accounts)
    {
        auto t = open(engine::PLANO(), xbase::OpenMode::Exclusive);
        engine::ChartRecord pla(*t);
        for (const Account& a : accounts) {
            t->append();
            pla.setRaw(engine::Chart::P_CODIGO, a.code);
            pla.setRaw(engine::Chart::P_CODCTA, a.codcta);
            pla.setRaw(engine::Chart::P_GRAU, a.grau);
            pla.setBalance(month, engine::Balance::SI, base::Money::fromCents(a.openingCents));
            t->commit();
        }
    }

    void makeEntries(const char* mm, const char* yy, const std::vector<Line>& lines)
    {
        make(engine::LOTE(mm, yy));
        auto t = open(engine::LOTE(mm, yy), xbase::OpenMode::Exclusive);
        engine::EntryRecord lote(*t);
        for (const Line& e : lines) {
            t->append();
            lote.setRaw(engine::Entry::LANCAM, "999999");
            lote.setDtos(engine::Entry::DATALA, e.date);
            lote.setRaw(engine::Entry::CONTAD, e.debit);
            lote.setRaw(engine::Entry::CONTAC, e.credit);
            lote.setMoney(engine::Entry::VALORD, base::Money::fromCents(e.debitCents));
            lote.setMoney(engine::Entry::VALORC, base::Money::fromCents(e.creditCents));
            lote.setRaw(engine::Entry::HISTOR, "001");
            t->commit();
        }
    }

    std::vector<std::string> journal(const char* mm, const char* yy)
    {
        auto t = open(engine::DIAR(mm, yy));
        engine::JournalRecord dia(*t);
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(dia.raw(engine::Journal::LANCAM) + "|" + dia.raw(engine::Journal::CONTAS) + "|"
                          + dia.str(engine::Journal::CODCTA) + "|" + dia.raw(engine::Journal::CONTRA) + "|"
                          + std::to_string(dia.money(engine::Journal::VALORD).cents()) + "|"
                          + std::to_string(dia.money(engine::Journal::VALORC).cents()) + "|"
                          + dia.dtos(engine::Journal::DATADI));
        return out;
    }

    PostingOutcome post(int month, int year) { return engine::postMonth(session, Period(month, year), progress, notices); }

    const std::vector<Account> accounts{
        {"000001", "1.1.01", "4", 100000}, {"000002", "2.1.01", "4", 0}, {"000003", "1.1", "3", 50000}};
};

TEST_F(EnginePosting, PostsFiguresJournalAndPhases)
{
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    makeEntries("03", "24",
                {{"20240303", "000001", "000002", 10000, 10000},
                 {"20240301", "000001", "000002", 15000, 15000},
                 {"20240302", "", "000001", 0, 2500},
                 {"20240302", "000002", "", 2500, 0}});
    EXPECT_EQ(post(3, 24), PostingOutcome::Posted);
    EXPECT_TRUE(notices.notices.empty()) << notices.lines().join('\n').toStdString();
    EXPECT_EQ(progress.lines,
              (QStringList{"phase Gerando Lançamentos", "text Preparando...", "text Aguarde Gerando Lançamentos..",
                           "phase Gerando Saldos do Plano", "text Preparando...", "text Aguarde Gerando Saldos.."}));
    EXPECT_EQ(journal("03", "24"), (std::vector<std::string>{
                                       "000001|000001|1.1.01|000002|15000|0|20240301",
                                       "000001|000002|2.1.01|000001|0|15000|20240301",
                                       "000002|000001|1.1.01|      |0|2500|20240302",
                                       "000003|000002|2.1.01|      |2500|0|20240302",
                                       "000004|000001|1.1.01|000002|10000|0|20240303",
                                       "000004|000002|2.1.01|000001|0|10000|20240303",
                                   }));
    EXPECT_EQ(chart(3, "P04SI"), (std::vector<std::string>{"000001 100000 25000 2500 122500 122500",
                                                          "000002 0 2500 25000 -22500 -22500",
                                                          "000003 50000 0 0 50000 50000"}));
    EXPECT_TRUE(xbase::fileExists(session.indexPath(engine::DIAR("03", "24"))));
    EXPECT_TRUE(noWorkFiles());
}

TEST_F(EnginePosting, ChainRefusalsChangeNothing)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
        PostingOutcome outcome;
        const char* notice;
    };
    makeChart(3, accounts);
    const std::vector<Case> cases{
        {"previous not keyed", [] {}, PostingOutcome::PreviousNotKeyed,
         "info \"Informação\" \"O mês anterior não foi digitado.0224\""},
        {"previous not posted", [&] { make(engine::LOTE("02", "24")); }, PostingOutcome::PreviousNotPosted,
         "info \"Informação\" \"O mês anterior não foi gerado.0224\""},
        {"not keyed", [&] { make(engine::DIAR("02", "24")); }, PostingOutcome::NotKeyed,
         "tone info \"Informação\" \"O mês não foi digitado!!.\""},
        {"no December", [&] { makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}}); },
         PostingOutcome::NoLastDecember,
         "tone info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Diário do Mês 12 do Ano:23, Gerado \""},
        {"no year archive", [&] { make(engine::DIAR("12", "23")); }, PostingOutcome::NoYearArchive,
         "tone info \"Informações\" \"Não e Possivel Gerar o Mês , Não existe Encerramento Anual referente o ano "
         "de:23, Verifique a necessidade de encerramento do ano e volte a gerar o mês novamente\""},
        {"next posted", [&] { make(engine::PLANOyy("23")); make(engine::DIAR("04", "24")); },
         PostingOutcome::NextPosted, "tone info \"Informação\" \"O mês posterior já foi gerado.\""},
        {"already posted", [&] { make(engine::DIAR("03", "24")); }, PostingOutcome::AlreadyPosted,
         "info \"Informação\" \"Este mês já foi gerado.\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        notices.notices.clear();
        EXPECT_EQ(post(3, 24), c.outcome);
        EXPECT_EQ(notices.lines(), QStringList{QString::fromUtf8(c.notice)});
        EXPECT_TRUE(progress.lines.isEmpty());
        EXPECT_EQ(chart(3, "P04SI")[0], "000001 100000 0 0 0 0");
    }
}

TEST_F(EnginePosting, RefusedEntriesRollTheMonthBack)
{
    struct Case {
        const char* what;
        std::vector<Line> lines;
        QStringList notices;
    };
    const std::vector<Case> cases{
        {"synthetic account",
         {{"20240301", "000001", "000002", 100, 100}, {"20240302", "000003", "000002", 100, 100}},
         {"tone info \"Atenção\" \"O codigo reduzido da conta não é grau 4, Codigo:000003 \""}},
        {"zero entry",
         {{"20240301", "000001", "000002", 100, 100}, {"20240302", "000001", "000002", 0, 0}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento com valor zerado, "
          "Lançamento:000002 Dia:02/03/2024\""}},
        // An entry without a date would reach the journal without one.
        {"entry without a date",
         {{"20240301", "000001", "000002", 100, 100}, {"", "000001", "000002", 300, 300}},
         {"info \"Atenção\" \"Atenção não e possivel gerar o mês pois existe lançamento sem data, "
          "Lançamento:000001\""}},
    };
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        makeEntries("03", "24", c.lines);
        notices.notices.clear();
        progress.lines.clear();
        EXPECT_EQ(post(3, 24), PostingOutcome::EntryRefused);
        EXPECT_EQ(notices.lines(), c.notices);
        EXPECT_TRUE(progress.lines.contains("phase Restaurando Lançamentos"));
        EXPECT_FALSE(exists(engine::DIAR("03", "24")));
        EXPECT_TRUE(noWorkFiles());
        EXPECT_EQ(chart(3, "P04SI"), (std::vector<std::string>{"000001 100000 0 0 0 0", "000002 0 0 0 0 0",
                                                              "000003 50000 0 0 0 0"}));
    }
}

TEST_F(EnginePosting, EntriesOpenElsewhereAreRefusedBeforeAnyChange)
{
    chainFor("02", "24", "23");
    makeChart(3, accounts);
    makeEntries("03", "24", {{"20240301", "000001", "000002", 100, 100}});
    auto held = open(engine::LOTE("03", "24"), xbase::OpenMode::Shared);
    EXPECT_EQ(post(3, 24), PostingOutcome::EntriesInUse);
    EXPECT_EQ(notices.lines(), QStringList{"info \"Informação\" \"Digitação do Mês ainda esta aberto na rede ou em uso "
                                           "local , necessario fechar digitação para gerar o mês\""});
    held.reset();
    EXPECT_TRUE(noWorkFiles());
}

} // namespace
