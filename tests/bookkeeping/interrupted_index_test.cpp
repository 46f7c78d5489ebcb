// A station keying in a month whose index another station left half-written (killed in the
// middle of a change) meets it as a missing index: from the main window's "Digitação", the
// index is made anew with the screen open and the entry dialog comes up, or, while a third
// station holds the month's file, the index check's alert ends the program. Never an error
// nobody caught.
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/registrations.h"
#include "core/menu.h"
#include "support/filesnapshot.h"
#include "support/indexdamage.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"
#include "xbase/osfile.h"

#include <QFile>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace pemk;

namespace {

using InterruptedIndex = test::Entries;

TEST_F(InterruptedIndex, MetWhileKeyingItIsMadeAnewOrTheAlertEndsTheProgram)
{
    bookkeeping::registerAll();
    makeLote("02", "24");
    makeLote("03", "24", test::kMarch);
    core::CLOSEALL();
    const std::string lote = core::tablePath(core::LOTE("03", "24"));
    const std::string cdx = xbase::Table::indexPath(lote);
    const QString alert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! ");
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held by a third station" : "alone");
        std::unique_ptr<test::HelperProcess> third;
        if (heldElsewhere) {
            third = std::make_unique<test::HelperProcess>(QStringLiteral("xbase_locker"),
                                                          QStringList{QString::fromStdString(lote), "shared"});
            ASSERT_EQ(third->line(), "ready");
        }
        kit::ScriptBackend sb;
        sb.press("Digitação").type("Mês", "03").type("Ano", "24").press("&Ok");
        // The month's screen is open: the station keying beside it dies in the middle of a
        // change of the index.
        sb.call([&](kit::Dialog&) { std::fstream(cdx, std::ios::in | std::ios::out | std::ios::binary).seekp(499).put('\1'); });
        sb.press("&Digitação");
        if (!heldElsewhere)
            sb.press("&Cancela").press("&Retornar").press("Saida");
        int ended = -1;
        {
            kit::ScopedBackend use(sb);
            try {
                core::MENU1();
            } catch (const core::ProgramExit& e) {
                ended = e.code;
            }
        }
        core::CLOSEALL();
        // What the station showed beside the main window, the routine's wait box and its screens.
        QStringList shown;
        for (const auto& r : sb.records())
            if (r.kind != "window" && r.kind != "wait" && !r.title.startsWith("Digitação da Contabilidade")
                && r.title != "Selecionar Mês/Ano")
                shown << r.toLine();
        if (heldElsewhere) {
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(shown.join('\n').toStdString(), msg("alert", "Atenção ", alert).toStdString());
            EXPECT_TRUE(xbase::CdxFile::markedFile(cdx)) << "the index was touched while held elsewhere";
            third->release();
        } else {
            EXPECT_EQ(ended, -1) << "the window went on";
            EXPECT_EQ(shown.join('\n').toStdString(),
                      (msg("dialog", "Reorganizar Indices", "") + '\n'
                       + msg("dialog", "LANÇAMENTOS DO MES:03/24  - Digitação", ""))
                          .toStdString());
            EXPECT_FALSE(xbase::CdxFile::markedFile(cdx));
            EXPECT_EQ(sb.pendingSteps(), 0u);
        }
        // The month's lines as they were, found through a sound index.
        auto t = xbase::Table::open(lote, xbase::OpenMode::Exclusive).table;
        ASSERT_TRUE(t);
        EXPECT_EQ(t->recCount(), test::kMarch.size());
        if (!heldElsewhere) {
            ASSERT_TRUE(t->setOrder("lote1"));
            EXPECT_TRUE(t->indexSound());
            EXPECT_TRUE(t->seek("000005"));
        }
    }
}

