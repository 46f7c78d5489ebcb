// The restore of a backup and the import of a month's entries with one call of the file
// layer failing (support/faultsweep.h): a failure said and the books as they were once the
// next run has put back what the failed one left, or success said over the books of a
// clean run.
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/runguard.h"
#include "exchange/backup.h"
#include "exchange/entryimport.h"
#include "kit/scripted.h"
#include "support/importrecords.h"
#include "support/screensweep.h"
#include "support/tablefixture.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

using FaultSweep = test::ScreenSweepRoot;

// The restore of every company over books that changed since the backup: the chart of
// company 01 has more accounts, a month was keyed and the register lost its company.
TEST_F(FaultSweep, Restore)
{
    const QString drive = dir.path() + QStringLiteral("/pen");
    QDir().mkpath(drive);
    QDir().mkpath(dir.path() + QStringLiteral("/config"));
    {
        QFile conf(dir.path() + QStringLiteral("/config/pemk.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write(QByteArray("[drives]\nD = ") + QFile::encodeName(drive) + "\n");
    }
    qputenv("PEMK_CONFIG_DIR", QFile::encodeName(dir.path() + QStringLiteral("/config")));
    exchange::setRemovableMediaLister([] { return QStringList(); });
    struct Settled {
        ~Settled()
        {
            exchange::setRemovableMediaLister({});
            qunsetenv("PEMK_CONFIG_DIR");
        }
    } settled;
    core::App::get().TEMP = QStringLiteral("EMP01");

    // The register, a chart and a month: the backup takes the register's companies.
    test::makeTable(core::SEMPRE09());
    test::makeTable(core::PLANO());
    {
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        for (const char* code : {"000011", "000022"}) {
            ASSERT_TRUE(core::appendRecord(*plano));
            plano->setStr("P_CODIGO", code);
            plano->commit();
        }
        core::TablePtr emp = core::USE(core::SEMPRE09(), true);
        ASSERT_TRUE(emp);
        ASSERT_TRUE(core::appendRecord(*emp));
        core::setFieldText(*emp, "NUMREMP", QStringLiteral("01"));
    }
    test::makeTable(core::LOTE("02", "24"));
    core::CLOSEALL();
    {
        test::WatchedBackend sb(root);
        sb.choose(QStringLiteral("Unidade"), QStringLiteral("D:")).press(QStringLiteral("&Ok"));
        kit::ScopedBackend scope(sb);
        exchange::COPIASEG1();
    }
    ASSERT_TRUE(QFile::exists(drive + QStringLiteral("/contab.zip")));
    {
        core::TablePtr plano = core::USE(core::PLANO(), true);
        ASSERT_TRUE(plano);
        ASSERT_TRUE(core::appendRecord(*plano));
        plano->setStr("P_CODIGO", "000033");
        plano->commit();
        core::TablePtr emp = core::USE(core::SEMPRE09(), true);
        ASSERT_TRUE(emp);
        emp->goTop();
        emp->deleteRecord();
        emp->commit();
    }
    test::makeTable(core::LOTE("03", "24"));
    core::CLOSEALL();

    const QStringList always{
        QStringLiteral("Atenção \r\nVerifique se Existe Alguma Estação em Uso Com o Modulo Contabil \r\n, Será "
                       "Necessario Encerrar a Aplicação.\r\nEste Processo pode Demorar Alguns Minutos."),
        QStringLiteral("Processo Finalizado .")};
    sweep("restore", test::snapshot(root), [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.choose(QStringLiteral("Unidade"), QStringLiteral("D:")).press(QStringLiteral("&Ok"));
        return runScreen(sb, &exchange::COPIARES1, QStringLiteral("Restauração Completada Com Exito"), always, said);
    });
}

// The import of March's entries into a month that already holds a keyed line.
TEST_F(FaultSweep, EntryImport)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    makeBooks({"000011", "000022"});
    test::makeTable(core::LOTE("02", "24"));
    test::makeTable(core::LOTE("03", "24"));
    {
        core::TablePtr lote = core::USE(core::LOTE("03", "24"), true);
        ASSERT_TRUE(lote);
        ASSERT_TRUE(core::appendRecord(*lote));
        lote->setStr("LANCAM", "000001");
        lote->setDate("DATALA", "20240304");
        lote->setStr("CONTAD", "000011");
        lote->setScaled("VALORD", 700);
        lote->setStr("HISTOR", "001");
        lote->commit();
    }
    core::CLOSEALL();
    {
        QFile f(root + QStringLiteral("/imp.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(test::importRecord("2024", "03", "05", "000011", "", "1234.56", "PAGTO FORNECEDOR")
                + test::importRecord("2024", "03", "06", "", "000022", "10.00", "RECEBIMENTO")
                + test::importRecord("2024", "03", "31", "000011", "000022", "5.00", "AMBOS") + "\r\n");
    }
    sweep("entry import", test::snapshot(root), [&](QString& said) {
        test::WatchedBackend sb(root);
        sb.type(QStringLiteral("Mês"), QStringLiteral("03")).type(QStringLiteral("Ano"), QStringLiteral("24"));
        sb.press(QStringLiteral("&Ok"));
        sb.type(QStringLiteral("Pasta e Nome da Origem 1ª"), QStringLiteral("imp.txt")).press(QStringLiteral("&Ok"));
        return runScreen(sb, &exchange::IMPOR0011, QStringLiteral("Importação de registros efetuada com sucesso"), {},
                         said);
    });
}

} // namespace
