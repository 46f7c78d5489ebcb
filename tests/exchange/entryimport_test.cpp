// Entries of a month imported from a fixed-width file and deleted again, run headless
// against real company tables.
#include "exchange/entryimport.h"
#include "base/codepage.h"
#include "core/app.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/scripted.h"
#include "support/companytables.h"
#include "support/filesnapshot.h"
#include "support/importrecords.h"
#include "support/postingfixture.h"
#include "support/scriptlog.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>

using namespace pemk;

namespace {

const auto record = test::importRecord;

class EntryImport : public test::PostingRoot {
protected:
    void SetUp() override
    {
        PostingRoot::SetUp();
        test::makeRootAndCompanyTables();
        make(core::LOTE("02", "24"));
        make(core::LOTE("03", "24"));
        auto plano = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Exclusive).table;
        for (const char* code : {"000011", "000022"}) {
            plano->append();
            plano->setStr("P_CODIGO", code);
            plano->setStr("P_GRAU", "4");
            plano->commit();
        }
        // A keyed line with "*" in its complement, though not in column 100.
        auto lote = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Exclusive).table;
        lote->append();
        lote->setStr("LANCAM", "000005");
        lote->setDate("DATALA", "20240310");
        lote->setStr("CONTAD", "000011");
        lote->setScaled("VALORD", 700);
        lote->setStr("HISTOR", "001");
        lote->setStr("COMPLE", "keyed *");
        lote->commit();
    }

    void writeFile(const QByteArray& bytes)
    {
        QFile f(dir.file("imp.txt"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    void runImport(kit::ScriptBackend& sb)
    {
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        sb.type("Pasta e Nome da Origem 1ª", "imp.txt").press("&Ok");
        kit::ScopedBackend use(sb);
        exchange::IMPOR0011();
    }

    // The entry file's live lines: number, date, accounts, amounts, text code, complement.
    static std::vector<std::string> entries()
    {
        auto t = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(t->str("LANCAM") + "|" + t->date("DATALA") + "|" + t->raw("CONTAD") + "|" +
                          t->raw("CONTAC") + "|" + std::to_string(t->scaled("VALORD")) + "|" +
                          std::to_string(t->scaled("VALORC")) + "|" + t->str("HISTOR") + "|" + t->raw("COMPLE"));
        return out;
    }

    static std::string comple(const std::string& text) { return exchange::importedComplement(text); }
};

TEST_F(EntryImport, ImportsTheMonthsRecordsAndTheDeletionTakesThemBack)
{
    writeFile(record("2024", "03", "05", "000011", "", "1234.56", "PAGTO FORNECEDOR") +
              record("2024", "04", "05", "000011", "", "1.00", "other month") +
              record("2024", "03", "31", "000011", "000022", "10", "both sides") +
              record("2023", "03", "08", "000011", "", "3.00", "same month, other year") +
              record("2024", "03", "06", "", "000099", "5.00", "not in the chart") +
              record("2024", "03", "07", "", "", "5.00", "no account") + "\r\n");
    kit::ScriptBackend sb;
    runImport(sb);
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(sb),
              (std::vector<QString>{"Atenção: Atenção Código Reduzido Nº:000099, Não foi localizado",
                                    "Atenção: Atenção Código Reduzido Nº:      , Não foi localizado",
                                    "Informação: Importação de registros efetuada com sucesso"}));
    const std::string keyed = "000005|20240310|000011|      |700|0|001|" + std::string("keyed *").append(93, ' ');
    EXPECT_EQ(entries(), (std::vector<std::string>{
                             keyed,
                             "000006|20240305|000011|      |123456|0|025|" + comple("PAGTO FORNECEDOR"),
                             "000007|20240331|000011|000022|1000|1000|025|" + comple("both sides"),
                         }));
    EXPECT_EQ(comple("x").size(), 100u);

    // The deletion over the month's days leaves the keyed line alone.
    kit::ScriptBackend del;
    del.type("Mês", "03").type("Ano", "24").press("&Ok");
    del.type("Período de", "01/01/2023").type("Até", "31/03/2024").press("&Ok");
    {
        kit::ScopedBackend use(del);
        exchange::IMPOE0011();
    }
    EXPECT_EQ(del.pendingSteps(), 0u);
    EXPECT_EQ(test::shownMessages(del),
              (std::vector<QString>{"Informação: Exclusão de importação executada com sucesso"}));
    EXPECT_EQ(entries(), (std::vector<std::string>{keyed}));
}

// The data root's index check after the lines are in: when its rebuild cannot write, it
// says so, and the import is still told as done (the lines are there to stay).
TEST_F(EntryImport, ARebuildAfterTheLinesAreInStillTellsTheImportDone)
{
    writeFile(record("2024", "03", "05", "000011", "", "1234.56", "PAGTO FORNECEDOR"));
    const QString municip = QString::fromStdString(core::indexPath(core::MUNICIP()));
    const QByteArray sound = test::readAll(municip);
    // The writes of an import whose check finds every index in place, then of one whose
    // check rebuilds: the first write of the rebuild is the one after the former's.
    const test::Files before = test::snapshot(dir.path());
    kit::ScriptBackend counted;
    xbase::os::failCall(xbase::os::FaultWrite, 0, 0);
    runImport(counted);
    const long importWrites = xbase::os::faultCalls();
    xbase::os::stopFailing();
    core::CLOSEALL();
    ASSERT_TRUE(test::layFiles(dir.path(), before));
    ASSERT_TRUE(QFile::remove(municip));
    kit::ScriptBackend sb;
    xbase::os::failCall(xbase::os::FaultWrite, importWrites + 1, ENOSPC);
    runImport(sb);
    xbase::os::stopFailing();
    const std::vector<QString> shown = test::shownMessages(sb);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown[0].startsWith("Atenção: Não foi possível gravar")) << shown[0].toStdString();
    EXPECT_EQ(shown[1], "Informação: Importação de registros efetuada com sucesso");
    EXPECT_EQ(entries().size(), 2u);
    EXPECT_NE(test::readAll(municip), sound);  // still to be made by the next check
}

