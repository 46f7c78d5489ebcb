/*
 * Builds the tables of one company for the ECD export tests. SetUp writes the shared registers.
 * writeYear then writes a year's control record, its chart with month figures, and twelve batch
 * files. writeClosingSettings writes the closing record. The chart's 48 figures per account are
 * summed from the same lines that go into the batch files, so chart and entries agree. Each writer
 * closes all tables when it is done, so a test can rewrite a year or the settings between exports.
 */
#pragma once
// A company's closed year as the ECD export reads it: the shared registers, the year's
// chart and control archives, the closing settings and the twelve entry files, with the
// chart's month figures made from the entries as the posting makes them.
#include "base/codepage.h"
#include "base/date.h"
#include "base/money.h"
#include "core/tables.h"
#include "support/companyroot.h"
#include "support/companytables.h"
#include "support/tablefixture.h"
#include "xbase/table.h"

#include <QString>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace pemk::test {

// Chart row. codcta is the account's hierarchical number; codigo is the short code that entry
// lines use in contad and contac. codecf and codref are empty unless given.
struct EcdAccount {
    std::string codcta, codigo, grau, grupo, nome, codecf = {}, codref = {};
};

// One entry line. An empty contad or contac makes the line one-sided. closing lines get the
// closing marker appended to their complement in writeYear.
struct EcdLine {
    int month;
    int day;
    std::string contad, contac;
    long long vd, vc;  // cents
    std::string histor, comple;
    bool closing = false;
};

