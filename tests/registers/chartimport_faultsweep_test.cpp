// The chart imports with one call of the file layer failing (support/faultsweep.h): a
// failure said and the chart as it was once the next run has put back what the failed one
// left, or success said over the chart of a clean import.
#include "registers/chartimport.h"
#include "support/screensweep.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

using FaultSweep = test::ScreenSweepRoot;

// The company's chart (emptied, then filled through the engine) and the referential chart
// of the data root (its rows deleted one by one, then appended).
TEST_F(FaultSweep, ChartImport)
{
    core::App::get().TEMP = QStringLiteral("EMP01");
    makeBooks({"000011", "000022", "000033"});
    {
        core::TablePtr ref = core::USE(core::PLANOREF(), true);
        ASSERT_TRUE(ref);
        for (const char* code : {"9.01", "9.02"}) {
            ASSERT_TRUE(core::appendRecord(*ref));
            ref->setStr("P_CODCTA", code);
            ref->commit();
        }
    }
    core::CLOSEALL();
    const struct {
        std::string name;
        bool (*import)();
        QByteArray file;
    } imports[] = {
        {"company chart", registers::IMPORTARPLANODECONTAS,
         "P_CODCTA;P_CODIGO;P_GRAU;P_NOME;P_CODREF;P_CODECF;P_TIPO\r\n"
         "1;000019;1;ATIVO;1;1;S\r\n"
         "11;000027;2;CIRCULANTE;1.01;1.01.01;S\r\n"
         "11001;000035;3;CAIXA;1.01.01;1.01.01.01;A\r\n"},
        {"referential chart", registers::IMPORTARPLANOREFERENCIAL,
         "versao=3.0;;;;\r\n"
         "1.01;Ativo Circulante;01012015;31122015;S\r\n"
         "1.01.01;Caixa;01012015;;A\r\n"},
    };
    const test::Files books = test::snapshot(root);
    const QString file = dir.path() + QStringLiteral("/plano.txt");
    for (const auto& c : imports) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.file);
        f.close();
        sweep(c.name, books, [&](QString& said) {
            test::WatchedBackend sb(root);
            sb.answerYes().answer(file);
            return runScreen(sb, [&] { c.import(); }, registers::kImportDone, {}, said);
        });
    }
}

} // namespace
