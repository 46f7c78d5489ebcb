// The entry screens' saves beside files that fail them: another station killed in the middle
// of its save (tests/helpers/engine_entrywriter.cpp "stop": the station stops at a write of
// its save and is killed there, its index left half-written or not), and writes this station
// is refused (a full disk, the file layer's failCall). What was typed is either stored, whole,
// or told as not stored with the dialog still open on it; the screen stays open.
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/grid.h"
#include "core/enginescreen.h"
#include "engine/entrybook.h"
#include "kit/browse.h"
#include "kit/controls.h"
#include "kit/dialog.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/osfile.h"

#include <QFile>
#include <cerrno>
#include <fstream>
#include <gtest/gtest.h>

using namespace pemk;
using namespace pemk::bookkeeping;

namespace {

class EntrySaveFaults : public test::Entries {
protected:
    // The live lines of March as the file holds them, in record order: "number complement".
    QStringList lines(bool closeFirst = true)
    {
        if (closeFirst)
            core::CLOSEALL();
        auto t = xbase::Table::open(core::tablePath(core::LOTE("03", "24")), xbase::OpenMode::Shared).table;
        EXPECT_TRUE(t);
        QStringList out;
        if (!t)
            return out;
        for (t->goTop(); !t->eof(); t->skip())
            out << QString::fromStdString(t->str("LANCAM") + " " + t->str("COMPLE"));
        return out;
    }

    // The writes of another station's save (the entry dialog's) into March as laid.
    long stationWrites()
    {
        test::HelperProcess counting("engine_entrywriter", {QString::fromStdString(loteFile()), "stop", "0"});
        const std::string said = counting.line();
        EXPECT_EQ(said.rfind("writes ", 0), 0u) << said;
        counting.finish();
        return said.rfind("writes ", 0) == 0 ? std::stol(said.substr(7)) : 0;
    }

