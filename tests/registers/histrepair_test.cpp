// Standard-text check and repair over a year's entry files.
#include "registers/histrepair.h"

#include "core/app.h"
#include "core/creators.h"
#include "core/schema.h"
#include "core/tables.h"
#include "engine/notices.h"
#include "engine/runguard.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/scripted.h"
#include "support/companyroot.h"
#include "support/filesnapshot.h"
#include "support/killplan.h"
#include "support/testsupport.h"
#include "xbase/osfile.h"
#include "xbase/table.h"

#include <cerrno>
#include <cstring>
#include <functional>

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace pemk;

namespace {

// Fixture over a company folder: month() builds an entry file of 2024 with given codes and
// complements, codes() reads the codes back from disk in row order, and table is the match table
// passed to the repair by most tests.
class HistRepair : public test::CompanyRoot {
protected:
    void SetUp() override
    {
        CompanyRoot::SetUp();
        core::App::get().VNUMREMP = QStringLiteral("01");
    }
    // Entry file of month mm of 2024 with (code, complement) entries.
    void month(const QString& mm, const std::vector<std::pair<QString, QString>>& entries)
    {
        {
            // The file creation runs under its own scripted backend, so anything it shows is
            // recorded there and not in the backend a test inspects.
            kit::ScriptBackend quiet;
            kit::ScopedBackend scope(quiet);
            core::CRIADBFL(*engine::Period::fromText(mm, QStringLiteral("24")));
        }
        // Closes what the creation left open so USE opens the new file itself.
        core::CLOSEALL();
        core::TablePtr t = core::USE(path(mm), false);
        ASSERT_TRUE(t);
        int n = 0;
        for (const auto& [code, text] : entries) {
            ASSERT_TRUE(core::appendRecord(*t));
            // Entry numbers count from 1 in six zero-filled digits: the first entry gets "000001",
            // the twelfth "000012"; the progress lines of the repair quote these numbers.
            core::setFieldText(*t, "LANCAM", QStringLiteral("%1").arg(++n, 6, 10, QLatin1Char('0')));
            core::setFieldText(*t, "HISTOR", code);
            core::setFieldText(*t, "COMPLE", text);
            // Each record is committed and unlocked before the next append, so every entry is on
            // disk before any routine under test opens the file.
            t->commit();
            t->unlock();
        }
    }
    // For mm "02" this is the file that failure messages call LOTE0224.DBF.
    static std::string path(const QString& mm) { return core::tablePath(core::LOTE(mm.toStdString(), "24")); }
    static std::vector<QString> codes(const QString& mm)
    {
        std::vector<QString> out;
        // Opens through the xbase layer in shared mode, so the codes come from the file as
        // written, whatever the core layer still holds.
        auto t = xbase::Table::open(path(mm), xbase::OpenMode::Shared).table;
        // Order 0 gives the rows in the order the tests compare them: the order month() appended
        // them.
        t->setOrder(0);
        for (t->goTop(); !t->eof(); t->skip())
            out.push_back(core::fieldText(*t, "HISTOR"));
        return out;
    }
    // Answers the year question with Period(12, 24) without asking, so a run covers the 2024 files
    // built by month().
    registers::YearAsker year24 = [] { return engine::Period(12, 24); };
    // The rows of the list dialog, read while it is open.
    static kit::ScriptBackend& readList(kit::ScriptBackend& sb, QStringList& rows)
    {
        // Adds a step that, while the list dialog is open, takes column 0 of every browse in it;
        // it returns the backend so more steps can be chained after it.
        return sb.call([&rows](kit::Dialog& d) {
            for (const auto& c : d.controls())
                if (auto* b = dynamic_cast<kit::Browse*>(c.get()))
                    for (int r = 0; r < b->source().rowCount(); ++r)
                        rows << b->source().cell(r, 0);
        });
    }
    // Row order matters: the first row whose text opens a complement wins, so "PAGTO" is tried
    // before "PAGTO DE SALARIO" and the longer row is never chosen.
    const std::vector<registers::HistMatch> table = {
        {"040", "PAGTO"}, {"041", "PAGTO DE SALARIO"}, {"012", "DEP. BANCO"}, {"013", "TARIFA BANCARIA"}};
};

TEST(HistMatchTable, FirstRowWhoseTextOpensTheComplement)
{
    const std::vector<registers::HistMatch> t = {{"040", "PAGTO"}, {"041", "PAGTO DE SALARIO"}, {"012", "Dep"}};
    EXPECT_EQ(registers::matchHist(t, "  pagto de salario maio"), 0);  // short row first takes it
    EXPECT_EQ(registers::matchHist(t, "DEPOSITO"), 2);                 // row text in lower case
    EXPECT_EQ(registers::matchHist(t, "PAG"), -1);                     // shorter than the row
    EXPECT_EQ(registers::matchHist(t, "VENDA"), -1);
    // Parsing skips "#" comments, blank lines and CR before LF, and rejects rows whose code is not
    // three digits ("xx", "12"); the text is the rest of the line, so only the 040 and 013 rows
    // remain.
    const auto parsed = registers::parseHistMatches("# code text\r\n040 PAGTO DE IRRF\n\nxx BAD\n12 BAD\n013 TARIFA\n");
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].code, "040");
    EXPECT_EQ(parsed[0].text, "PAGTO DE IRRF");
    EXPECT_EQ(parsed[1].code, "013");
}