// Another station keys an entry while the import runs (after its first line): each line is
// numbered when it goes in, so the import's next line does not take the keyed entry's
// number. (A station refused the month's file while the import holds it keys nothing.)
TEST_F(EntryImport, AnEntryKeyedElsewhereMeanwhileKeepsItsNumber)
{
    writeFile(record("2024", "03", "05", "000011", "", "1.00", "A") + record("2024", "03", "06", "000022", "", "2.00", "B"));
    std::string other;
    engine::Recovery::checkpoint() = [&](const char* moment) {
        if (std::string(moment) != "imported" || !other.empty())
            return;
        test::HelperProcess station("engine_entrywriter", {QString::fromStdString(core::tablePath(core::LOTE("03", "24"))),
                                                           "add", "20240320", "000011", "", "300"});
        other = station.line();
        station.finish();
        other += ".";
    };
    kit::ScriptBackend sb;
    runImport(sb);
    engine::Recovery::checkpoint() = {};
    EXPECT_EQ(sb.pendingSteps(), 0u);
    core::CLOSEALL();
    std::map<std::string, int> numbers;
    for (const std::string& e : entries())
        ++numbers[e.substr(0, 6)];
    for (const auto& [number, times] : numbers)
        EXPECT_EQ(times, 1) << number;
    EXPECT_TRUE(other == "done." || other == ".") << other;
    EXPECT_EQ(numbers.size(), other == "done." ? 4u : 3u);
}

// An import stopped after its first line is put back from its recovery copy: the month's
// entry file is as it was.
TEST_F(EntryImport, ImportStoppedHalfWayIsPutBack)
{
    writeFile(record("2024", "03", "05", "000011", "", "1.00", "A") + record("2024", "03", "06", "000022", "", "2.00", "B"));
    const std::vector<std::string> before = entries();
    engine::Recovery::checkpoint() = [](const char* moment) {
        if (std::string(moment) == "imported")
            throw std::runtime_error("stopped");
    };
    kit::ScriptBackend sb;
    EXPECT_THROW(runImport(sb), std::runtime_error);
    engine::Recovery::checkpoint() = {};
    core::CLOSEALL();
    EXPECT_EQ(entries(), before);
}

