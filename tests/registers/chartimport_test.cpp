// The chart imports: delimited files (Windows-1252 bytes, CR LF) into the referential
// charts and the company's chart, with the rows another station keeps locked left alone.
#include "core/app.h"
#include "core/creators.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/recovery.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "registers/chartimport.h"
#include "registers/registerscreen.h"
#include "support/companyroot.h"
#include "support/companytables.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <QDir>
#include <QFile>

using namespace pemk;
using namespace pemk::registers;

namespace {

// Each test starts from a company root with its root and company tables made; the helpers write
// the import file, seed rows, run an import under a scripted backend, and read tables back
// straight through xbase rather than through the app's open-table layer.
class ChartImport : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        test::makeRootAndCompanyTables();
    }

    QString writeFile(const QByteArray& bytes)
    {
        // Every call writes the same name, so a test that imports several files replaces the
        // previous content each time. QFile's WriteOnly implies truncation, so no bytes from a
        // longer earlier file remain.
        const QString path = dir.file(QStringLiteral("contasref-SRF.txt"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // There is no explicit close. The QFile is flushed and closed by its destructor when the
        // helper returns, before the import reads the path.
        return path;
    }

    // Rows present in the table, by record order: every field's stored bytes joined by "|"
    // (trailing blanks removed, dates as yyyymmdd), only the first `fields` fields.
    std::vector<std::string> rows(const core::TableDef& def, int fields) const
    {
        std::vector<std::string> out;
        // The table is opened shared, so it can be read beside whatever the import left open. A
        // table that cannot be opened yields no rows rather than a failure.
        auto r = xbase::Table::open(core::tablePath(def), xbase::OpenMode::Shared);
        if (!r.table)
            return out;
        xbase::Table& t = *r.table;
        // Order 0 walks record order, not a tag, so rows come back in the order they were
        // appended.
        t.setOrder(0);
        // The walk lists only rows present. Records deleted but not packed are skipped, which is
        // why the ECD test sees four rows while recCount reports six.
        for (t.goTop(); !t.eof(); t.skip()) {
            std::string line;
            for (int i = 1; i <= fields; ++i) {
                if (i > 1)
                    line += "|";
                // fields() is zero-based, while str() and date() take 1-based numbers. A blank
                // date comes back as eight blanks, as the expectations show.
                line += t.fields()[size_t(i - 1)].type == 'D' ? t.date(i) : t.str(i);
            }
            out.push_back(line);
        }
        return out;
    }

    void addRows(const core::TableDef& def, const std::vector<std::string>& codes)
    {
        core::TablePtr t = core::USE(def, false);
        // An ASSERT here returns from this helper only; the calling test carries on with the
        // failure recorded.
        ASSERT_TRUE(t);
        for (const auto& c : codes) {
            ASSERT_TRUE(t->append());
            t->setStr("P_CODCTA", c);
            t->setStr("P_NOME", "OLD " + c);
            t->commit();
        }
        // The handle is dropped and every table closed, so the import opens the table with nothing
        // held by the test.
        t.reset();
        core::CLOSEALL();
    }

    // Runs an import answering yes and choosing `file`.
    kit::ScriptBackend run(bool (*import)(), const QString& file)
    {
        kit::ScriptBackend sb;
        // Scripted answers are used in order: the yes/no question first, then the file choice. A
        // test that stops earlier must script fewer steps.
        sb.answerYes().answer(file);
        {
            // The backend is in force only inside this block, so the pending-step check below runs
            // after the import has finished with it.
            kit::ScopedBackend scope(sb);
            EXPECT_TRUE(import());
        }
        // Zero pending steps means the import asked both questions. A leftover answer would show
        // it stopped before choosing a file.
        EXPECT_EQ(sb.pendingSteps(), 0u);
        return sb;
    }

    static std::vector<std::string> messages(const kit::ScriptBackend& sb)
    {
        std::vector<std::string> out;
        // Each message is turned into its one-line form: the kind, then the quoted title and text.
        for (const auto& m : sb.messages())
            out.push_back(m.toLine().toStdString());
        return out;
    }
};

TEST(ChartImportParts, LinesPiecesAndDates)
{
    // Empty pieces and blanks are kept as they stand, and a trailing separator yields a trailing
    // empty piece. An empty line gives one empty piece, not none.
    EXPECT_EQ(splitImportLine("a;;b ; c;", ';'), (std::vector<std::string>{"a", "", "b ", " c", ""}));
    EXPECT_EQ(splitImportLine("", '|'), (std::vector<std::string>{""}));
    // Lines end at CR LF or a lone LF, the last needs no terminator, and empty or blank-only lines
    // are dropped.
    EXPECT_EQ(importLines("x\r\n\r\n  \r\ny\nz"), (std::vector<std::string>{"x", "y", "z"}));
    // Dates come in as ddmmyyyy and leave as yyyymmdd. An impossible day (29 February 2015, 31
    // April), a zero or out-of-range day or month, fewer than eight characters, or a blank among
    // them gives an empty string. Anything after the first eight characters is ignored.
    const std::vector<std::pair<std::string, std::string>> dates = {
        {"31122015", "20151231"}, {"29022016", "20160229"}, {"29022015", ""}, {"31042015", ""},
        {"00012015", ""},         {"01132015", ""},         {"", ""},         {"0101201", ""},
        {" 1012015", ""},         {"01012015xx", "20150101"}};
    for (const auto& [in, want] : dates)
        EXPECT_EQ(importDate(in), want) << in;
}

TEST_F(ChartImport, EcdReplacesTheChartSkipsTheVersionLineAndStoresBytesAsRead)
{
    // Two old rows, added in the order 9.99 then 9.98, which the import must remove.
    addRows(core::PLANOREF(), {"9.99", "9.98"});
    // The name is 120 characters against a stored name that keeps 100, so it must be cut.
    const std::string longName(120, 'N');
    // The version line is skipped. The second row has a trailing blank in its code, an impossible
    // start date, the byte 0xE0 and a two-letter type. The third has a long name and an empty last
    // piece, and the fourth stops after its name.
    const QString file = writeFile(QByteArray("versao=3.0;;;;\r\n"
                                              "1.01;Ativo Circulante;01012015;31122015;S\r\n"
                                              "1.01.01 ;Caixa e Equivalentes de Caixa \xe0 vista;31022015;;AX\r\n") +
                                   QByteArray("2;") + QByteArray::fromStdString(longName) + QByteArray(";\r\n") +
                                   QByteArray("3;Curto\r\n"));
    kit::ScriptBackend sb = run(IMPORTARPLANOREFERENCIAL, file);
    EXPECT_EQ(messages(sb),
              (std::vector<std::string>{
                  "yesno \"Selecione\" \"Deseja Importar o Plano de Contas Referêncial ?\"",
                  "info \"Informação Concluido\" \"Atenção importação Finalizada!\""}));
    // One wait dialog is opened for the whole run. Its text lists the deletions as 9.98 before
    // 9.99, the reverse of the order the rows were added.
    ASSERT_EQ(sb.waitDialogs().size(), 1u);
    EXPECT_EQ(sb.waitDialogs()[0].title, "Processamento...");
    EXPECT_EQ(sb.waitDialogs()[0].text, "Inicio Importação");
    EXPECT_EQ(sb.waitDialogs()[0].group, "Aguarde Processando...");
    EXPECT_EQ(sb.waitDialogs()[0].textFont, "Lucida Console");
    // the text line names each row deleted, then each row imported
    EXPECT_EQ(sb.waitTexts(), (std::vector<QString>{"Excluindo:9.98", "Excluindo:9.99", "Importando:Ativo Circulante",
                                                    "Importando:Caixa e Equivalentes de Caixa \u00e0 vista",
                                                    "Importando:" + QString(100, 'N'), "Importando:Curto"}));
    // The rows are stored as read: the code trimmed, the byte 0xE0 kept raw while the wait text
    // shows it decoded, impossible and absent dates blank, the type cut to its first letter and
    // the name cut to 100 characters.
    EXPECT_EQ(rows(core::PLANOREF(), 5),
              (std::vector<std::string>{"1.01|Ativo Circulante|20150101|20151231|S",
                                        "1.01.01|Caixa e Equivalentes de Caixa \xe0 vista|        |        |A",
                                        "2|" + longName.substr(0, 100) + "|        |        |",
                                        "3|Curto|        |        |"}));
    // The old rows are deleted (hidden until the next pack).
    auto r = xbase::Table::open(core::tablePath(core::PLANOREF()), xbase::OpenMode::Shared);
    // Six records: the two deleted old rows plus the four new ones.
    EXPECT_EQ(r.table->recCount(), 6u);
}

TEST_F(ChartImport, EcfAddsRowsEachTimeAndSkipsItsHeader)
{
    addRows(core::PLANOECF(), {"OLD"});
    // The file is pipe-separated and the CODIGO header line is skipped. The second row carries one
    // extra piece, and the last stops after its start date.
    const QString file = writeFile("CODIGO|DESCRICAO|DT_INI|DT_FIM|ORDEM|TIPO|COD_SUP|NIVEL|NATUREZA\r\n"
                                   "1.01|ATIVO|01012014|31122015|1|S|1|2|01\r\n"
                                   "1.01.01|CAIXA|01012014||2|A|1.01|3|01|extra\r\n"
                                   "2|SHORT|31122015\r\n");
    // The import runs twice. The ECF import appends without removing anything, so the same rows
    // arrive twice after the seeded one.
    run(IMPORTARPLANOREFERENCIALECF, file);
    run(IMPORTARPLANOREFERENCIALECF, file);
    // The seven fields read back hold the code, description, start and end dates, the TIPO piece,
    // the NATUREZA piece and a blank. The ORDEM, COD_SUP and NIVEL values appear in none of them.
    const std::vector<std::string> once = {"1.01|ATIVO|20140101|20151231|S|01|",
                                           "1.01.01|CAIXA|20140101|        |A|01|", "2|SHORT|20151231|        |||"};
    // The seeded row: code OLD and name OLD OLD from addRows, with nothing else set.
    std::vector<std::string> want = {"OLD|OLD OLD|        |        |||"};
    want.insert(want.end(), once.begin(), once.end());
    want.insert(want.end(), once.begin(), once.end());
    EXPECT_EQ(rows(core::PLANOECF(), 7), want);
}

TEST_F(ChartImport, CompanyChartSkipsTheHeaderAndStartsWithZeroBalances)
{
    addRows(core::PLANO(), {"1", "11"});
    // The first line begins with the field names and is skipped. The second row's type is A where
    // the first's is S.
    const QString file = writeFile("P_CODCTA;P_CODIGO;P_GRAU;P_NOME;P_CODREF;P_CODECF;P_TIPO\r\n"
                                   "1;000019;1;ATIVO;1;1;S\r\n"
                                   "11;000027;2;CIRCULANTE;1.01;1.01.01;A\r\n");
    run(IMPORTARPLANODECONTAS, file);
    // P_NOME, P_CODIGO, P_CODCTA, P_GRAU, P_GRUPO, P_INDICE, P_TIPO, P_CODREF, P_CODECF
    EXPECT_EQ(rows(core::PLANO(), 9), (std::vector<std::string>{"ATIVO|000019|1|1|||S|1|1",
                                                                 "CIRCULANTE|000027|11|2|||A|1.01|1.01.01"}));
    auto r = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared);
    xbase::Table& t = *r.table;
    int zeros = 0;
    // Every field from the tenth on must hold a stored zero.
    for (t.goTop(); !t.eof(); t.skip())
        for (int i = 10; i <= t.fieldCount(); ++i) {
            EXPECT_EQ(t.raw(i), std::string(15, ' ') + "0.00") << t.fieldName(i);  // stored zero, not blanks
            zeros += t.scaled(i) == 0;
        }
    // Two rows times 48 such fields, so the table has 57 fields in all.
    EXPECT_EQ(zeros, 2 * 48);
}

