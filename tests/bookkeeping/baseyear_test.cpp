// The base-year set-up, run headless against a company folder.
#include "bookkeeping/baseyear.h"
#include "bookkeeping/posting.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "support/screensweep.h"
#include "support/tablefixture.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk;
using core::App;

namespace {

class BaseYear : public test::TablesRoot {
protected:

    static std::vector<QString> messages(const kit::ScriptBackend& sb)
    {
        std::vector<QString> out;
        for (const auto& r : sb.messages())
            out.push_back(r.toLine());
        return out;
    }

    // Runs the set-up with the year typed, then the answers `answers` adds.
    bool run(kit::ScriptBackend& sb, const char* year, void (*answers)(kit::ScriptBackend&) = nullptr)
    {
        sb.type("Ano", year).press("&Ok");
        if (answers)
            answers(sb);
        kit::ScopedBackend use(sb);
        return bookkeeping::BASECONT1();
    }

    QStringList files() const
    {
        QStringList l = QDir(dir.path() + "/EMP01").entryList(QDir::Files, QDir::Name);
        return l;
    }

    const QString kDone = "info \"Informação\" \"Base Contabilidade criada com sucesso, a digitação pode ser feita a "
                          "partir do mês de Janeiro\"";
};

TEST_F(BaseYear, NewCompanyGetsDecemberAndArchivesOfThePreviousYear)
{
    kit::ScriptBackend sb;
    ASSERT_TRUE(run(sb, "24"));
    EXPECT_EQ(messages(sb), (std::vector<QString>{kDone}));
    EXPECT_EQ(sb.pendingSteps(), 0u);
    for (const auto& def : {core::LOTE("12", "23"), core::DIAR("12", "23")}) {
        EXPECT_TRUE(exists(def)) << def.file;
        auto t = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared).table;
        EXPECT_EQ(t->recCount(), 0u);
        EXPECT_EQ(t->tagCount(), int(def.tags.size())) << def.file;
    }
    EXPECT_TRUE(exists(core::PLANOyy("23")));
    EXPECT_TRUE(exists(core::CONTROyy("23")));
    const App& a = App::get();
    EXPECT_EQ(a.TMES + a.TANO, "1223");

    // January of 24 now passes the whole period chain and posts.
    for (const core::TableDef* def : {&core::HISTOR(), &core::CONTROLE(), &core::PLANO()})
        xbase::Table::create(core::tablePath(*def), def->fields);
    {
        const core::TableDef lote = core::LOTE("01", "24");
        xbase::Table::create(core::tablePath(lote), lote.fields);
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
        for (const auto& tag : core::PLANO().tags)
            t->createTag(tag.name, tag.expr);
    }
    kit::ScriptBackend post;
    post.type("Mês", "01").type("Ano", "24").press("&Ok").press("Sai&r");
    {
        kit::ScopedBackend use(post);
        bookkeeping::PRO_CES1();
    }
    EXPECT_TRUE(messages(post).empty());
    EXPECT_TRUE(exists(core::DIAR("01", "24")));

    // A second run for the same year: the previous year counts as closed.
    const QStringList before = files();
    kit::ScriptBackend again;
    EXPECT_TRUE(run(again, "24"));
    EXPECT_EQ(messages(again),
              (std::vector<QString>{"info \"Atenção\" \"Atenção o ano , ja foi finalizado, se você deseja alterar e "
                                    "necessário restaurar o encerramento do ano.\""}));
    EXPECT_EQ(again.records().size(), 3u);  // the dialog, the two tones, the message
    EXPECT_EQ(again.records()[1].toLine(), "tone \"\" \"1000/1 2000/1\"");
    EXPECT_EQ(files(), before);
}

