// The trial balances run headless: the period dialog, the checks, the options,
// the text road checked byte for byte and the graphic road as its drawing operations.
#include "reports/trialbalance.h"

#include "base/codepage.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/pagepreview.h"
#include "kit/printer.h"
#include "kit/printerdevices.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

struct Account {
    const char* codcta;
    const char* grau;
    const char* code;
    const char* name;
    int64_t si, de, cr, sf;  // month 03, cents
};

// Text at (row, col) of a text-road page: rows joined by CR LF, col blanks before.
struct TextPage {
    std::vector<std::string> rows;
    void at(int row, int col, const std::string& s)
    {
        if (int(rows.size()) <= row)
            rows.resize(size_t(row) + 1);
        std::string& r = rows[size_t(row)];
        if (int(r.size()) < col)
            r.resize(size_t(col), ' ');
        r += s;
    }
};

class TrialBalance : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        qputenv("PEMK_CONFIG_DIR", config.path().toUtf8());
        savedTemp = qgetenv("TEMP");
        hadTemp = qEnvironmentVariableIsSet("TEMP");
        qputenv("TEMP", spool.path().toLocal8Bit());
        auto& app = core::App::get();
        app.VRASOEMP = "EMPRESA TESTE";
        app.TSIS = "PEMK";
        app.VNUMREMP = "01";
        printers.add("Matricial", 180).add("Laser", 600);
        kit::clearRecordedPreviews();

        make(core::SEMPRE09());
        make(core::HISTOR());
        auto con = open(make(core::CONTROLE()));
        con->append();
        con->setNumber("C_NDI", 12);
        con->setStr("C_GRAUS", "02040709");
        con->commit();
        con->close();
        auto enc = open(make(core::DADOSENC()));
        enc->append();
        enc->setStr("CODIDES", "3");
        enc->setStr("CODIREC", "4");
        enc->commit();
        enc->close();
        make(core::PLANO());
        make(core::LOTE("03", "24"));
        make(core::DIAR("03", "24"));
    }
    void TearDown() override
    {
        if (hadTemp)
            qputenv("TEMP", savedTemp);
        else
            qunsetenv("TEMP");
        qunsetenv("PEMK_CONFIG_DIR");
        CompanyRoot::TearDown();
    }

    std::string make(const core::TableDef& def)
    {
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        auto t = open(path);
        for (const auto& tag : def.tags)
            t->createTag(tag.name, tag.expr);
        return path;
    }
    static std::unique_ptr<xbase::Table> open(const std::string& path)
    {
        return xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
    }

    void chart(const std::vector<Account>& accounts, const core::TableDef& def = core::PLANO(),
               const char* mm = "03")
    {
        auto t = open(core::tablePath(def));
        const std::string p = std::string("P") + mm;
        for (const Account& a : accounts) {
            t->append();
            t->setStr("P_CODCTA", a.codcta);
            t->setStr("P_GRAU", a.grau);
            t->setStr("P_CODIGO", a.code);
            t->setStr("P_NOME", a.name);
            t->setScaled(p + "SI", a.si);
            t->setScaled(p + "DE", a.de);
            t->setScaled(p + "CR", a.cr);
            t->setScaled(p + "SF", a.sf);
            t->commit();
        }
    }

    // The small chart: two groups with movement, an analytic account with only a
    // closing balance, and a group without any figure.
    void smallChart()
    {
        chart({
            {"1", "0", "", "ATIVO", 0, 0, 0, 0},
            {"11", "1", "", "CIRCULANTE", 0, 0, 0, 0},
            {"11010001", "4", "000019", "CAIXA", 100000, 50000, 20000, 130000},
            {"11010002", "4", "000027", "BANCO", 0, 0, 0, 5000},
            {"2", "0", "", "PASSIVO", 0, 0, 0, 0},
            {"21010001", "4", "000035", "FORNECEDORES", -100000, 20000, 50000, -130000},
            {"3", "0", "", "DESPESAS", 0, 0, 0, 0},
            {"4", "0", "", "RECEITAS", 0, 0, 0, 0},
            {"41010001", "4", "000043", "VENDAS", 0, 0, 30000, -30000},
        });
    }

    QByteArray spooled() const
    {
        const QStringList files = QDir(spool.path()).entryList({"TELA-*.PRN"}, QDir::Files);
        return files.size() == 1 ? test::readAll(spool.file(files[0])) : QByteArray("no single file");
    }

    // Runs a report; `options` fills its dialog; the text road's bytes land in `bytes`.
    void run(bool (*report)(), kit::ScriptBackend& sb)
    {
        kit::ScopedPrinterSystem ps(printers);
        kit::ScopedBackend scope(sb);
        report();
    }
    kit::ScriptBackend& monthDialog(kit::ScriptBackend& sb)
    {
        return sb.type("Mês", "03").type("Ano", "24").press("&Ok");
    }

    test::TempDir config, spool;
    QByteArray savedTemp;
    bool hadTemp = false;
    kit::FakePrinterSystem printers;
};