    static std::string loteFile() { return core::tablePath(core::LOTE("03", "24")); }
};

// Station H keys an entry, then another station dies at each write of its own save in turn,
// in the middle of the month's index or not; H keys a second entry and presses "&Ok". H's
// screen stays open, the index is made anew where it was left half-written, and the second
// entry is stored once, whole, beside the first.
TEST_F(EntrySaveFaults, AnOkBesideAStationKilledInItsSaveStoresTheEntry)
{
    makeLote("02", "24");
    makeLote("03", "24", test::kMarch);
    core::CLOSEALL();
    const long writes = stationWrites();
    ASSERT_GE(writes, 3);
    for (long n = 1; n <= writes; ++n) {
        SCOPED_TRACE("the other station killed at write " + std::to_string(n) + " of " + std::to_string(writes));
        core::CLOSEALL();
        makeLote("03", "24", test::kMarch);
        core::CLOSEALL();
        bool halfWritten = false;
        int rowsAfter = -1;
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok")
            .press("&Digitação")
            .type("Dia", "07").type("Débito", "43").type("Crédito", "51").type("Valor", "25,50")
            .type("Histórico", "1").type("Complemento", "PRIMEIRO").press("&Ok")
            .call([&](kit::Dialog&) {
                test::HelperProcess station("engine_entrywriter", {QString::fromStdString(loteFile()), "stop",
                                                                   QString::number(n)});
                const std::string said = station.line();
                EXPECT_TRUE(said == "stopped" || said == "done") << said;
                station.kill();
                station.finish(10000);
                halfWritten = xbase::CdxFile::markedFile(xbase::Table::indexPath(loteFile()));
            })
            .type("Dia", "08").type("Valor", "30,00").type("Complemento", "SEGUNDO").press("&Ok")
            .expectValue("Dia", "08")
            .press("&Cancela")
            .call([&](kit::Dialog& d) { rowsAfter = d.findAs<kit::Browse>("602")->source().rowCount(); })
            .press("&Retornar");
        {
            kit::ScopedBackend use(sb);
            EXPECT_TRUE(CADLOT1());
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        // Beside the screen's own windows, only the rebuild's, where the index was left
        // half-written.
        QStringList shown;
        for (const auto& r : sb.records())
            if ((r.kind != "dialog" && r.kind != "wait") || r.title == "Reorganizar Indices")
                shown << r.toLine();
        EXPECT_EQ(shown.join('\n').toStdString(),
                  halfWritten ? msg("dialog", "Reorganizar Indices", "").toStdString() : "");
        const QStringList stored = lines();
        EXPECT_EQ(stored.filter("PRIMEIRO").size(), 1);
        EXPECT_EQ(stored.filter("SEGUNDO").size(), 1) << stored.join(u',').toStdString();
        EXPECT_EQ(rowsAfter, stored.size());
        EXPECT_FALSE(xbase::CdxFile::markedFile(xbase::Table::indexPath(loteFile())));
    }
}

// The entry dialog's "&Ok" on a full disk: each write of its save refused in turn. Told
// stored (no message, the next entry's dialog) and the entry is in the file, whole; told not
// stored, with the system's reason, and it is in no file, the dialog open on what was typed.
// Either way the file ends at its last whole record and its end mark, and nothing leaves the
// screen through an error.
TEST_F(EntrySaveFaults, AnOkOnAFullDiskIsStoredWholeOrToldNotStoredWithTheDialogOpen)
{
    const QString notStored = msg("stop", test::kAttention,
                                  "Não foi possível gravar os arquivos (No space left on device); nada foi alterado.");
    long writes = 0;
    for (long n = 0; n == 0 || n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " refused");
        core::CLOSEALL();
        makeLote("03", "24", test::kMarch);
        core::CLOSEALL();
        openScreenTables();
        EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
        kit::Dialog host("host", 100, 100);
        kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
        EntryContext ctx{t, rows, browse};
        QStringList again;
        kit::ScriptBackend sb;
        sb.type("Dia", "07").type("Débito", "43").type("Crédito", "51").type("Valor", "25,50")
            .type("Histórico", "1").type("Complemento", "DIGITADO")
            .call([&](kit::Dialog&) { xbase::os::failCall(xbase::os::FaultWrite, n, ENOSPC); })
            .press("&Ok")
            .call([&](kit::Dialog& d) {
                if (n == 0)
                    writes = xbase::os::faultCalls();
                xbase::os::stopFailing();
                for (const char* f : {"Dia", "Débito", "Crédito", "Valor", "Complemento"})
                    again << d.findAs<kit::Get>(QString::fromUtf8(f))->buffer().trimmed();
            })
            .press("&Cancela");
        {
            kit::ScopedBackend use(sb);
            CADLOT1INC(ctx);
        }
        xbase::os::stopFailing();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        // What was typed is on the screen again: the entry not stored, or the next one's defaults.
        EXPECT_EQ(again.join(u'|'), "07|000043|000051|25,50|DIGITADO");
        QStringList told;
        for (const QString& m : messages(sb))
            told << m;
        const bool toldNotStored = told.contains(notStored);
        EXPECT_TRUE(told.isEmpty() || told == QStringList{notStored}) << told.join('\n').toStdString();
        core::CLOSEALL();
        const QStringList stored = lines();
        EXPECT_EQ(stored.filter("DIGITADO").size(), toldNotStored ? 0 : 1) << stored.join(u',').toStdString();
        EXPECT_EQ(stored.size(), int(test::kMarch.size()) + (toldNotStored ? 0 : 1));
        QFile f(QString::fromStdString(loteFile()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const auto u16 = [&](int at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
        EXPECT_EQ(bytes.size(), qint64(u16(8) + (u16(4) | u16(6) << 16) * u16(10) + 1));
        if (n == 0) {
            EXPECT_FALSE(toldNotStored);
        }
    }
    EXPECT_GE(writes, 3);
}

// The grid keys a line of its own; the credit cell's save (a key of the index) meets, in
// turn, another station killed at each write of its save, and each write of its own refused
// by a full disk. The grid stays open; a cell told stored is in the line, one told not stored
// (with the system's reason) is not, and the next cells go into the same line.
TEST_F(EntrySaveFaults, TheGridsCellsFollowTheSameRule)
{
    makeLote("02", "24");
    makeLote("03", "24", test::kMarch);
    core::CLOSEALL();
    const long killed = stationWrites();
    const QString notStored = msg("stop", test::kAttention,
                                  "Não foi possível gravar os arquivos (No space left on device); nada foi alterado.");
    long writes = 0;
    // `killedAt`: the other station's write it is killed at; `refused`: this one's write refused.
    const auto round = [&](long killedAt, long refused) {
        SCOPED_TRACE("station killed at write " + std::to_string(killedAt) + ", write " + std::to_string(refused)
                     + " of " + std::to_string(writes) + " refused here");
        core::CLOSEALL();
        makeLote("03", "24", test::kMarch);
        core::CLOSEALL();
        bool halfWritten = false;
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok")
            .key("Num++").edit("Dia", "7").edit("Débito", "43").edit("Valor Débito", "100")
            .call([&](kit::Dialog&) {
                if (killedAt) {
                    test::HelperProcess station("engine_entrywriter", {QString::fromStdString(loteFile()), "stop",
                                                                       QString::number(killedAt)});
                    station.line();
                    station.kill();
                    station.finish(10000);
                    halfWritten = xbase::CdxFile::markedFile(xbase::Table::indexPath(loteFile()));
                } else {
                    xbase::os::failCall(xbase::os::FaultWrite, refused, ENOSPC);
                }
            })
            .edit("Crédito", "51")
            .call([&](kit::Dialog&) {
                if (!killedAt && refused == 0)
                    writes = xbase::os::faultCalls();
                xbase::os::stopFailing();
            })
            .edit("His", "1")
            .edit("Complemento", "na grade")
            .answerNo()
            .press("Sai&r")  // the difference finder
            .press("Sai&r");
        {
            kit::ScopedBackend use(sb);
            CADLOT2();
        }
        xbase::os::stopFailing();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        QStringList told;
        bool remade = false;
        for (const auto& r : sb.records()) {
            if (r.kind == "stop" || r.kind == "alert")
                told << r.toLine();
            remade = remade || (r.kind == "dialog" && r.title == "Reorganizar Indices");
        }
        const bool toldNotStored = told.contains(notStored);
        EXPECT_TRUE(told.isEmpty() || told == QStringList{notStored}) << told.join('\n').toStdString();
        if (killedAt) {
            EXPECT_FALSE(toldNotStored);
            EXPECT_EQ(remade, halfWritten);
        }
        // The grid's line: its credit account as told, the rest as keyed.
        core::CLOSEALL();
        auto t = xbase::Table::open(loteFile(), xbase::OpenMode::Shared).table;
        ASSERT_TRUE(t);
        QStringList mine;
        for (t->goTop(); !t->eof(); t->skip())
            if (t->str("COMPLE") == "NA GRADE")
                mine << QString::fromStdString(t->date("DATALA") + " " + t->str("CONTAD")
                                               + "/" + t->str("CONTAC") + " " + t->str("HISTOR"));
        EXPECT_EQ(mine.join(u',').toStdString(),
                  toldNotStored ? "20240307 000043/ 001" : "20240307 000043/000051 001");
        t.reset();
        QFile f(QString::fromStdString(loteFile()));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        const auto u16 = [&](int at) { return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8; };
        EXPECT_EQ(bytes.size(), qint64(u16(8) + (u16(4) | u16(6) << 16) * u16(10) + 1));
    };
    for (long n = 1; n <= killed; ++n)
        round(n, 0);
    for (long n = 0; n == 0 || n <= writes; ++n)
        round(0, n);
    EXPECT_GE(writes, 3);
}

// The edit's "&Ok" on a full disk, each write of its save refused in turn (a new day: a key
// of the index): stored as typed, or told not stored and the edit dialog shown again on what
// was typed, the line as it was.
TEST_F(EntrySaveFaults, AnEditsOkOnAFullDiskIsStoredOrShownAgainAsTyped)
{
    const QString notStored = msg("stop", test::kAttention,
                                  "Não foi possível gravar os arquivos (No space left on device); nada foi alterado.");
    long writes = 0;
    for (long n = 0; n == 0 || n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " refused");
        core::CLOSEALL();
        makeLote("03", "24", test::kMarch);
        core::CLOSEALL();
        openScreenTables();
        EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
        kit::Dialog host("host", 100, 100);
        kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
        EntryContext ctx{t, rows, browse};
        rows.goTo(1);
        QString shownAgain;
        kit::ScriptBackend sb;
        sb.type("Dia", "20").type("Complemento", "ALTERADO")
            .call([&](kit::Dialog&) { xbase::os::failCall(xbase::os::FaultWrite, n, ENOSPC); })
            .press("&Ok")
            .call([&](kit::Dialog& d) {
                xbase::os::stopFailing();
                shownAgain = d.findAs<kit::Get>("Dia")->buffer() + "|" + d.findAs<kit::Get>("Complemento")->buffer().trimmed();
            })
            .press("&Cancela");
        bool done = false;
        {
            kit::ScopedBackend use(sb);
            done = CADLOT1ALT(ctx);
        }
        if (n == 0)
            writes = xbase::os::faultCalls();
        xbase::os::stopFailing();
        const bool toldNotStored = messages(sb) == std::vector<QString>{notStored};
        EXPECT_TRUE(toldNotStored || messages(sb).empty());
        EXPECT_EQ(sb.pendingSteps(), toldNotStored ? 0u : 2u);
        if (toldNotStored) {
            EXPECT_EQ(shownAgain, "20|ALTERADO");
        } else {
            EXPECT_TRUE(done);
        }
        const QStringList stored = lines();
        EXPECT_EQ(stored.size(), int(test::kMarch.size()));
        EXPECT_EQ(stored.value(1).toStdString(), toldNotStored ? "000002 RECEBIMENTO DE CLIENTE" : "000002 ALTERADO");
        auto f = xbase::Table::open(loteFile(), xbase::OpenMode::Shared).table;
        f->goTo(2);
        EXPECT_EQ(f->date("DATALA"), toldNotStored ? "20240304" : "20240320");
    }
    EXPECT_GE(writes, 3);
}

// An "&Ok" that meets the month's index left half-written while the disk is full, each write
// from there on refused in turn: told stored, or told not stored (the rebuild or the save
// says why) with the entry in no file and the dialog shown again on what was typed; the next
// "&Ok", once there is room, stores it. Never an error nobody caught.
TEST_F(EntrySaveFaults, AnOkMeetingAHalfWrittenIndexOnAFullDiskIsToldTrulyAndStoredOnceThereIsRoom)
{
    long writes = 0;
    for (long n = 0; n == 0 || n <= writes; ++n) {
        SCOPED_TRACE("write " + std::to_string(n) + " of " + std::to_string(writes) + " refused");
        core::CLOSEALL();
        makeLote("03", "24", test::kMarch);
        core::CLOSEALL();
        openScreenTables();
        EntryRows rows(*t.lote, *t.plapesq, *t.hispesq);
        kit::Dialog host("host", 100, 100);
        kit::Browse& browse = host.browse(0, 0, 100, 100, rows);
        EntryContext ctx{t, rows, browse};
        QStringList between;
        QString again;
        size_t toldFirst = 0;
        kit::ScriptBackend sb;
        sb.type("Dia", "07").type("Débito", "43").type("Crédito", "51").type("Valor", "25,50")
            .type("Histórico", "1").type("Complemento", "DIGITADO")
            .call([&](kit::Dialog&) {
                // A station killed in the middle of a change of the index.
                std::fstream(xbase::Table::indexPath(loteFile()), std::ios::in | std::ios::out | std::ios::binary)
                    .seekp(499)
                    .put('\1');
                xbase::os::failCall(xbase::os::FaultWrite, n, ENOSPC);
            })
            .press("&Ok")
            .call([&](kit::Dialog& d) {
                if (n == 0)
                    writes = xbase::os::faultCalls();
                xbase::os::stopFailing();
                toldFirst = sb.messages().size();
                between = lines(false);  // beside the screen's own open
                again = d.findAs<kit::Get>("Dia")->buffer() + "|" + d.findAs<kit::Get>("Complemento")->buffer().trimmed();
            })
            .press("&Ok")
            .press("&Cancela");
        {
            kit::ScopedBackend use(sb);
            CADLOT1INC(ctx);
        }
        xbase::os::stopFailing();
        EXPECT_EQ(sb.pendingSteps(), 0u);
        const bool toldNotStored = toldFirst > 0;
        EXPECT_EQ(sb.messages().size(), toldFirst);  // the second "&Ok" stores, without a word
        for (const QString& m : messages(sb))
            EXPECT_TRUE(m.startsWith("stop \"Atenção\" \"Não foi possível gravar ") && m.contains("(No space left on device)")
                        && m.endsWith("nada foi alterado.\""))
                << m.toStdString();
        EXPECT_EQ(between.filter("DIGITADO").size(), toldNotStored ? 0 : 1);
        EXPECT_EQ(again, "07|DIGITADO");
        core::CLOSEALL();
        EXPECT_EQ(lines().filter("DIGITADO").size(), toldNotStored ? 1 : 2);
        EXPECT_FALSE(xbase::CdxFile::markedFile(xbase::Table::indexPath(loteFile())));
    }
    EXPECT_GE(writes, 3);
}

} // namespace