TEST_F(BaseYear, ExistingMonthFilesAreKeptWhateverTheAnswers)
{
    // December of 23 was keyed already: one entry.
    const core::TableDef lote = core::LOTE("12", "23");
    xbase::Table::create(core::tablePath(lote), lote.fields);
    {
        auto t = xbase::Table::open(core::tablePath(lote), xbase::OpenMode::Exclusive).table;
        t->append();
        t->setStr("LANCAM", "000001");
        t->commit();
    }
    const QString question = "yesno \"Atenção usuario\" \"Atenção ja existe o mês criado do Lote voce deseja "
                             "Sobrepor o arquivo ?\"";
    const QString created = "info \"Atenção\" \"Mês Base já Criado\"";

    // No: nothing is created.
    kit::ScriptBackend no;
    EXPECT_TRUE(run(no, "24", [](kit::ScriptBackend& b) { b.answerNo(); }));
    EXPECT_EQ(messages(no), (std::vector<QString>{created, question}));
    EXPECT_EQ(files(), QStringList{"LOTE1223.DBF"});

    // Yes: the missing files appear; the entry file keeps its entry.
    kit::ScriptBackend yes;
    EXPECT_TRUE(run(yes, "24", [](kit::ScriptBackend& b) { b.answerYes(); }));
    EXPECT_EQ(messages(yes), (std::vector<QString>{created, question, kDone}));
    EXPECT_TRUE(exists(core::DIAR("12", "23")));
    EXPECT_TRUE(exists(core::PLANOyy("23")));
    auto t = xbase::Table::open(core::tablePath(lote), xbase::OpenMode::Shared).table;
    EXPECT_EQ(t->recCount(), 1u);
}

TEST_F(BaseYear, ExistingJournalAsksFirstAndCancelChangesNothing)
{
    const core::TableDef diar = core::DIAR("12", "98");
    xbase::Table::create(core::tablePath(diar), diar.fields);
    kit::ScriptBackend sb;
    EXPECT_TRUE(run(sb, "99", [](kit::ScriptBackend& b) { b.answerNo(); }));
    EXPECT_EQ(messages(sb),
              (std::vector<QString>{"info \"Atenção\" \"Mês Base já Criado\"",
                                    "yesno \"Atenção usuario\" \"Atenção ja existe o mês criado do Diario voce deseja "
                                    "Sobrepor o arquivo ?\""}));
    EXPECT_EQ(files(), QStringList{"DIAR1298.DBF"});

    // The year cannot be left blank; Cancel then ends with false.
    kit::ScriptBackend cancel;
    cancel.type("Ano", "").press("&Ok").expectFocus("Ano").press("&Cancela");
    {
        kit::ScopedBackend use(cancel);
        EXPECT_FALSE(bookkeeping::BASECONT1());
    }
    EXPECT_EQ(files(), QStringList{"DIAR1298.DBF"});
}

TEST_F(BaseYear, YearZeroPreparesDecemberOf99)
{
    kit::ScriptBackend sb;
    ASSERT_TRUE(run(sb, "00"));
    EXPECT_EQ(messages(sb), (std::vector<QString>{kDone}));
    EXPECT_TRUE(exists(core::DIAR("12", "99")));
    EXPECT_TRUE(exists(core::PLANOyy("99")));

    // January of 00 finds December of 99 as its previous month and year.
    for (const core::TableDef* def : {&core::HISTOR(), &core::CONTROLE(), &core::PLANO()})
        xbase::Table::create(core::tablePath(*def), def->fields);
    const core::TableDef lote = core::LOTE("01", "00");
    xbase::Table::create(core::tablePath(lote), lote.fields);
    kit::ScriptBackend post;
    post.type("Mês", "01").type("Ano", "00").press("&Ok").press("Sai&r");
    {
        kit::ScopedBackend use(post);
        bookkeeping::PRO_CES1();
    }
    EXPECT_TRUE(messages(post).empty());
    EXPECT_TRUE(exists(core::DIAR("01", "00")));
}

// The set-up through its screen, whose table creators make each table from a structure
// table, with one call of the file layer failing (support/faultsweep.h): a set-up that
// fails leaves the company as it was, and neither a structure table nor a recovery copy.
using BaseYearSweep = test::ScreenSweepRoot;

TEST_F(BaseYearSweep, AFailedSetUpLeavesNoWorkFile)
{
    makeBooks({"000011"});
    sweep("base year", test::snapshot(root), [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.type("Ano", "24").press("&Ok");
        return runScreen(sb, [] { bookkeeping::BASECONT1(); },
                         QStringLiteral("Base Contabilidade criada com sucesso"), {}, said);
    });
}

} // namespace
