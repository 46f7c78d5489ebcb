// Accent conversion of the chart's names and the standard texts.
#include "core/accents.h"
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/plainletters.h"
#include "engine/recovery.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <QDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace pemk;

namespace {

// Each case runs the whole pair table over a copy of its input. Together they show that a value
// with at least one replacement comes back upper-cased while one with none keeps its case. They
// also show that the pairs run in table order, so a later pair can replace what an earlier one
// left.
TEST(Troca, PairsOnValues)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"CONCILIA\x80\xC7O", "CONCILIACAO"},
        // four D6: three become I by their own pair, the fourth O near the end
        {"\xD6-\xD6-\xD6-\xD6", "I-I-I-O"},
        {"Caixa geral", "Caixa geral"},                 // nothing to replace: case kept
        {"a\x87\xC6o", "ACAO"},                          // lower-case letters, upper-cased result
        {"AAAB", "\x80" "AAB"},                         // AAA -> byte 80, after pair 21 has run
        {"x`y", "X Y"},
    };
    for (const auto& c : cases) {
        std::string v = c.in;
        core::applyAccentPairs(v);
        // The input goes into the failure message, so a mismatch names its case.
        EXPECT_EQ(v, c.out) << c.in;
    }
}

// TROCA replaces at most three occurrences of one pair's search text, leaving the fourth, and
// returns whether it changed anything. An empty search text returns false and leaves the value as
// it was.
TEST(Troca, AtMostThreeOccurrencesPerPair)
{
    std::string v = "\x80\x80\x80\x80";
    EXPECT_TRUE(core::TROCA(v, "\x80", "C"));
    EXPECT_EQ(v, "CCC\x80");
    std::string w = "abc";
    EXPECT_FALSE(core::TROCA(w, "", ""));
    EXPECT_EQ(w, "abc");
    // The size pins the table, so a pair added or dropped fails here.
    EXPECT_EQ(core::accentPairs().size(), 67u);
}

// Worked: "xAAAy" has five bytes and comes back as X, one replacement byte, A, A, Y, still five
// bytes. So only the match's first byte is replaced, the rest of the match stays, and the changed
// value is upper-cased.
TEST(Troca, AaaReplacesOnlyTheFirstByte)
{
    std::string v = "xAAAy";
    EXPECT_TRUE(core::TROCA(v, "AAA", "\x80"));
    EXPECT_EQ(v, "X\x80" "AAY");
}

// Each test gets a company root with its tables and indexes created and then closed, so every test
// opens the files itself from disk.
class AccentRoot : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        // Set before the creators run; the tests below look for the company's files under EMP01.
        core::App::get().VNUMREMP = QStringLiteral("01");
        {
            // The creators run under a scripted backend with no steps, scoped to this block, so
            // later tests install their own backend.
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFE();
            core::CRIACDX();
            core::CRIADBFF();
        }
        // Leaves the files closed, so the tests' own opens and the fresh shared reads in values()
        // start from the files on disk.
        core::CLOSEALL();
    }
    // Appends each value as its own record. It commits and unlocks after each one, so the next
    // append and the later readers are not held by that record's lock.
    static void put(const core::TableDef& def, const char* field, const std::vector<std::string>& values)
    {
        core::TablePtr t = core::USE(def, false);
        ASSERT_TRUE(t);
        for (const auto& v : values) {
            ASSERT_TRUE(core::appendRecord(*t));
            t->setStr(field, v);
            t->commit();
            t->unlock();
        }
    }
    // Reads the field back in physical order (order 0) through a fresh shared open. The result
    // reflects what reached the file, not the core's open tables.
    static std::vector<std::string> values(const core::TableDef& def, const char* field)
    {
        std::vector<std::string> out;
        auto r = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared);
        r.table->setOrder(0);
        for (r.table->goTop(); !r.table->eof(); r.table->skip())
            out.push_back(r.table->str(field));
        return out;
    }
};