TEST_F(HistRepair, CheckListsComplementsWithoutCodeOverTheYear)
{
    // Only entries with an empty code are listed, and they come from both January and November of
    // the same year.
    month("01", {{"", "PAGTO FORNECEDOR"}, {"012", "DEP. BANCO"}});
    month("11", {{"", "VENDA A VISTA"}});
    QStringList rows;
    QString title, header;
    kit::ScriptBackend sb;
    // Steps run in the order given: first the rows are read, then the title and the first column's
    // header, and last Ok closes the list.
    readList(sb, rows)
        .call([&](kit::Dialog& d) {
            title = d.title();
            for (const auto& c : d.controls())
                if (auto* b = dynamic_cast<kit::Browse*>(c.get()))
                    header = b->columns().at(0).header;
        })
        .press("&Ok");
    {
        kit::ScopedBackend scope(sb);
        registers::VERIFICARHISTORICO(year24);
    }
    EXPECT_EQ(rows, (QStringList{"PAGTO FORNECEDOR", "VENDA A VISTA"}));
    EXPECT_EQ(title, "Verificar Historico");
    EXPECT_EQ(header, "Complemento");
    ASSERT_FALSE(sb.records().empty());
    EXPECT_EQ(sb.records()[0].kind, "wait");
    // The wait box text is padded with 30 spaces, and the box has no title.
    EXPECT_EQ(sb.records()[0].text, "Aguarde um momento..." + QString(30, ' '));
    EXPECT_EQ(sb.records()[0].title, "");
    // The check only reads: the January entry still has no code after it.
    EXPECT_EQ(codes("01"), (std::vector<QString>{"", "012"}));  // nothing written
}

