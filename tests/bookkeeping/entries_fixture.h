/*
 * Builds the company data root that every entry-screen test starts from, and gives the tests
 * helpers to work with it. SetUp creates the company tables under a throwaway script backend,
 * writes the chart mask and seven accounts, adds two standard texts, then builds the indexes and
 * turns exclusive use off. Each group of writes ends with CLOSEALL, so the next step reopens the
 * tables fresh. makeLote writes a month's entry file with its lines before its tags, and
 * openScreenTables fills the shared EntryTables member the way the screen does. messages and msg
 * turn a backend's records and expected messages into lines that compare through the same toLine.
 */
#pragma once
// The company data root of the entry screens' tests: a chart with a four-level
// mask, two standard texts, and entry files made on demand.
#include "bookkeeping/entries_dialog.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>
#include <ostream>
#include <vector>

// Failed checks show texts as written.
QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

namespace pemk::test {

using core::App;
using bookkeeping::EntryTables;

// Message-box titles as the screens show them; tests compare recorded messages against them.
const QString kInfo = QStringLiteral("Informação");
const QString kAttention = QStringLiteral("Atenção");

// One entry line as makeLote writes it: a six-digit number, the date as yyyymmdd text, debit and
// credit reduced codes (empty for a one-sided line), both amounts, a standard-text code and a
// complement. The pointers are read only during makeLote, so the texts must live until it returns.
struct Line {
    const char* lancam;
    const char* date;
    const char* contad;
    const char* contac;
    // Debit and credit amounts in hundredths, as setScaled takes them: 5000 shows in the browse as
    // 50,00 and 120000 as 1.200,00.
    int64_t d, c;
    const char* histor;
    const char* comple;
};

// Five lines of March 2024: two one-sided lines on the 4th, debit and credit apart on
// the 12th, lines with and without a standard text.
inline const std::vector<Line> kMarch = {
    {"000001", "20240304", "000043", "", 10000, 0, "001", "PAGAMENTO"},
    {"000002", "20240304", "", "000051", 0, 5000, "002", "RECEBIMENTO DE CLIENTE"},
    {"000003", "20240305", "000124", "005100", 10000, 10000, "", ""},
    {"000004", "20240312", "000051", "000124", 10000, 9000, "001", "X"},
    {"000005", "20240315", "000043", "000051", 15000, 15000, "", "SALDO"},
};

// After SetUp the company root is built, indexed and closed; each test opens its tables itself,
// through a screen or through openScreenTables.
class Entries : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        // The base creates the temporary root `dir`, and every path below hangs off it.
        CompanyRoot::SetUp();
        {
            // Table creation runs with a script backend that has no steps, so any message it
            // raises goes to this backend and not to the test's own.
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFE();
            core::CRIADBFF();
            // Closed so that the writes below reopen each table for themselves.
            core::CLOSEALL();
        }
        // The chart, with a mask of four levels: 1, 1, 2 and 4 digits.
        core::TablePtr con = core::USE(core::CONTROLE(), true);
        // The mask fields are written into CONTROLE's first record.
        con->goTop();
        // These two values must match the engine::Mask that openScreenTables builds, because the
        // validators format and check codes with that mask.
        con->setScaled("C_NDI", 11);
        con->setStr("C_GRAUS", "020407");
        con->commit();
        core::TablePtr pla = core::USE(core::PLANO(), true);
        // Each row holds the full code, the six-digit reduced code the entry fields take, and the
        // name. The codes shorter than eight digits stand above the leaves; the tests use 000035
        // as the synthetic account a check refuses.
        const char* accounts[][3] = {
            {"1", "000019", "ATIVO"},
            {"11", "000027", "ATIVO CIRCULANTE"},
            {"1101", "000035", "DISPONIVEL"},
            {"11010001", "000043", "CAIXA GERAL"},
            {"11010002", "000051", "BANCO DO BRASIL"},
            {"11010003", "000124", "CAIXA PEQUENO"},
            {"21010001", "005100", "FORNECEDORES"},
        };
        for (const auto& a : accounts) {
            // ASSERT_TRUE returns from SetUp on failure, leaving the root half built and failing
            // the test.
            ASSERT_TRUE(pla->append());
            pla->setStr("P_CODCTA", a[0]);
            pla->setStr("P_CODIGO", a[1]);
            pla->setStr("P_NOME", a[2]);
            pla->commit();
        }
        core::TablePtr his = core::USE(core::HISTOR(), true);
        // Each text packs a three-digit code before its description: std::string(h, 3) takes the
        // code and h + 3 the rest, so 001PAGAMENTO gives code 001 and text PAGAMENTO.
        for (const char* h : {"001PAGAMENTO", "002RECEBIMENTO"}) {
            ASSERT_TRUE(his->append());
            his->setStr("H_CODIGO", std::string(h, 3));
            his->setStr("H_DESCRI", h + 3);
            his->commit();
        }
        // Closed before the index builders run over the files just written.
        core::CLOSEALL();
        {
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            // Builds the indexes for the files written above, again under a throwaway backend.
            core::CRIACDX();
            core::CRIACDXEMP();
            core::CLOSEALL();
        }
        // Tables opened after this run without exclusive use, so the locker helper process can
        // hold the same files.
        App::get().EXCLUSIVE = false;
    }

    // Path of a file in the company folder EMP01 under the temporary root.
    QString company(const QString& name) const { return dir.path() + "/EMP01/" + name; }
    // Creates an empty file, truncating any existing one. Tests use it to make a year's chart or a
    // month's journal exist by name alone.
    void touch(const QString& name)
    {
        QFile f(company(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // An entry file with its tags and lines.
    void makeLote(const char* mm, const char* yy, const std::vector<Line>& lines = {})
    {
        // The month's definition gives both the file name (LOTE0324.DBF for March 2024, as the
        // tests remove it) and the tags built below.
        const core::TableDef def = core::LOTE(mm, yy);
        const std::string path = core::tablePath(def);
        xbase::Table::create(path, def.fields);
        // Opened exclusively because the tags are created on this handle after the lines are in.
        auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
        for (const Line& l : lines) {
            ASSERT_TRUE(t->append());
            t->setStr("LANCAM", l.lancam);
            // setDate takes the yyyymmdd text of Line::date as is.
            t->setDate("DATALA", l.date);
            t->setStr("CONTAD", l.contad);
            t->setStr("CONTAC", l.contac);
            t->setScaled("VALORD", l.d);
            t->setScaled("VALORC", l.c);
            t->setStr("HISTOR", l.histor);
            t->setStr("COMPLE", l.comple);
            t->commit();
        }
        // Tags come after the lines, so every line written is indexed when the tag is built.
        for (const auto& tag : def.tags)
            t->createTag(tag.name, tag.expr);
    }
    // One comparable line for each record the backend kept, in the order they were shown.
    std::vector<QString> messages(const kit::ScriptBackend& sb) const
    {
        std::vector<QString> out;
        for (const auto& r : sb.messages())
            out.push_back(r.toLine());
        return out;
    }
    // The line a record of this kind, title and text produces, so expectations go through the same
    // toLine as the recorded messages.
    static QString msg(const char* kind, const QString& title, const QString& text)
    {
        return kit::Record{kind, title, text}.toLine();
    }

    // The tables of the screen opened as CADLOT1 opens them, for the browse and dialog tests.
    void openScreenTables(const char* mm = "03", const char* yy = "24")
    {
        // The result of fromText is dereferenced without a check, so only valid mm and yy may be
        // passed.
        t.period = *engine::Period::fromText(mm, yy);
        // All handles are opened shared. plapesq and hispesq are separate handles on PLANO and
        // HISTOR, so name lookups move their own record and not that of pla or his.
        t.con = core::USE(core::CONTROLE(), false);
        t.pla = core::USE(core::PLANO(), false);
        t.his = core::USE(core::HISTOR(), false);
        t.lote = core::USE(core::LOTE(mm, yy), false);
        t.plapesq = core::USE(core::PLANO(), false);
        t.hispesq = core::USE(core::HISTOR(), false);
        // Fails here when makeLote was not called for mm/yy and the month has no entry file.
        ASSERT_TRUE(t.lote && t.pla && t.his);
        // The same two values SetUp wrote into CONTROLE, given directly instead of read back.
        t.mask = engine::Mask{11, "020407"};
        // lote1 is the order the browse and listing checks expect; the cursor starts on its first
        // line.
        t.lote->setOrder("lote1");
        t.lote->goTop();
    }

    // March 2024 until openScreenTables sets the period it was given.
    EntryTables t{engine::Period(3, 24)};
};

} // namespace pemk::test