// plainLetters returns whether it changed the value. Changed values come back upper-cased,
// untouched ones keep their case, and the empty string is left as it is with false.
TEST(PlainLetters, AccentedLettersOfStoredTextBecomePlain)
{
    struct Case {
        std::string in, out;
    } cases[] = {
        {"MANUTEN\xC7\xC3O EL\xC9TRICA", "MANUTENCAO ELETRICA"},
        {"Pagto sal\xE1rio", "PAGTO SALARIO"},                       // any change: upper case
        {"\xC0\xC1\xC2\xC3\xC4\xC5\xC8\xCA\xCB\xCC\xCD\xCE\xCF", "AAAAAAEEEIIII"},
        {"\xD1\xD2\xD3\xD4\xD5\xD6\xD9\xDA\xDB\xDC\xDD", "NOOOOOUUUUY"},
        {"\xE0\xE7\xE9\xED\xF1\xF3\xF4\xF5\xFA\xFC\xFF", "ACEINOOOUUY"},
        // not accented letters: kept, and so is the case of a value without any
        {"Caixa AAA `x` n\xBA 1 \xAA \xB0 \xA0 \x80 \xC6 \xD8 \xDF", "Caixa AAA `x` n\xBA 1 \xAA \xB0 \xA0 \x80 \xC6 \xD8 \xDF"},
        {"n\xBA \xE9", "N\xBA E"},
        {"", ""},
    };
    for (const auto& c : cases) {
        std::string v = c.in;
        // The expected return is simply whether the output differs from the input, so a conversion
        // that changes nothing must report false.
        EXPECT_EQ(engine::plainLetters(v), c.in != c.out) << c.in;
        EXPECT_EQ(v, c.out) << c.in;
    }
}

// The expected values match plainLetters, not the pair table. The pair table would have turned
// "AAA" and the backtick into other bytes, yet both are kept here.
TEST_F(AccentRoot, ConvertsChartAndStandardTexts)
{
    put(core::PLANO(), "P_NOME", {"MANUTEN\xC7\xC3O EL\xC9TRICA", "Caixa AAA"});
    put(core::HISTOR(), "H_DESCRI", {"Pagto Sal\xE1rio", "Dep`sito n\xBA"});
    std::vector<std::string> moments;
    // The hook captures the local vector by reference, so it is cleared right after the run. Left
    // in place, it would call into a destroyed vector in a later test.
    engine::Recovery::checkpoint() = [&](const char* m) { moments.push_back(m); };
    kit::ScriptBackend sb;
    // One answer for the single "Concluído Processamento" message.
    sb.answerOk();
    {
        kit::ScopedBackend scope(sb);
        core::TROCCHAR1();
    }
    engine::Recovery::checkpoint() = nullptr;
    EXPECT_EQ(values(core::PLANO(), "P_NOME"), (std::vector<std::string>{"MANUTENCAO ELETRICA", "Caixa AAA"}));
    EXPECT_EQ(values(core::HISTOR(), "H_DESCRI"), (std::vector<std::string>{"PAGTO SALARIO", "Dep`sito n\xBA"}));
    // the chart's change went under a recovery record, which is gone afterwards
    EXPECT_NE(std::find(moments.begin(), moments.end(), std::string("recorded")), moments.end());
    // No hidden recovery file may be left in the company folder once the run has finished.
    EXPECT_TRUE(QDir(dir.path() + "/EMP01").entryList({".pemk-recovery*"}, QDir::Hidden | QDir::Files).isEmpty());
    // the index by text follows the new values
    {
        auto r = xbase::Table::open(core::tablePath(core::HISTOR()), xbase::OpenMode::Shared);
        // Order 2 is the index by text. The new value is found and the old one is not, so the
        // index keys were rewritten along with the records.
        r.table->setOrder(2);
        EXPECT_TRUE(r.table->seek("PAGTO SALARIO"));
        EXPECT_FALSE(r.table->seek("Pagto Sal\xE1rio"));
    }
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Concluído Processamento");
    EXPECT_EQ(sb.messages()[0].title, "Informação");
}

// Another process holds the standard texts open. The tool names that file and leaves it unchanged,
// yet still converts the chart and says it is done, hence two answers.
TEST_F(AccentRoot, TextsHeldElsewhereLeaveThemAndConvertTheChart)
{
    put(core::PLANO(), "P_NOME", {"a\xE7\xE3o"});
    put(core::HISTOR(), "H_DESCRI", {"Sal\xE1rio"});
    // The helper prints "ready" only once it holds the table, and waiting for that line puts the
    // lock in place before the tool runs.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::HISTOR())), "shared"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    sb.answerOk().answerOk();
    {
        kit::ScopedBackend scope(sb);
        core::TROCCHAR1();
    }
    EXPECT_EQ(values(core::PLANO(), "P_NOME"), (std::vector<std::string>{"ACAO"}));
    EXPECT_EQ(values(core::HISTOR(), "H_DESCRI"), (std::vector<std::string>{"Sal\xE1rio"}));
    ASSERT_EQ(sb.messages().size(), 2u);
    EXPECT_EQ(sb.messages()[0].text,
              "Arquivo não está disponivel , necessário ficar todos em modo exclusivo:" +
                  QString::fromStdString(core::tablePath(core::HISTOR())).section('/', -1));
    EXPECT_EQ(sb.messages()[1].text, "Concluído Processamento");
    // Released only after the checks, so the table stays held for the whole run.
    other.release();
}