TEST_F(TrialBalance, MonthlyTextRoadRollsUpParentsAndAddsTheAnalysis)
{
    smallChart();
    printers.answer("Matricial");
    QByteArray bytes;
    kit::ScriptBackend sb;
    monthDialog(sb)
        .check("Análise de Balanço", true)
        .press("&Ok")
        .call([&](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Balancete de Verificacao");
            bytes = spooled();
        })
        .esc();
    run(&reports::RBALCT1, sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);

    const std::string dashes(130, '-');
    TextPage p;
    p.at(2, 1, "PEMK");
    p.at(2, 105, "Pagina:   1");
    p.at(3, 1, "Balancete de Verificacao\x0F");
    p.at(5, 1, "MES - 03/24");
    p.at(6, 1, dashes);
    p.at(7, 1, "CONTA                                                        SALDO ANTERIOR     DEBITO DO MES    "
               "CREDITO DO MES        SALDO ATUAL");
    p.at(8, 1, dashes);
    auto row = [&](int r, const std::string& code, const std::string& name, const char* si, const char* de,
                   const char* cr, const char* sf) {
        p.at(r, 1, code);
        p.at(r, 16, name);
        p.at(r, 62, si);
        if (*de)
            p.at(r, 78, de);
        if (*cr)
            p.at(r, 97, cr);
        p.at(r, 117, sf);
    };
    // 9 blank, 10 ATIVO, 11 blank, 12 blank, 13 CIRCULANTE, 14 blank, 15 CAIXA
    // the parents' closing balance takes in BANCO, which itself is passed over
    row(10, "1", "ATIVO", "      1.000,00 ", "         500,00 ", "         200,00 ", "      1.350,00 ");
    row(13, "1.1", "CIRCULANTE", "      1.000,00 ", "         500,00 ", "         200,00 ", "      1.350,00 ");
    row(15, "1.1.01.0.001", "00001-9 CAIXA", "      1.000,00 ", "         500,00 ", "         200,00 ",
        "      1.300,00 ");
    // 16 blank, 17 PASSIVO, 18 blank, 19 FORNECEDORES; 20 blank before the empty DESPESAS
    row(17, "2", "PASSIVO", "     -1.000,00-", "         200,00 ", "         500,00 ", "     -1.300,00-");
    row(19, "2.1.01.0.001", "00003-5 FORNECEDORES", "     -1.000,00-", "         200,00 ", "         500,00 ",
        "     -1.300,00-");
    // no line after DESPESAS; RECEITAS gets none before it
    row(21, "4", "RECEITAS", "          0,00 ", "", "         300,00 ", "       -300,00-");
    p.at(22, 0, "");
    row(23, "4.1.01.0.001", "00004-3 VENDAS", "          0,00 ", "", "         300,00 ", "       -300,00-");
    p.at(25, 1, "*** Total Geral " + std::string(114, '='));
    row(26, "", "", "          0,00 ", "         700,00 ", "       1.000,00 ", "       -300,00-");
    p.at(27, 2, "*** Analise do Balancete ");
    p.at(28, 2, "*** Ativo....:      1.350,00 ");
    p.at(28, 31, "*** Passivo..:      1.300,00 ");
    p.at(29, 2, "*** Despesa..:          0,00 ");
    p.at(29, 31, "*** Receita..:        300,00 ");
    p.at(30, 2, "                    1.350,00 ");
    p.at(30, 31, "                    1.600,00 ");
    p.at(31, 2, "*** Lucro....:        300,00 ");
    std::string want = "\x12\x12\r\n EMPRESA TESTE\x0F";
    for (size_t r = 2; r < p.rows.size(); ++r)
        want += "\r\n" + p.rows[r];
    want += "\x0C";
    EXPECT_EQ(bytes.toStdString(), want);
}

} // namespace