TEST_F(EntryImport, ABrokenRecordAppendsNothing)
{
    const QByteArray good = record("2024", "03", "05", "000011", "", "10.00", "fine");
    const struct {
        QByteArray file;
        QString message;
    } cases[] = {
        {good + good + record("2024", "03", "05", "000011", "", "12,50", "comma"),
         "Registro Nº 3 de imp.txt: valor ilegível. Nenhum registro foi importado."},
        {good + record("2024", "03", "32", "000011", "", "1.00", "bad day"),
         "Registro Nº 2 de imp.txt: data ilegível. Nenhum registro foi importado."},
        {good + record("2024", "0x", "05", "000011", "", "1.00", "bad month"),
         "Registro Nº 2 de imp.txt: mês ilegível. Nenhum registro foi importado."},
        {good + record("2024", "03", "05", "000011", "", "", "no amount"),
         "Registro Nº 2 de imp.txt: valor ilegível. Nenhum registro foi importado."},
        {good + record("2024", "03", "05", "000011", "", "-5.00", "negative"),
         "Registro Nº 2 de imp.txt: valor negativo. Nenhum registro foi importado."},
        // Only the last record may be short: a short one inside the file shifts the rest.
        {good + good.left(100) + good, "Registro Nº 3 de imp.txt: mês ilegível. Nenhum registro foi importado."},
        // A short last record is read with the rest as blanks, and checked as any other.
        {good + good.left(55), "Registro Nº 2 de imp.txt: valor ilegível. Nenhum registro foi importado."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        writeFile(c.file);
        kit::ScriptBackend sb;
        runImport(sb);
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Atenção: " + c.message}));
        EXPECT_EQ(entries().size(), 1u);
    }
}

// A file that cannot be opened or read is a failure as every other one: a stop titled
// "Atenção" with the system's error number; nothing is imported.
TEST_F(EntryImport, AFileThatCannotBeOpenedIsAStop)
{
    // The opens up to the file's: those of a run that stops at its first record.
    writeFile(record("2024", "0x", "05", "000011", "", "1.00", "bad month"));
    {
        kit::ScriptBackend sb;
        xbase::os::failCall(xbase::os::FaultOpen, 0, 0);
        runImport(sb);
        xbase::os::stopFailing();
        ASSERT_EQ(test::shownMessages(sb).size(), 1u);
    }
    const long opens = xbase::os::faultCalls();
    writeFile(record("2024", "03", "05", "000011", "", "1.00", "fine"));
    const auto before = entries();
    kit::ScriptBackend sb;
    xbase::os::failCall(xbase::os::FaultOpen, opens, EIO);
    runImport(sb);
    xbase::os::stopFailing();
    std::vector<std::string> shown;
    for (const auto& m : sb.messages())
        if (m.kind != "input")
            shown.push_back(m.toLine().toStdString());
    EXPECT_EQ(shown, std::vector<std::string>{"stop \"Atenção\" \"problema na abertura de imp.txt erro     5\""});
    EXPECT_EQ(entries(), before);
}

// The last record may stop short of its 127 bytes; what it lacks reads as blanks. A line
// end or end-of-file mark closing the file is no part of it.
TEST_F(EntryImport, AShortLastRecordIsReadAsFarAsItGoes)
{
    const QByteArray full = record("2024", "03", "05", "000011", "", "10.00", "INTEIRO");
    const QByteArray last = record("2024", "03", "06", "", "000022", "2.50", "CURTO");
    const struct {
        QByteArray tail;
        std::string complement;
    } cases[] = {
        {last.left(69), "CURTO"},             // ends inside the complement
        {last.left(66), "CU"},
        {last.left(69) + "\r\n", "CURTO"},    // a text editor's line end
        {last.left(69) + "\r\n\x1a", "CURTO"},
        {last.left(61) + "\n", ""},           // ends with the amount
        {last.left(126), "CURTO"},
    };
    int number = 6;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tail.toStdString());
        writeFile(full + c.tail);
        kit::ScriptBackend sb;
        runImport(sb);
        EXPECT_EQ(test::shownMessages(sb),
                  (std::vector<QString>{"Informação: Importação de registros efetuada com sucesso"}));
        const std::vector<std::string> lines = entries();
        ASSERT_EQ(lines.size(), static_cast<size_t>(number - 3));  // the keyed line and the imported ones
        const auto numbered = [](int n) { return QString::number(n).rightJustified(6, u'0').toStdString(); };
        EXPECT_EQ(lines[lines.size() - 2], numbered(number) + "|20240305|000011|      |1000|0|025|" + comple("INTEIRO"));
        EXPECT_EQ(lines.back(), numbered(number + 1) + "|20240306|      |000022|0|250|025|" + comple(c.complement));
        number += 2;
    }
}