// The recovery record cannot be written (a full disk): both tables stay as they were, the
// refusal gives the system's reason, and nothing is said to be done.
TEST_F(AccentRoot, RecoveryRecordThatCannotBeWrittenLeavesBothTables)
{
    put(core::PLANO(), "P_NOME", {"a\xE7\xE3o"});
    put(core::HISTOR(), "H_DESCRI", {"Sal\xE1rio"});
    kit::ScriptBackend sb;
    sb.answerOk().answerOk();
    // Arms a write fault with ENOSPC for the run. It is disarmed before the tables are read back,
    // so the checks' own file calls are unaffected.
    xbase::os::failCall(xbase::os::FaultWrite, 1, ENOSPC);
    {
        kit::ScopedBackend scope(sb);
        core::TROCCHAR1();
    }
    xbase::os::stopFailing();
    EXPECT_EQ(values(core::PLANO(), "P_NOME"), (std::vector<std::string>{"a\xE7\xE3o"}));
    EXPECT_EQ(values(core::HISTOR(), "H_DESCRI"), (std::vector<std::string>{"Sal\xE1rio"}));
    ASSERT_EQ(sb.messages().size(), 1u);
    // The system's reason comes from strerror in the local 8-bit encoding. Only this message
    // appears: the done message is not shown even though a second answer was scripted.
    EXPECT_EQ(sb.messages()[0].text, "Não foi possível gravar o arquivo de recuperação ("
                                         + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "); nada foi alterado.");
    EXPECT_TRUE(QDir(dir.path() + "/EMP01").entryList({".pemk-recovery*"}, QDir::Hidden | QDir::Files).isEmpty());
}

// Neither cash-book table exists in the fresh root, and the tool shows exactly one message, the
// in-use text.
TEST_F(AccentRoot, CashBookToolMissingTables)
{
    kit::ScriptBackend sb;
    sb.answerOk();
    {
        kit::ScopedBackend scope(sb);
        core::CONVCARA1();
    }
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Arquivo está em uso em modo exclusivo");
}

