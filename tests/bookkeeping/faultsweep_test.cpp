// The month posting and the base-year set-up through their screens, with one call of the
// file layer failing (support/faultsweep.h), where the screens' index rebuilds take part:
// a failure said and the books as they were, or success over the books of a clean run.
#include "bookkeeping/baseyear.h"
#include "bookkeeping/entries_extras.h"
#include "bookkeeping/posting.h"
#include "core/app.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/period.h"
#include "kit/operations.h"
#include "kit/scripted.h"
#include "support/runbooks.h"
#include "support/screensweep.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

using FaultSweep = test::ScreenSweepRoot;

// A company without December of the year before: the set-up makes its entry file and
// journal with their indexes (each index rebuild under a recovery record of its own inside
// the set-up's), and the year archives. Every flush of the run fails in turn, and a few
// calls of every kind.
TEST_F(FaultSweep, BaseYearOnACompanyWithoutDecember)
{
    const engine::Session session = core::App::get().session();
    test::makeTableIn(session, core::CONTROLE());
    test::makeTableIn(session, core::PLANO());
    core::CLOSEALL();
    const test::Files before = test::snapshot(root);
    test::FaultRun run{"base year", root, [&] { ASSERT_TRUE(test::layFiles(root, before)); },
                       [](QString& said) {
                           kit::ScriptBackend sb;
                           sb.type(QStringLiteral("Ano"), QStringLiteral("24")).press(QStringLiteral("&Ok"));
                           return runScreen(sb, [] { bookkeeping::BASECONT1(); },
                                            QStringLiteral("Base Contabilidade criada com sucesso"), {}, said);
                       },
                       [&] {
                           engine::RecordingNotices next;
                           EXPECT_TRUE(engine::putBackInterrupted(session, next))
                               << next.lines().join('\n').toStdString();
                       },
                       3, std::nullopt};
    test::sweepFaults(run);
    run.kinds = xbase::os::FaultFlush;
    run.first = 1000;
    test::sweepFaults(run);
}

// March keyed, its entry file without its index file: the posting's check rebuilds it in
// its dialog (the index stays when the posting then fails). A posting that succeeds shows
// no message; it made the month's journal.
TEST_F(FaultSweep, PostingWithTheMonthsIndexMissing)
{
    const engine::Session session = core::App::get().session();
    test::makeRunBooks(session, 12, 20);
    core::CLOSEALL();
    const core::TableDef lote = core::LOTE("03", "24");
    ASSERT_TRUE(xbase::eraseFile(core::indexPath(lote)));
    const test::Files before = test::snapshot(root);
    {
        kit::ScriptBackend quiet;
        kit::ScopedBackend scope(quiet);
        ASSERT_TRUE(core::CRIACDXLOT(engine::Period(3, 24)));
    }
    core::CLOSEALL();
    const test::Files rebuilt = test::snapshot(root);
    test::sweepFaults({"posting", root, [&] { ASSERT_TRUE(test::layFiles(root, before)); },
                       [&](QString& said) {
                           kit::ScriptBackend sb;
                           sb.type(QStringLiteral("Mês"), QStringLiteral("03"))
                               .type(QStringLiteral("Ano"), QStringLiteral("24"))
                               .press(QStringLiteral("&Ok"))
                               .press(QStringLiteral("Sai&r"));
                           runScreen(sb, [] { bookkeeping::PRO_CES1(); }, QStringLiteral("\x01"), {}, said);
                           return xbase::Table::exists(core::tablePath(core::DIAR("03", "24"))) && said.isEmpty();
                       },
                       [&] {
                           engine::RecordingNotices next;
                           EXPECT_TRUE(engine::putBackInterrupted(core::App::get().session(), next))
                               << next.lines().join('\n').toStdString();
                       },
                       3, rebuilt});
}

// The import of another product's text export (50 lines) into a month that holds two keyed
// entries, as the test driver runs it: all lines or none, a failure said with its reason.
TEST_F(FaultSweep, ImportOfAnotherProductsExport)
{
    const engine::Session session = core::App::get().session();
    test::makeRunBooks(session, 2, 2);
    core::CLOSEALL();
    QByteArray bytes;
    for (int n = 1; n <= 50; ++n)
        bytes += "\"" + QByteArray::number(n) + "\",\"100\",\"200\",\"15/03/2024\",\"" + QByteArray::number(n) +
                 ",50\",\"x\",\"IMPORTADO " + QByteArray::number(n) + "\"\r\n";
    const QString file = root + QStringLiteral("/../arquivo.txt");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    bookkeeping::registerEntryExtrasOperations();
    const kit::Operation* op = kit::findOperation(QStringLiteral("IMPORTARALTERDATA"));
    ASSERT_NE(op, nullptr);
    sweep("import of another product's export", test::snapshot(root), [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.answerYes().answer(file);
        return runScreen(sb, [&] { (*op)(kit::OperationContext{root, {"01", "03", "24"}, sb}); },
                         QStringLiteral("Atenção importação Finalizada!"), {QStringLiteral("Deseja Importar ?")}, said);
    });
}

} // namespace