// From the menu the routines run inside the item's wait box and write their progress into
// it: one box, not a second one of their own.
TEST_F(HistRepair, FromTheMenuTheProgressGoesIntoTheItemsWaitBox)
{
    month("03", {{"", "PAGTO FORNECEDOR"}, {"012", "DEP. BANCO"}});
    {
        // The repair forms that take no table read CORRHIST.TXT from the company folder; the
        // repair below needs this file.
        QFile f(dir.file("CORRHIST.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("040 PAGTO\n");
    }
    const QString wait = "Aguarde um momento..." + QString(30, ' ');
    for (const bool repair : {false, true}) {
        SCOPED_TRACE(repair ? "Corrigir Historico" : "Verificar Historico");
        kit::ScriptBackend sb;
        // Only the check shows a list that must be closed; the repair ends without a dialog.
        if (!repair)
            sb.press("&Ok");
        {
            kit::ScopedBackend scope(sb);
            kit::MsgRun(wait, QString(), [&] {
                if (repair)
                    registers::CORRIGIRHISTORICO(year24);
                else
                    registers::VERIFICARHISTORICO(year24);
            });
        }
        // No scripted step is left over, so the check used its Ok and the repair shows nothing.
        EXPECT_EQ(sb.pendingSteps(), 0u);
        QStringList boxes, progress;
        for (const auto& r : sb.records()) {
            if (r.kind == "wait")
                boxes << r.title + '|' + r.text;
            if (r.kind == "waittext")
                progress << r.text;
        }
        // A single wait box is recorded for each routine: the one MsgRun opened, with no title.
        EXPECT_EQ(boxes, QStringList{'|' + wait});
        // One progress line per entry, and the same for both routines: two entries in March give
        // 000001 and 000002.
        EXPECT_EQ(progress, (QStringList{"Mês: 03 - Ano: 24 - Lançamento: 000001",
                                         "Mês: 03 - Ano: 24 - Lançamento: 000002"}));
    }
}

TEST_F(HistRepair, YearWithoutEntryFiles)
{
    QStringList rows{"x"};
    rows.clear();
    kit::ScriptBackend sb;
    // The scripted Ok is not checked for use; the test asserts only that no row was read and no
    // message was shown.
    readList(sb, rows).press("&Ok");
    {
        kit::ScopedBackend scope(sb);
        registers::VERIFICARHISTORICO(year24);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) { registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table); });
    }
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(sb.messages().empty());
}

TEST_F(HistRepair, RepairSetsCodesFromTheTable)
{
    // Traced through table: "pagto de salario fev" gets 040 (case ignored, short row first); "
    // Tarifa bancaria" replaces 099 with 013 (leading spaces ignored); "VENDA" matches nothing;
    // "PAG" is shorter than every row; both of the last two keep "".
    month("02", {{"", "pagto de salario fev"}, {"099", "  Tarifa bancaria"}, {"", "VENDA"}, {"", "PAG"}});
    month("12", {{"", "DEP. BANCO ITAU"}});
    kit::ScriptBackend sb;
    {
        kit::ScopedBackend scope(sb);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) { registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table); });
    }
    EXPECT_EQ(codes("02"), (std::vector<QString>{"040", "013", "", ""}));
    EXPECT_EQ(codes("12"), (std::vector<QString>{"012"}));
    EXPECT_TRUE(sb.messages().empty());
}

