// A station keying in a month whose index another station left half-written (killed in the
// middle of a change) meets it as a missing index: from the main window's "Digitação", the
// index is made anew with the screen open and the entry dialog comes up, or, while a third
// station holds the month's file, the index check's alert ends the program. Never an error
// nobody caught.
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/registrations.h"
#include "core/menu.h"
#include "support/testsupport.h"
#include "xbase/cdx.h"

#include <QFile>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>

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

} // namespace