// A file that reads whole as UTF-8 (with or without a byte-order mark) is read so, any
// other in the tables' code page byte for byte; positions count characters either way,
// and a record of the month holding a character the tables' code page lacks refuses the
// file.
TEST_F(EntryImport, ReadsUtf8OrTheTablesCodePage)
{
    // Records written in the tables' code page, and the same characters written as UTF-8
    // (with `mark` in them written as `instead`).
    const auto utf8 = [](const QByteArray& cp1252, const QString& mark = {}, const QString& instead = {}) {
        QString text = base::fromCp1252(cp1252.toStdString());
        if (!mark.isEmpty())
            text.replace(mark, instead);
        return text.toUtf8();
    };
    const QByteArray first = record("2024", "03", "05", "000011", "", "10.00", "A\xC7\xC3O \x80 5");
    const QByteArray second = record("2024", "03", "06", "", "000022", "2.50", "M\xC3O-DE-OBRA");
    const QByteArray other = record("2024", "04", "06", "", "000022", "2.50", "#");
    const std::vector<std::string> both{"|20240305|000011|      |1000|0|025|" + comple("A\xC7\xC3O \x80 5"),
                                        "|20240306|      |000022|0|250|025|" + comple("M\xC3O-DE-OBRA")};
    const QString done = "Informação: Importação de registros efetuada com sucesso";
    const struct {
        const char* what;
        QByteArray file;
        std::vector<std::string> lines;  // each without its number; empty: refused
        QString message;
    } cases[] = {
        {"the tables' code page", first + second + "\r\n", both, done},
        {"UTF-8", utf8(first + second) + "\r\n", both, done},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF" + utf8(first + second), both, done},
        {"UTF-8, a short last record", utf8(first + second.left(69)),
         {both[0], "|20240306|      |000022|0|250|025|" + comple("M\xC3O-D")}, done},
        {"a character the tables' code page lacks", utf8(first + second, "-DE-", "-\u0141E-"), {},
         "Atenção: Registro Nº 2 de imp.txt: caractere não suportado \"\u0141\". Nenhum registro foi importado."},
        {"a CJK character in the first record", utf8(first, "A", "\u4F1A") + utf8(second), {},
         "Atenção: Registro Nº 1 de imp.txt: caractere não suportado \"\u4F1A\". Nenhum registro foi importado."},
        {"a character outside the basic plane", utf8(first + second, "M", "\U0001F600"), {},
         "Atenção: Registro Nº 2 de imp.txt: caractere não suportado \"\U0001F600\". Nenhum registro foi importado."},
        {"such a character in a record of another month", utf8(first + other + second, "#", "\u0141"), both, done},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = entries().size();
        writeFile(c.file);
        kit::ScriptBackend sb;
        runImport(sb);
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{c.message}));
        const std::vector<std::string> now = entries();
        std::vector<std::string> added;
        for (size_t i = before; i < now.size(); ++i)
            added.push_back(now[i].substr(6));  // past the number
        EXPECT_EQ(added, c.lines);
    }
}

TEST_F(EntryImport, RefusesAMonthThatCannotTakeImports)
{
    kit::ScriptBackend missing;
    missing.type("Mês", "03").type("Ano", "24").press("&Ok");
    missing.type("Pasta e Nome da Origem 1ª", "none.txt").press("&Ok");
    {
        kit::ScopedBackend use(missing);
        exchange::IMPOR0011();
    }
    EXPECT_EQ(test::shownMessages(missing),
              (std::vector<QString>{"Informação: Não existe arquivo a ser importado em none.txt                     ."}));

    make(core::DIAR("03", "24"));
    kit::ScriptBackend posted;
    posted.type("Mês", "03").type("Ano", "24").press("&Ok");
    {
        kit::ScopedBackend use(posted);
        exchange::IMPOE0011();
    }
    EXPECT_EQ(test::shownMessages(posted), (std::vector<QString>{"Informação: Será necessário restaurar o mês"}));
}

// The month posted at another station while the dialog after the period checks is open: once
// the entry file is open the routine finds the journal, says so and changes nothing.
TEST_F(EntryImport, AMonthPostedMeanwhileTakesNoImportNorDeletion)
{
    writeFile(record("2024", "03", "05", "000011", "", "1234.56", "PAGTO FORNECEDOR"));
    const auto postedNow = [&](kit::Dialog&) { make(core::DIAR("03", "24")); };
    // The keyed line of the fixture made an imported one, for the deletion to find.
    {
        auto lote = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Exclusive).table;
        lote->goTop();
        lote->setStr("COMPLE", comple("IMPORTADO"));
        lote->commit();
    }
    const std::vector<std::string> before = entries();
    const struct {
        const char* routine;
        void (*run)();
        std::function<void(kit::ScriptBackend&)> secondDialog;
    } routines[] = {
        {"import", &exchange::IMPOR0011,
         [&](kit::ScriptBackend& sb) {
             sb.call(postedNow).type("Pasta e Nome da Origem 1ª", "imp.txt").press("&Ok");
         }},
        {"deletion", &exchange::IMPOE0011,
         [&](kit::ScriptBackend& sb) {
             sb.call(postedNow).type("Período de", "01/03/2024").type("Até", "31/03/2024").press("&Ok");
         }},
    };
    for (const auto& r : routines) {
        SCOPED_TRACE(r.routine);
        xbase::eraseFile(core::tablePath(core::DIAR("03", "24")));
        xbase::eraseFile(core::indexPath(core::DIAR("03", "24")));
        ASSERT_FALSE(exists(core::DIAR("03", "24")));
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        r.secondDialog(sb);
        {
            kit::ScopedBackend use(sb);
            r.run();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(test::shownMessages(sb), (std::vector<QString>{"Informação: Será necessário restaurar o mês"}));
        EXPECT_EQ(entries(), before);
    }
}

} // namespace