// The files of the repair cannot be flushed at its end, or an entry cannot be written: the
// year is put back, and the message names the file (or folder) that failed, with the
// system's reason.
TEST_F(HistRepair, FailedWriteOrFlushNamesTheFile)
{
    month("02", {{"", "PAGTO A"}, {"", "PAGTO B"}});
    month("03", {{"", "PAGTO C"}});
    // Files are closed before the snapshot, so before holds the year as it is on disk and layFiles
    // can put it back between runs.
    core::CLOSEALL();
    const test::Files before = test::snapshot(dir.path());
    // Makes call n of the given kind fail with ENOSPC; stopFailing and CLOSEALL afterwards leave
    // no fault armed and no file open for the next layFiles.
    auto repair = [&](unsigned kind, long n) {
        kit::ScriptBackend sb;
        // Answers the one failure message a failed run shows.
        sb.answerOk();
        xbase::os::failCall(kind, n, ENOSPC);
        {
            kit::ScopedBackend scope(sb);
            kit::MsgRun("w", "", [&](kit::WaitBox& box) {
                registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table);
            });
        }
        xbase::os::stopFailing();
        core::CLOSEALL();
        return sb.messages();
    };
    // A run with n of 0 serves to count: faultCalls afterwards gives the number of flush calls of
    // a whole run.
    const long flushes = [&] {
        EXPECT_TRUE(test::layFiles(dir.path(), before));
        repair(xbase::os::FaultFlush, 0);
        return xbase::os::faultCalls();
    }();
    // Every failure message ends with the system's reason in brackets and the note that no entry
    // was changed.
    const QString reason = " (" + QString::fromLocal8Bit(std::strerror(ENOSPC)) + "); nenhum lançamento foi alterado.";
    // The flushes at the end of the run: each entry file, then their folder, then the mark
    // of the run's record in that folder that the run is done (the last flush comes after
    // the run is done).
    const struct {
        long n;
        QString text;
    } cases[] = {
        {flushes - 4, "Não foi possível gravar o arquivo LOTE0224.DBF" + reason},
        {flushes - 3, "Não foi possível gravar o arquivo LOTE0324.DBF" + reason},
        {flushes - 2, "Não foi possível gravar a pasta EMP01" + reason},
        {flushes - 1, "Não foi possível gravar a pasta EMP01" + reason},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        ASSERT_TRUE(test::layFiles(dir.path(), before));
        const auto msgs = repair(xbase::os::FaultFlush, c.n);
        ASSERT_EQ(msgs.size(), 1u);
        EXPECT_EQ(msgs[0].text, c.text);
        // An empty difference means the files are byte for byte as before the run.
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
    // An entry write: the last write call of a clean run before the record's mark is the
    // last entry's.
    ASSERT_TRUE(test::layFiles(dir.path(), before));
    // Counts the write calls of a whole run; writes - 1 is the last entry's write, in March's
    // file.
    repair(xbase::os::FaultWrite, 0);
    const long writes = xbase::os::faultCalls();
    ASSERT_TRUE(test::layFiles(dir.path(), before));
    const auto msgs = repair(xbase::os::FaultWrite, writes - 1);
    ASSERT_EQ(msgs.size(), 1u);
    EXPECT_EQ(msgs[0].text, "Não foi possível gravar o arquivo LOTE0324.DBF" + reason);
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
}

// Without a readable match table the repair says so, naming the file and the system's
// reason, before it asks the year; no entry changes.
TEST_F(HistRepair, RepairWithoutItsMatchTableSaysSoAndChangesNothing)
{
    month("03", {{"", "PAGTO X"}, {"012", "DEP. BANCO"}});
    core::CLOSEALL();
    // The match table the repair looks for in the company folder.
    const QString file = dir.file("CORRHIST.TXT");
    const auto reason = [](int error) { return " (" + QString::fromLocal8Bit(std::strerror(error)) + ")"; };
    const QString unreadable = "Não foi possível ler a tabela de correspondência " + file;
    // Each case lays out CORRHIST.TXT in one way and gives the message the repair must show for
    // it.
    const struct {
        const char* what;
        std::function<void()> lay;
        QString text;
    } cases[] = {
        {"missing", [] {}, unreadable + reason(ENOENT)},
        {"a folder", [&] { ASSERT_TRUE(QDir().mkpath(file)); }, unreadable + reason(EISDIR)},
        {"refused",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             f.write("040 PAGTO\n");
             f.close();
             // The first open call fails with EACCES, so the file is there but cannot be read.
             xbase::os::failCall(xbase::os::FaultOpen, 1, EACCES);
         },
         unreadable + reason(EACCES)},
        {"without a row",
         [&] {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly));
             // No line is valid: one comment, one blank line, and one row whose code is not
             // digits.
             f.write("# code text\n\nPAGTO 040\n");
         },
         "A tabela de correspondência " + file + " não tem nenhuma linha válida"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both a file and a folder at the path are removed, so no case sees what the one before it
        // left.
        QFile::remove(file);
        QDir(file).removeRecursively();
        c.lay();
        bool asked = false;
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend scope(sb);
            kit::MsgRun("w", "", [&](kit::WaitBox& box) {
                // The asker records whether it was called; the test expects the table to be read
                // and rejected before the year is asked.
                registers::CORRIGIRHISTORICO(box, core::App::get().session(), [&] {
                    asked = true;
                    return std::optional<engine::Period>(engine::Period(12, 24));
                });
            });
        }
        // Clears a fault no call used, so it cannot carry into the next case.
        xbase::os::stopFailing();
        core::CLOSEALL();
        EXPECT_FALSE(asked);
        ASSERT_EQ(sb.messages().size(), 1u);
        // The message is a stop titled "Atenção" whose text is the case's text followed by the
        // note that no entry was changed.
        EXPECT_EQ(sb.messages()[0].toLine(), "stop \"Atenção\" \"" + c.text + "; nenhum lançamento foi alterado.\"");
        EXPECT_EQ(codes("03"), (std::vector<QString>{"", "012"}));
    }
}