TEST_F(ChartImport, NoAnswerCancelledChoiceOrUnreadableFileChangeNothing)
{
    addRows(core::PLANOREF(), {"1.01"});
    // The snapshot is taken before the three runs below, each of which must leave it untouched.
    const std::vector<std::string> before = rows(core::PLANOREF(), 2);
    {
        kit::ScriptBackend sb;
        // Answering no ends the import at its first question.
        sb.answerNo();
        kit::ScopedBackend scope(sb);
        IMPORTARPLANOREFERENCIAL();
    }
    {
        kit::ScriptBackend sb;
        // Yes, then the file choice cancelled. The only message recorded is the yes/no question.
        sb.answerYes().answerCancel();
        kit::ScopedBackend scope(sb);
        IMPORTARPLANOREFERENCIAL();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(sb.messages().size(), 1u);
    }
    // A chosen file that does not exist ends in the unreadable-file stop message.
    kit::ScriptBackend sb = run(IMPORTARPLANOREFERENCIAL, dir.file("missing.txt"));
    EXPECT_EQ(messages(sb).back(), "stop \"Atenção\" \"" + kImportUnreadable.toStdString() + "\"");
    EXPECT_EQ(rows(core::PLANOREF(), 2), before);
    auto r = xbase::Table::open(core::tablePath(core::PLANOREF()), xbase::OpenMode::Shared);
    // One record: nothing was appended and nothing deleted-but-kept was added.
    EXPECT_EQ(r.table->recCount(), 1u);
}