// A page of the month's index zeroed where the open's quick check does not look (no mark of
// a change left half-written): met as the month's screen reads its lines, it is handled as a
// missing index, as above, and never ends through the error handler.
TEST_F(InterruptedIndex, APageFoundDamagedAtTheMonthsOpeningIsMadeAnewOrTheAlertEndsTheProgram)
{
    bookkeeping::registerAll();
    // Lines enough for the order of the screen to span several leaf pages.
    std::vector<std::string> numbers;
    for (int i = 1; i <= 300; ++i)
        numbers.push_back(std::to_string(100000 + i).substr(0, 6).replace(0, 1, "0"));
    std::vector<test::Line> lines;
    for (const std::string& n : numbers)
        lines.push_back({n.c_str(), "20240304", "000043", "000051", 1000, 1000, "001", "LINHA"});
    makeLote("02", "24");
    makeLote("03", "24", lines);
    core::CLOSEALL();
    const std::string lote = core::tablePath(core::LOTE("03", "24"));
    const QString cdx = QString::fromStdString(xbase::Table::indexPath(lote));
    const QByteArray sound = test::readAll(cdx);
    // The first page whose damage only a walk of the screen's order finds.
    QByteArray damaged;
    for (qsizetype at = 1024; at + 512 <= sound.size() && damaged.isEmpty(); at += 512) {
        QByteArray bytes = sound;
        bytes.replace(at, 512, QByteArray(512, '\0'));
        ASSERT_TRUE(test::putFile(cdx, bytes));
        auto t = xbase::Table::open(lote, xbase::OpenMode::Shared).table;
        if (!t->hasIndex() || !t->indexSoundQuick())
            continue;
        try {
            t->setOrder(std::string_view("lote1"));
            for (t->goTop(); !t->eof(); t->skip()) {
            }
        } catch (const xbase::CdxFormatError&) {
            damaged = bytes;
        }
    }
    ASSERT_FALSE(damaged.isEmpty());
    const QString alert = QStringLiteral("Arquivos sendo organizados,Aguarde sistema será finalizado !!! ");
    for (const bool heldElsewhere : {false, true}) {
        SCOPED_TRACE(heldElsewhere ? "held by a third station" : "alone");
        ASSERT_TRUE(test::putFile(cdx, damaged));
        std::unique_ptr<test::HelperProcess> third;
        if (heldElsewhere) {
            third = std::make_unique<test::HelperProcess>(QStringLiteral("xbase_locker"),
                                                          QStringList{QString::fromStdString(lote), "shared"});
            ASSERT_EQ(third->line(), "ready");
        }
        kit::ScriptBackend sb;
        sb.press("Digitação").type("Mês", "03").type("Ano", "24").press("&Ok");
        if (!heldElsewhere)
            sb.press("Saida");
        int ended = -1;
        {
            kit::ScopedBackend use(sb);
            try {
                core::MENU1();
            } catch (const core::ProgramExit& e) {
                ended = e.code;
            } catch (const std::exception& e) {
                ADD_FAILURE() << "ended through the error handler: " << e.what();
            }
        }
        core::CLOSEALL();
        QStringList shown;
        for (const auto& r : sb.records())
            if (r.kind != "window" && r.kind != "wait" && !r.title.startsWith("Digitação da Contabilidade")
                && r.title != "Selecionar Mês/Ano")
                shown << r.toLine();
        if (heldElsewhere) {
            EXPECT_EQ(ended, 0);
            EXPECT_EQ(shown.join('\n').toStdString(), msg("alert", "Atenção ", alert).toStdString());
            EXPECT_EQ(test::readAll(cdx), damaged) << "the index was touched while held elsewhere";
            third->release();
        } else {
            EXPECT_EQ(ended, -1) << "the window went on";
            EXPECT_EQ(shown.join('\n').toStdString(), msg("dialog", "Reorganizar Indices", "").toStdString());
            EXPECT_EQ(sb.pendingSteps(), 0u);
            auto t = xbase::Table::open(lote, xbase::OpenMode::Exclusive).table;
            ASSERT_TRUE(t);
            EXPECT_EQ(t->recCount(), lines.size());
            EXPECT_TRUE(t->indexSound());
        }
    }
}

// Each read of the month's opening failing in turn (EIO), the month's index file among them:
// told with the file and the system's reason, the window goes on, and no file of the data
// folder changes (no index file erased, no index mark of a table cleared).
TEST_F(InterruptedIndex, AReadThatFailsAtTheMonthsOpeningIsToldAndChangesNothing)
{
    bookkeeping::registerAll();
    makeLote("02", "24");
    makeLote("03", "24", test::kMarch);
    core::CLOSEALL();
    const QString cdx = QString::fromStdString(xbase::Table::indexPath(core::tablePath(core::LOTE("03", "24"))));
    const test::Files before = test::snapshot(dir.path());
    const auto open = [&](QStringList& shown) {
        kit::ScriptBackend sb;
        sb.press("Digitação").type("Mês", "03").type("Ano", "24").press("&Ok").press("&Retornar").press("Saida");
        {
            kit::ScopedBackend use(sb);
            try {
                core::MENU1();
            } catch (const kit::ScriptError&) {
                // The routine ended before the month's screen: the steps left went astray.
                shown << "went off the script";
            } catch (const std::exception& e) {
                ADD_FAILURE() << "ended through the error handler: " << e.what();
            }
        }
        xbase::os::stopFailing();
        core::CLOSEALL();
        for (const auto& r : sb.messages())
            shown << r.toLine();
    };
    QStringList clean;
    xbase::os::failCall(xbase::os::FaultRead, 0, 0);
    open(clean);
    const long reads = xbase::os::faultCalls();
    ASSERT_GT(reads, 0);
    ASSERT_EQ(clean, QStringList{});
    const QString reason = "(" + QString::fromLocal8Bit(std::strerror(EIO)) + ").";
    bool indexNamed = false;
    for (long n = 1; n <= reads && !indexNamed; ++n) {
        SCOPED_TRACE(n);
        QStringList shown;
        xbase::os::failCall(xbase::os::FaultRead, n, EIO);
        open(shown);
        bool told = false;
        for (const QString& m : shown)
            if (m.contains("Não foi possível ler o arquivo ")) {
                EXPECT_TRUE(m.startsWith("stop \"Atenção\"")) << m.toStdString();
                EXPECT_TRUE(m.contains(reason)) << m.toStdString();
                indexNamed = indexNamed || m.contains(QDir::toNativeSeparators(cdx));
                told = true;
            }
        EXPECT_TRUE(told || !shown.contains("went off the script")) << shown.join('\n').toStdString();
        EXPECT_EQ(test::differing(test::snapshot(dir.path()), before), "");
    }
    EXPECT_TRUE(indexNamed);
}

} // namespace