// A recovery record that cannot be written is a failure as the others are: a stop titled
// "Atenção", with the system's reason; the year as it was.
TEST_F(HistRepair, UnrecordedRepairIsAStop)
{
    month("02", {{"", "PAGTO A"}});
    core::CLOSEALL();
    const test::Files before = test::snapshot(dir.path());
    kit::ScriptBackend sb;
    // The first write call of the run fails; the message shows that this is the recovery record's
    // write.
    xbase::os::failCall(xbase::os::FaultWrite, 1, ENOSPC);
    {
        kit::ScopedBackend scope(sb);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) {
            registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table);
        });
    }
    xbase::os::stopFailing();
    core::CLOSEALL();
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].toLine(), "stop \"Atenção\" \"Não foi possível gravar o arquivo de recuperação ("
                                             + QString::fromLocal8Bit(std::strerror(ENOSPC))
                                             + "); nenhum lançamento foi alterado.\"");
    // The recovery record's failure also leaves every file in the folder as it was.
    EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
}

TEST_F(HistRepair, CancelledYearChangesNothing)
{
    month("03", {{"", "PAGTO X"}});
    kit::ScriptBackend sb;
    {
        kit::ScopedBackend scope(sb);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) {
            // An empty optional is a cancelled year question: the repair writes nothing.
            registers::CORRIGIRHISTORICO(box, core::App::get().session(), [] { return std::optional<engine::Period>(); }, table);
        });
    }
    EXPECT_EQ(codes("03"), (std::vector<QString>{""}));
}

TEST_F(HistRepair, FileHeldExclusivelyStopsTheRun)
{
    month("04", {{"", "PAGTO X"}});
    month("05", {{"", "PAGTO Y"}});
    // Another process holds May's file exclusively; the test waits for its "ready" before the
    // repair starts.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(path("05")), "exclusive"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    // Answers the one information message the blocked run shows.
    sb.answerOk();
    {
        kit::ScopedBackend scope(sb);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) { registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table); });
    }
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Arquivo está em uso em modo exclusivo");
    EXPECT_EQ(sb.messages()[0].title, "Informação");
    other.release();
    // April is repaired before the run reaches May and keeps its repair, while May is left
    // unchanged.
    EXPECT_EQ(codes("04"), (std::vector<QString>{"040"}));
    EXPECT_EQ(codes("05"), (std::vector<QString>{""}));
}

// The repair holds each month's entry file exclusively while it may put it back: a month
// another station has open (here with an entry locked) stops the repair there, unchanged.
TEST_F(HistRepair, MonthOpenElsewhereStopsTheRepairUnchanged)
{
    month("06", {{"", "PAGTO A"}, {"", "PAGTO B"}});
    // A shared open with record 1 locked is enough: the repair cannot get the file exclusively.
    test::HelperProcess other("xbase_locker", {QString::fromStdString(path("06")), "shared", "record", "1"});
    ASSERT_EQ(other.line(), "ready");
    kit::ScriptBackend sb;
    sb.answerOk();
    {
        kit::ScopedBackend scope(sb);
        kit::MsgRun("w", "", [&](kit::WaitBox& box) { registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24, table); });
    }
    // The helper lets go of the file before the codes are read back.
    other.release();
    ASSERT_EQ(sb.messages().size(), 1u);
    EXPECT_EQ(sb.messages()[0].text, "Arquivo está em uso em modo exclusivo");
    EXPECT_EQ(codes("06"), (std::vector<QString>{"", ""}));
}