// The replacement is all or nothing: a row another station keeps locked refuses the import
// before anything changes.
TEST_F(ChartImport, RowLockedByAnotherStationRefusesTheImport)
{
    addRows(core::PLANO(), {"1", "2", "3"});
    // A separate process opens the chart shared and locks record 2, the row with code 2.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::PLANO())), "shared", "record", "2"});
    ASSERT_TRUE(other.started());
    // Waiting for ready means the lock is in place before the import starts.
    ASSERT_EQ(other.line(), "ready");
    const QString file = writeFile("4;000043;1;NOVA;;;A\r\n");
    kit::ScriptBackend sb = run(IMPORTARPLANODECONTAS, file);
    EXPECT_EQ(messages(sb), (std::vector<std::string>{
                                "yesno \"Selecione\" \"Deseja Importar o Plano de Contas ?\"",
                                "stop \"Informação\" \"" + kImportInUse.toStdString() + "\""}));
    // Name, reduced code and code of the three seeded rows, unchanged and all present.
    EXPECT_EQ(rows(core::PLANO(), 3), (std::vector<std::string>{"OLD 1||1", "OLD 2||2", "OLD 3||3"}));
    // The helper exits with 0 once released.
    EXPECT_EQ(other.release(), 0);
}

// Every line is checked before the chart changes: an empty, binary or comma-separated file,
// or one line without a valid code, refuses the import with the line's number.
TEST_F(ChartImport, FilesWithoutValidCodesRefuseAndChangeNothing)
{
    addRows(core::PLANO(), {"1", "11"});
    addRows(core::PLANOREF(), {"1.01"});
    QByteArray binary;
    // The 600 bytes come from a fixed formula, so the binary case is the same on every run.
    for (int i = 0; i < 600; ++i)
        binary += char((i * 37 + 11) % 256);
    const std::string noLines = kImportNoLines.toStdString();
    // The refusal carries the 1-based file line, counting header and blank lines. In the
    // later-code case the bad line is the fourth.
    auto badLine = [](int n) { return kImportBadCode.arg(n).toStdString(); };
    struct Case {
        const char* what;
        bool (*import)();
        QByteArray bytes;
        std::string message;
    } cases[] = {
        {"empty", IMPORTARPLANODECONTAS, "", noLines},
        {"blank lines", IMPORTARPLANODECONTAS, "\r\n  \r\n\x1a", noLines},
        {"header only", IMPORTARPLANODECONTAS, "P_CODCTA;P_CODIGO;P_GRAU;P_NOME\r\n", noLines},
        {"binary", IMPORTARPLANODECONTAS, binary, badLine(1)},
        {"comma-separated", IMPORTARPLANODECONTAS, "1,000019,1,ATIVO,1,1,S\r\n", badLine(1)},
        {"letter in a later code", IMPORTARPLANODECONTAS, "P_CODCTA;P_CODIGO\r\n1;000019;1;A\r\n\r\n11A;000027;2;B\r\n",
         badLine(4)},
        {"reduced code not digits", IMPORTARPLANODECONTAS, "1;00A019;1;ATIVO\r\n", badLine(1)},
        {"dotted code in the company's chart", IMPORTARPLANODECONTAS, "1.1;000019;1;ATIVO\r\n", badLine(1)},
        {"code longer than its field", IMPORTARPLANOREFERENCIAL, "1.01.01.01.01.01.01.01;Longo\r\n", badLine(1)},
        {"referential code with two dots", IMPORTARPLANOREFERENCIAL, "1.01;A\r\n1..02;B\r\n", badLine(2)},
        {"referential empty", IMPORTARPLANOREFERENCIAL, "versao=3.0;;;;\r\n", noLines},
        {"referential comma-separated", IMPORTARPLANOREFERENCIALECF, "1.01,ATIVO,01012014\r\n", badLine(1)},
    };
    // Snapshots of all three charts are checked after each case, since refusing one import must
    // change none of them.
    const auto chart = rows(core::PLANO(), 3), ref = rows(core::PLANOREF(), 2), ecf = rows(core::PLANOECF(), 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        kit::ScriptBackend sb = run(c.import, writeFile(c.bytes));
        EXPECT_EQ(messages(sb).back(), "stop \"Informação\" \"" + c.message + "\"");
        // No wait dialog: each refusal comes before processing starts.
        EXPECT_TRUE(sb.waitDialogs().empty());
        EXPECT_EQ(rows(core::PLANO(), 3), chart);
        EXPECT_EQ(rows(core::PLANOREF(), 2), ref);
        EXPECT_EQ(rows(core::PLANOECF(), 2), ecf);
        auto r = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared);
        // Still the two seeded records, with none deleted or appended.
        EXPECT_EQ(r.table->recCount(), 2u);
    }
}