class EcdRoot : public CompanyRoot {
public:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        makeRootAndCompanyTables();
        // Registers are written once per test. The refusal test calls writeRegisters again to undo
        // a field that an earlier case spoiled.
        writeRegisters();
    }

    // The company, its accountant and the standard texts.
    void writeRegisters()
    {
        {
            // The company record is overwritten in place at the first record. Its CONTCPF equals
            // the accountant's CONTCPF below, and the refusal test breaks exactly that link.
            auto emp = core::USE(core::SEMPRE09(), true);
            emp->goTop();
            set(*emp, "RASOEMP", "EMPRESA TESTE LTDA");
            set(*emp, "CGC1EMP", "12345678000195");
            set(*emp, "SIU1EMP", "SP");
            set(*emp, "INE1EMP", "111222333");
            set(*emp, "CODIBGE", "3550308");
            set(*emp, "INSCMUN", "4455");
            set(*emp, "MUN1EMP", "SAO PAULO");
            set(*emp, "NRJUCEP", "35200012345");
            set(*emp, "CODIATI", "1");
            set(*emp, "CONTCPF", "11122233344");
            set(*emp, "NOMESOC", "JOAO DA SILVA");
            set(*emp, "CPFSOCI", "22233344455");
            set(*emp, "CODISOC", "205");
            set(*emp, "QUALISC", "SOCIO ADMINISTRADOR");
            set(*emp, "EMAILSI", "joao@empresa.com");
            emp->commit();
        }
        {
            auto c = core::USE(core::CONTADOR(), true);
            c->append();
            set(*c, "CONTNOM", "MARIA CONTADORA");
            set(*c, "CONTCPF", "11122233344");
            set(*c, "CONTCRC", "SP123456");
            set(*c, "COEMAIL", "maria@contab.com");
            set(*c, "CONTFON", "1133334444");
            set(*c, "NRCRCUF", "SP");
            set(*c, "NSEQCRC", "SP123456O1");
            c->setDate("DTCRCVA", "20171231");
            c->commit();
        }
        {
            auto h = core::USE(core::HISTOR(), true);
            // 001 is for ordinary lines. 015 and 016 are the histories the closing settings name.
            for (auto [code, text] : {std::pair{"016", "TRANSFERENCIA DE SALDO"}, std::pair{"001", "VENDA A VISTA"},
                                      std::pair{"015", "ENCERRAMENTO"}}) {
                h->append();
                set(*h, "H_CODIGO", code);
                set(*h, "H_DESCRI", text);
            }
            h->commit();
        }
        // Closes all open tables before tests or the export open them again.
        core::CLOSEALL();
    }

    static void set(xbase::Table& t, const char* field, const std::string& value) { t.setStr(field, value); }

    // The year yy: archives of chart and control record, closing settings and entry files.
    void writeYear(const std::string& yy, const std::vector<EcdAccount>& chart, const std::vector<EcdLine>& lines,
                   const std::string& graus = "02040709", int ndi = 12)
    {
        core::App::get().TANO = QString::fromStdString(yy);
        {
            const auto def = core::CONTROyy(yy);
            // The control archive is created anew on each call, with one record holding ndi and
            // graus.
            xbase::Table::create(core::tablePath(def), def.fields);
            auto t = core::USE(def, true);
            t->append();
            t->setNumber("C_NDI", ndi);
            set(*t, "C_GRAUS", graus);
            t->commit();
        }
        // Month figures of the accounts, as the posting leaves them.
        std::map<std::string, std::array<long long, 48>> figs;
        // Every chart account starts at zero, even one that no line touches. Codes that appear on
        // lines but not in the chart get figures that are never written.
        for (const auto& a : chart)
            figs[a.codigo] = {};
        for (const auto& l : lines) {
            const size_t m = size_t(l.month - 1) * 4;
            if (!l.contad.empty())
                figs[l.contad][m + 1] += l.vd;
            if (!l.contac.empty())
                figs[l.contac][m + 2] += l.vc;
        }
        // Each month opens with the previous month's closing and closes at opening + debits -
        // credits, so credit balances come out negative. From January on, 000019 closes at +100000
        // and 000027 at -100000.
        for (auto& [code, f] : figs) {
            for (int mm = 0; mm < 12; ++mm) {
                const size_t m = size_t(mm) * 4;
                if (mm > 0)
                    f[m] = f[m - 1];
                f[m + 3] = f[m] + f[m + 1] - f[m + 2];
            }
        }
        {
            const auto def = core::PLANOyy(yy);
            makeTable(def);
            auto t = core::USE(def, true);
            for (const auto& a : chart) {
                t->append();
                set(*t, "P_CODCTA", a.codcta);
                set(*t, "P_CODIGO", a.codigo);
                set(*t, "P_GRAU", a.grau);
                set(*t, "P_GRUPO", a.grupo);
                set(*t, "P_NOME", a.nome);
                set(*t, "P_CODECF", a.codecf);
                set(*t, "P_CODREF", a.codref);
                const auto& f = figs[a.codigo];
                // The 48 figures are written by position counting from P01SI, which relies on them
                // being consecutive fields in that order.
                const int p01 = t->fieldPos("P01SI");
                for (int k = 0; k < 48; ++k)
                    t->setScaled(p01 + k, f[size_t(k)]);
            }
            t->commit();
        }
        // All twelve batch files are made, empty months included; the export refuses a year that
        // lacks one.
        for (int mm = 1; mm <= 12; ++mm) {
            const std::string m = mm < 10 ? "0" + std::to_string(mm) : std::to_string(mm);
            const auto def = core::LOTE(m, yy);
            makeTable(def);
            auto t = core::USE(def, true);
            // Entry numbers restart at 000001 in each month and follow the order of the lines.
            int number = 0;
            for (const auto& l : lines) {
                if (l.month != mm)
                    continue;
                t->append();
                char buf[16];
                std::snprintf(buf, sizeof buf, "%06d", ++number);
                set(*t, "LANCAM", buf);
                // The two-digit year is taken as 20yy.
                t->setDate("DATALA", base::Date(2000 + std::stoi(yy), mm, l.day).dtos());
                set(*t, "CONTAD", l.contad);
                set(*t, "CONTAC", l.contac);
                t->setScaled("VALORD", l.vd);
                t->setScaled("VALORC", l.vc);
                set(*t, "HISTOR", l.histor);
                std::string comple = l.comple;
                // The complement is cut or padded to 97 characters before "#E#" is appended, so
                // the marker always starts at character 98.
                if (l.closing) {
                    comple.resize(97, ' ');
                    comple += "#E#";
                }
                set(*t, "COMPLE", comple);
            }
            t->commit();
        }
        core::CLOSEALL();
    }

    // The closing settings: profit and loss accounts, the expense and revenue digits.
    void writeClosingSettings(const std::string& luc, const std::string& pre, const std::string& des = "4",
                              const std::string& rec = "3")
    {
        // Reuses the first record when there is one, so repeated calls change the settings instead
        // of adding records.
        auto t = core::USE(core::DADOSENC(), true);
        t->goTop();
        if (t->eof())
            t->append();
        set(*t, "CODIDES", des);
        set(*t, "CODIREC", rec);
        set(*t, "CODIRES", "000051");
        set(*t, "CODILUC", luc);
        set(*t, "CODIPRE", pre);
        set(*t, "CODIHPA", "015");
        set(*t, "CODIHRE", "016");
        t->commit();
        core::CLOSEALL();
    }

    // A tiny company: two analytic accounts and one entry.
    static std::vector<EcdAccount> tinyChart()
    {
        // Ten accounts in two branches of five levels. Only the analytic CAIXA carries the two
        // reference codes.
        return {
            {"1", "000108", "0", "01", "ATIVO"},
            {"11", "000116", "1", "01", "ATIVO CIRCULANTE"},
            {"1101", "000124", "2", "01", "DISPONIVEL"},
            {"11010", "000132", "3", "01", "CAIXA E BANCOS"},
            {"11010001", "000019", "4", "01", "CAIXA", "1.01.01.01.01", "1.01.01.01.00"},
            {"2", "000140", "0", "02", "PASSIVO"},
            {"21", "000159", "1", "02", "PATRIMONIO LIQUIDO"},
            {"2101", "000167", "2", "02", "CAPITAL"},
            {"21010", "000175", "3", "02", "CAPITAL SOCIAL"},
            {"21010001", "000027", "4", "02", "CAPITAL SUBSCRITO"},
        };
    }
    static std::vector<EcdLine> tinyLines()
    {
        // One January entry of 1000,00, debiting cash and crediting subscribed capital.
        return {{1, 15, "000019", "000027", 100000, 100000, "001", "INTEGRALIZACAO DE CAPITAL"}};
    }

    // A year with sales, an expense, a dividend and a December closing.
    static std::vector<EcdAccount> closingChart()
    {
        // Adds the revenue branch 3 and expense branch 4, both of group 04, and the equity results
        // under 23.
        auto c = tinyChart();
        const std::vector<EcdAccount> more = {
            {"2301", "000183", "2", "02", "RESULTADOS"},
            {"23010", "000191", "3", "02", "LUCROS OU PREJUIZOS"},
            {"23010001", "000051", "4", "02", "RESULTADO DO EXERCICIO"},
            {"23010002", "000060", "4", "02", "LUCROS ACUMULADOS"},
            {"23010003", "000078", "4", "02", "PREJUIZOS ACUMULADOS"},
            {"23", "000205", "1", "02", "RESERVAS E RESULTADOS"},
            {"3", "000213", "0", "04", "RECEITAS"},
            {"31", "000221", "1", "04", "RECEITAS OPERACIONAIS"},
            {"3101", "000230", "2", "04", "VENDAS"},
            {"31010", "000248", "3", "04", "VENDAS DE MERCADORIAS"},
            {"31010001", "000035", "4", "04", "VENDAS A VISTA"},
            {"4", "000256", "0", "04", "DESPESAS"},
            {"41", "000264", "1", "04", "DESPESAS OPERACIONAIS"},
            {"4101", "000272", "2", "04", "ADMINISTRATIVAS"},
            {"41010", "000280", "3", "04", "OCUPACAO"},
            {"41010001", "000043", "4", "04", "ALUGUEL"},
        };
        c.insert(c.end(), more.begin(), more.end());
        return c;
    }
    static std::vector<EcdLine> closingLines()
    {
        // Worked closing. Sales credit 5000,00 + 150,00 = 5150,00 to 000035, and the rent puts
        // 1200,00 on 000043. December moves both into 000051, whose 5150,00 - 1200,00 = 3950,00
        // goes on to 000060. There it meets May's 500,00 dividend debit. The NF 11 and NF 12
        // debits and the day's sales credit are one-sided lines that balance within 10 March.
        auto l = tinyLines();
        const std::vector<EcdLine> more = {
            {3, 5, "000019", "000035", 500000, 500000, "001", "VENDA NF 10"},
            {3, 10, "000019", "", 10000, 0, "001", "VENDA NF 11"},
            {3, 10, "000019", "", 5000, 0, "001", "VENDA NF 12"},
            {3, 10, "", "000035", 0, 15000, "001", "VENDAS DO DIA"},
            {5, 20, "000060", "000019", 50000, 50000, "   ", "DIVIDENDOS"},
            {6, 30, "000043", "000019", 120000, 120000, "001", "ALUGUEL JUNHO"},
            {12, 31, "000035", "", 515000, 0, "015", "", true},
            {12, 31, "", "000051", 0, 515000, "016", "VENDAS A VISTA", true},
            {12, 31, "", "000043", 0, 120000, "015", "", true},
            {12, 31, "000051", "", 120000, 0, "016", "ALUGUEL", true},
            {12, 31, "000051", "", 395000, 0, "015", "TRANSF.P/CONTA DE LUCROS ", true},
            {12, 31, "", "000060", 0, 395000, "016", "RESULTADO DO EXERCICIO", true},
        };
        l.insert(l.end(), more.begin(), more.end());
        return l;
    }
};

} // namespace pemk::test