TEST_F(AccentRoot, CashBookToolUsesTheFirst44Pairs)
{
    // The cash book lives in the company folder and the standard texts at the root.
    const std::string cash = dir.path().toStdString() + "/EMP01/livcaixa.dbf";
    const std::string hist = dir.path().toStdString() + "/historic.dbf";
    {
        xbase::Table::create(cash, {{"HISTOR1", 'C', 40, 0, 0}, {"HISTOR2", 'C', 40, 0, 0}});
        auto c = xbase::Table::open(cash, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(c && c->append());
        c->setStr("HISTOR1", "a\x87\xC6o");
        c->setStr("HISTOR2", "\xDA" "ltimo");  // pair 55: not applied here
        c->commit();
        xbase::Table::create(hist, {{"NOMEHIS", 'C', 40, 0, 0}});
        auto h = xbase::Table::open(hist, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(h && h->append());
        h->setStr("NOMEHIS", "Sa\xC3" "de");
        h->commit();
    }
    kit::ScriptBackend sb;
    // Only the tool's opening dialog is confirmed; no answer is scripted because the tool says
    // nothing when done.
    sb.press(" &Ok ");
    {
        kit::ScopedBackend scope(sb);
        core::CONVCARA1();
    }
    auto c = xbase::Table::open(cash, xbase::OpenMode::Shared).table;
    c->goTop();
    EXPECT_EQ(c->str("HISTOR1"), "ACAO");
    // Left as written, case included, since this tool applies no pair that matches it.
    EXPECT_EQ(c->str("HISTOR2"), "\xDA" "ltimo");
    auto h = xbase::Table::open(hist, xbase::OpenMode::Shared).table;
    h->goTop();
    // The standard texts file goes through the same pairs and is upper-cased as well.
    EXPECT_EQ(h->str("NOMEHIS"), "SAADE");
}

// A table of the cash-book tool without one of the fields it converts is refused before
// anything changes, naming the field; neither table changes.
TEST_F(AccentRoot, CashBookToolRefusesATableWithoutItsFields)
{
    const std::string cash = dir.path().toStdString() + "/EMP01/livcaixa.dbf";
    const std::string hist = dir.path().toStdString() + "/historic.dbf";
    const xbase::FieldDef histor1{"HISTOR1", 'C', 40, 0, 0}, histor2{"HISTOR2", 'C', 40, 0, 0},
        nomehis{"NOMEHIS", 'C', 40, 0, 0}, other{"VALOR", 'C', 10, 0, 0};
    const struct {
        xbase::FieldList cashFields, histFields;
        QString text;
    } cases[] = {
        {{histor1, other}, {nomehis}, "O arquivo livcaixa.dbf não tem o campo HISTOR2; nada foi alterado."},
        {{histor1, histor2}, {other}, "O arquivo historic.dbf não tem o campo NOMEHIS; nada foi alterado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        // Each case fills its tables' first field with text to convert. In the case missing
        // HISTOR2 that field is HISTOR1, so the refusal cannot come from a lack of work.
        for (const auto& [path, fields] : {std::pair{cash, c.cashFields}, std::pair{hist, c.histFields}}) {
            xbase::Table::create(path, fields);
            auto t = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(t && t->append());
                t->setStr(fields.front().name, "a\x87\xC6o");
                t->commit();
            }
        }
        // Closed before the snapshot, so the snapshot holds the bytes the tool will find.
        xbase::Table::closeAll();
        const test::Files before = test::snapshot(dir.path());
        kit::ScriptBackend sb;
        sb.press(" &Ok ");
        {
            kit::ScopedBackend scope(sb);
            core::CONVCARA1();
        }
        // Closes whatever the tool left open, so the second snapshot reads the files at rest.
        core::CLOSEALL();
        ASSERT_EQ(sb.messages().size(), 1u);
        // toLine gives the kind, title and text, and "stop" with title "Atenção" is the refusal
        // box.
        EXPECT_EQ(sb.messages()[0].toLine(), "stop \"Atenção\" \"" + c.text + "\"");
        // An empty difference means not one byte of either file changed.
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
}

TEST_F(AccentRoot, CurrencyToolWritesNextOpeningBalance)
{
    {
        core::TablePtr t = core::USE(core::PLANO(), false);
        ASSERT_TRUE(t && core::appendRecord(*t));
        t->setStr("P_CODIGO", "000001");
        t->setStr("P_NOME", "ATIVO");
        // Worked: 275000000 scaled is 2.750.000,00. Divided by the index 2750,00 that is 1.000,00,
        // or 100000 scaled, the value P04SI must hold.
        t->setScaled("P03SF", 275000000);  // 2.750.000,00
        t->setScaled("P04DE", 1000);
        t->commit();
        t->unlock();
    }
    QStringList shown;
    kit::ScriptBackend sb;
    sb.type("Mes", "13").type("Ano", "2024").press("&Ok").answerOk();          // invalid month
    // December is refused with the same text as month 13.
    sb.type("Mes", "12").type("Ano", "2024").press("&Ok").answerOk();          // no next month
    sb.type("Mes", "03").type("Ano", "2024").type("Indice", "2750,00").press("&Ok");
    // Collects every text label of the dialog shown after the conversion; "Sair" and then
    // "Cancela" close the tool.
    sb.call([&](kit::Dialog& d) {
          for (const auto& c : d.controls())
              if (auto* say = dynamic_cast<kit::Say*>(c.get()))
                  shown << say->text();
      })
        .press("&Sair")
        .press("&Cancela");
    {
        kit::ScopedBackend scope(sb);
        core::CONVMOE1();
    }
    ASSERT_EQ(sb.messages().size(), 2u);
    EXPECT_EQ(sb.messages()[0].text, " Mês invalido !!! ");
    EXPECT_EQ(sb.messages()[1].text, " Mês invalido !!! ");
    auto r = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared);
    r.table->goTop();
    EXPECT_EQ(r.table->scaled("P04SI"), 100000);  // 1.000,00
    EXPECT_TRUE(shown.contains("Código Reduzido"));
    EXPECT_TRUE(shown.contains("000001"));
    EXPECT_TRUE(shown.contains("ATIVO"));
    bool hasInitial = false;
    // Trimmed because the shown amount may be padded.
    for (const QString& s : shown)
        hasInitial = hasInitial || s.trimmed() == "1.000,00";
    EXPECT_TRUE(hasInitial) << shown.join('|').toStdString();
}

} // namespace