TEST_F(ChartImport, TargetHeldExclusivelyElsewhereEndsBeforeAnythingChanges)
{
    addRows(core::PLANOECF(), {"1"});
    // Another process holds the ECF chart open exclusively.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(core::tablePath(core::PLANOECF())), "exclusive"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    // Only yes is scripted. The import stops before asking for a file, which the zero pending
    // steps below confirm.
    sb.answerYes();
    {
        kit::ScopedBackend scope(sb);
        IMPORTARPLANOREFERENCIALECF();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(messages(sb).back(), "info \"Informação\" \"Arquivo está em uso em modo exclusivo\"");
    EXPECT_EQ(other.release(), 0);
    EXPECT_EQ(rows(core::PLANOECF(), 1), (std::vector<std::string>{"1"}));
}

TEST_F(ChartImport, TableLockedElsewhereRefusesTheImport)
{
    // The table is opened shared with a lock on the whole file, so the import's appends cannot get
    // their lock.
    test::HelperProcess other("xbase_locker",
                              {QString::fromStdString(core::tablePath(core::PLANOECF())), "shared", "file"});
    ASSERT_TRUE(other.started());
    ASSERT_EQ(other.line(), "ready");
    // Appends give up after 50 ms instead of waiting. The setting is global, so the ten seconds
    // are put back for later tests.
    xbase::Table::setAppendWait(std::chrono::milliseconds(50));
    const QString file = writeFile("1|A\r\n2|B\r\n");
    kit::ScriptBackend sb = run(IMPORTARPLANOREFERENCIALECF, file);
    xbase::Table::setAppendWait(std::chrono::seconds(10));
    EXPECT_EQ(messages(sb), (std::vector<std::string>{
                                "yesno \"Selecione\" \"Deseja Importar o Plano de Contas ECF ?\"",
                                "stop \"Informação\" \"" + kImportInUse.toStdString() + "\""}));
    EXPECT_EQ(other.release(), 0);
    // Nothing was appended.
    EXPECT_TRUE(rows(core::PLANOECF(), 1).empty());
}

// A run stopped after the chart was emptied is put back from its recovery copy: the chart
// is as it was and no recovery file is left.
TEST_F(ChartImport, StopAfterTheChartWasEmptiedPutsItBack)
{
    addRows(core::PLANO(), {"1", "11"});
    const std::vector<std::string> before = rows(core::PLANO(), 3);
    const QString file = writeFile("2;000035;1;PASSIVO;;;S\r\n");
    // The checkpoint hook throws at the emptied moment, stopping the run after the chart has lost
    // its rows.
    engine::Recovery::checkpoint() = [](const char* moment) {
        if (std::string(moment) == "emptied")
            throw std::runtime_error("stopped");
    };
    kit::ScriptBackend sb;
    sb.answerYes().answer(file);
    {
        kit::ScopedBackend scope(sb);
        EXPECT_THROW(IMPORTARPLANODECONTAS(), std::runtime_error);
    }
    // The hook is cleared so later tests are not stopped, and the tables the thrown run left open
    // are closed next.
    engine::Recovery::checkpoint() = {};
    core::CLOSEALL();
    EXPECT_EQ(rows(core::PLANO(), 3), before);
    auto r = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared);
    EXPECT_EQ(r.table->recCount(), 2u);
    // No recovery file is left in the company folder. QDir::Hidden is needed because the names
    // start with a dot.
    EXPECT_TRUE(QDir(dir.path() + "/EMP01").entryList({".pemk-recovery*"}, QDir::Files | QDir::Hidden).isEmpty());
}

} // namespace