// Killed half-way (SIGKILL from a second process, at the recovery's moments and at steps
// spread over the walk): the next run puts the year's entry files back as they were, byte
// for byte, or finds the repair done; run again, it gives the books of a clean repair.
TEST_F(HistRepair, RepairKilledAnywhereIsPutBackOrDone)
{
    for (const QString mm : {"01", "02", "03"}) {
        std::vector<std::pair<QString, QString>> entries;
        // Three months of 800 entries give 2400 entries, the least step count asserted below; the
        // complements cycle so that every third gets 040, every third gets 012, and "VENDA" gets
        // none.
        for (int i = 0; i < 800; ++i)
            entries.emplace_back("", i % 3 == 0 ? "PAGTO FORNECEDOR" : i % 3 == 1 ? "DEP. BANCO" : "VENDA");
        month(mm, entries);
    }
    core::CLOSEALL();
    {
        QFile f(dir.file("CORRHIST.TXT"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The one-argument repair below reads these two rows from this file.
        f.write("040 PAGTO\n012 DEP. BANCO\n");
    }
    const QString root = dir.path();
    const test::Files before = test::snapshot(root);
    auto repair = [this] {
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend scope(sb);
            kit::MsgRun("w", "", [&](kit::WaitBox& box) { registers::CORRIGIRHISTORICO(box, core::App::get().session(), year24); });
        }
        core::CLOSEALL();
        return sb.messages();
    };
    // A clean in-process repair gives after, the reference state; January to March of 2024 are
    // built, and the first entry of February gets 040.
    EXPECT_TRUE(repair().empty());
    EXPECT_EQ(codes("02")[0], "040");
    const test::Files after = test::snapshot(root);

    ASSERT_TRUE(test::layFiles(root, before));
    const QStringList args{QStringLiteral("histfix"), root};
    // A clean run of the helper records its steps: the total count, the steps where each month's
    // file is recorded, and the steps at which to kill it.
    const test::KillPlan plan = test::planKills(QStringLiteral("registers_killable"), args);
    ASSERT_EQ(plan.outcome, 0) << plan.output.toStdString();
    ASSERT_EQ(plan.recorded.size(), 3u);  // each month's entry file before its first change
    ASSERT_GE(plan.count, 2400);
    // The helper's clean repair must leave the same bytes as the in-process one, or the
    // comparisons below mean nothing.
    ASSERT_EQ(test::differing(test::snapshot(root), after), "") << "the helper's repair differs from a clean one";
    for (long k : plan.stops) {
        SCOPED_TRACE("killed at step " + std::to_string(k) + " of " + std::to_string(plan.count));
        ASSERT_TRUE(test::layFiles(root, before));
        ASSERT_TRUE(test::killAtStep(QStringLiteral("registers_killable"), args, k));
        // Killed at the last recorded step, the state is left for the repair itself to find: it
        // puts the year back, says so once, and then repairs it.
        if (k == plan.recorded.back()) {
            // The repair itself puts the interrupted one back first, saying so.
            const auto msgs = repair();
            ASSERT_EQ(msgs.size(), 1u);
            EXPECT_EQ(msgs[0].text, QStringLiteral("A última operação foi interrompida; os arquivos foram "
                                                   "restaurados ao estado anterior."));
            EXPECT_EQ(test::differing(test::snapshot(root), after), "");
            continue;
        }
        engine::RecordingNotices notices;
        // Put back on its own with at most one notice: the year is either as before or as after,
        // never a mix; repairing again then gives the clean state with no message.
        ASSERT_TRUE(engine::putBackInterrupted(core::App::get().session(), notices));
        ASSERT_LE(notices.notices.size(), 1u);
        const test::Files now = test::snapshot(root);
        ASSERT_TRUE(test::differing(now, before).empty() || test::differing(now, after).empty())
            << "differs from the books before in" << test::differing(now, before) << " and from a clean repair in"
            << test::differing(now, after);
        EXPECT_TRUE(repair().empty());
        EXPECT_EQ(test::differing(test::snapshot(root), after), "");
    }
}

} // namespace
