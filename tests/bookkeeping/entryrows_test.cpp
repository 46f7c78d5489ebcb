// The entry screens' list kept current: a line this screen changes is put in place
// (without reading the month again) in the order and filter in force; what another
// station wrote shows when the list refreshes.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/grid.h"
#include "engine/entrybook.h"
#include "engine/notices.h"
#include "engine/recovery.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace pemk;
using namespace pemk::bookkeeping;
using namespace pemk::test;

namespace {

class EntryList : public Entries {
protected:
    void open(const std::vector<Line>& lines = kMarch)
    {
        makeLote("03", "24", lines);
        openScreenTables();
        rows = std::make_unique<EntryRows>(*t.lote, *t.plapesq, *t.hispesq);
        browse = &host.browse(0, 0, 100, 100, *rows);
        ctx = std::make_unique<EntryContext>(EntryContext{t, *rows, *browse});
    }
    // A column of every row, joined.
    QString column(int c) const
    {
        QStringList l;
        for (int i = 0; i < rows->rowCount(); ++i)
            l << rows->cell(i, c);
        return l.join(',');
    }
    // The edit dialog on the line numbered `lancam`, with its steps.
    bool edit(const QString& lancam, const std::function<void(kit::ScriptBackend&)>& steps)
    {
        browse->pick(0, lancam);
        kit::ScriptBackend sb;
        steps(sb);
        kit::ScopedBackend use(sb);
        const bool done = CADLOT1ALT(*ctx);
        EXPECT_EQ(sb.pendingSteps(), 0u);
        rows->refresh();  // as the screen does once the action returns
        return done;
    }

    // Another station's open of the entry file (a second open: its locks are its own).
    std::unique_ptr<xbase::Table> otherStation()
    {
        return xbase::Table::open(t.lote->path(), xbase::OpenMode::Shared).table;
    }
    // Appends lines to an entry file each whole, in one write (as one entry is saved).
    void appendWhole(xbase::Table& to, const std::vector<Line>& lines)
    {
        const std::string path = dir.str() + "/NOVAS.DBF";
        xbase::Table::create(path, core::LOTE("03", "24").fields);
        {
            auto src = xbase::Table::open(path, xbase::OpenMode::Exclusive).table;
            for (const Line& l : lines) {
                ASSERT_TRUE(src->append());
                src->setStr("LANCAM", l.lancam);
                src->setDate("DATALA", l.date);
                src->setStr("CONTAD", l.contad);
                src->setStr("CONTAC", l.contac);
                src->setScaled("VALORD", l.d);
                src->setScaled("VALORC", l.c);
                src->setStr("HISTOR", l.histor);
                src->setStr("COMPLE", l.comple);
                src->commit();
            }
            ASSERT_EQ(to.appendFrom(*src), lines.size());
            to.unlock();
        }
        xbase::Table::erase(path);
    }

    kit::Dialog host{"host", 100, 100};
    kit::Browse* browse = nullptr;
    std::unique_ptr<EntryRows> rows;
    std::unique_ptr<EntryContext> ctx;
};

} // namespace

// An edit shows the line's new names and value where the temporary order puts it, and
// leaves the filter when it no longer matches; the month is not read again for it.
TEST_F(EntryList, EditedLineTakesItsPlaceInTheOrderAndFilterInForce)
{
    open();
    rows->setTempOrder(3);  // by the debit account's name
    EXPECT_EQ(column(0), "000002,000004,000001,000005,000003");
    const int read = rows->generation();

    // 000004 from BANCO DO BRASIL to CAIXA GERAL: among the CAIXA GERAL lines, in record order.
    ASSERT_TRUE(edit("000004", [](kit::ScriptBackend& sb) { sb.type("Débito", "43").press("&Ok"); }));
    EXPECT_EQ(column(0), "000002,000001,000004,000005,000003");
    EXPECT_EQ(column(3), ",CAIXA GERAL,CAIXA GERAL,CAIXA GERAL,CAIXA PEQUENO");
    EXPECT_EQ(rows->orderName(), "loteEXTR003");
    EXPECT_EQ(rows->generation(), read);

    // The value and its colour follow the amounts: 000003 credit only from now on.
    ASSERT_TRUE(edit("000003", [](kit::ScriptBackend& sb) {
        sb.type("Débito", "").type("Crédito", "51").type("Valor", "25").type("Histórico", "2").press("&Ok");
    }));
    const int at = browse->currentRow();
    EXPECT_EQ(rows->cell(at, 0), "000003");
    EXPECT_EQ(rows->cell(at, 5), "BANCO DO BRASIL");
    EXPECT_EQ(rows->cell(at, 6), "25,00");
    EXPECT_EQ(rows->cell(at, 8), "RECEBIMENTO");
    EXPECT_EQ(rows->colours(at).fore, QColor(255, 0, 0));
    EXPECT_EQ(column(0), "000002,000003,000001,000004,000005");  // no debit name: first

    // Within a filter on the name, a line whose new name does not match leaves the list.
    rows->setFilter(3, "CAIXA");
    EXPECT_EQ(column(0), "000001,000004,000005");
    const int filtered = rows->generation();
    ASSERT_TRUE(edit("000005", [](kit::ScriptBackend& sb) { sb.type("Débito", "51").press("&Ok"); }));
    EXPECT_EQ(column(0), "000001,000004");
    EXPECT_EQ(rows->generation(), filtered);
    rows->clearFilter();
    EXPECT_EQ(column(0), "000002,000003,000005,000001,000004");

    // On the date tag a new day moves the line among the others.
    rows->setTag("lote2");
    EXPECT_EQ(column(0), "000001,000002,000003,000004,000005");
    const int onDates = rows->generation();
    ASSERT_TRUE(edit("000001", [](kit::ScriptBackend& sb) { sb.type("Dia", "13").press("&Ok"); }));
    EXPECT_EQ(column(0), "000002,000003,000004,000001,000005");
    EXPECT_EQ(column(1), "04,05,12,13,15");
    EXPECT_EQ(rows->generation(), onDates);
}

// Entries keyed one after another are added to the list as they are saved; a deleted one
// leaves it.
TEST_F(EntryList, KeyedAndDeletedLinesAreTakenInPlace)
{
    open();
    const int read = rows->generation();
    const long lines = rows->linesRead();
    kit::ScriptBackend sb;
    sb.type("Dia", "20").type("Débito", "124").type("Crédito", "5100").type("Valor", "30").type("Histórico", "1").press("&Ok")
        .type("Débito", "51").press("&Ok")
        .press("&Cancela");
    {
        kit::ScopedBackend use(sb);
        CADLOT1INC(*ctx);
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(rows->generation(), read);
    EXPECT_EQ(rows->linesRead(), lines + 2);
    EXPECT_EQ(column(0), "000001,000002,000003,000004,000005,000006,000007");
    EXPECT_EQ(rows->cell(5, 3), "CAIXA PEQUENO");
    EXPECT_EQ(rows->cell(6, 3), "BANCO DO BRASIL");
    EXPECT_EQ(rows->cell(6, 5), "FORNECEDORES");
    EXPECT_EQ(rows->cell(6, 1), "20");
    EXPECT_EQ(rows->cell(6, 8), "PAGAMENTO");

    browse->pick(0, "000003");
    kit::ScriptBackend del;
    del.answerYes().press("Sai&r");
    {
        kit::ScopedBackend use(del);
        CADLOT1EXC(*ctx);
    }
    EXPECT_EQ(del.pendingSteps(), 0u);
    EXPECT_EQ(column(0), "000001,000002,000004,000005,000006,000007");
}

// What another station appends or changes shows at the next refresh, and an edit of
// this screen made after it reads the whole list again.
TEST_F(EntryList, AnotherStationsWorkShowsWhenTheListRefreshes)
{
    open();
    const QString path = QString::fromStdString(t.lote->path());
    const int read = rows->generation();
    rows->refresh();
    EXPECT_EQ(rows->generation(), read);  // nothing changed

    {
        HelperProcess other("engine_entrywriter", {path, "add", "20240320", "000043", "000051", "2500"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    EXPECT_EQ(rows->rowCount(), 5);
    rows->refresh();
    ASSERT_EQ(rows->rowCount(), 6);
    EXPECT_EQ(rows->cell(5, 0), "000006");
    EXPECT_EQ(rows->cell(5, 3), "CAIXA GERAL");
    EXPECT_EQ(rows->cell(5, 5), "BANCO DO BRASIL");
    EXPECT_EQ(rows->cell(5, 6), "25,00");

    {
        HelperProcess other("engine_entrywriter", {path, "amount", "1", "7777"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    ASSERT_TRUE(edit("000002", [](kit::ScriptBackend& sb) { sb.type("Valor", "60").press("&Ok"); }));
    EXPECT_EQ(column(6), "77,77,60,00,100,00,100,00,150,00,25,00");
}

// A cell saved in the grid shows at once, with the names of the line, without reading the
// month again.
TEST_F(EntryList, GridCellSaveShowsItsLineInPlace)
{
    open();
    GridRows source(*rows);
    kit::Browse& grid = host.browse(0, 0, 100, 100, source);
    GridScreen g{EntryContext{t, *rows, grid, &host}, source, EntryValues{}};
    const int read = rows->generation();
    grid.pick(0, "000004");
    {
        kit::ScriptBackend sb;
        kit::ScopedBackend use(sb);
        CADLOT2_SALVACONTAD(g, "43", false);
        CADLOT2_SALVADIA(g, "21");
        EXPECT_TRUE(messages(sb).empty());
    }
    const int at = grid.currentRow();
    EXPECT_EQ(source.cell(at, 0), "000004");
    EXPECT_EQ(source.cell(at, 1), "21");
    EXPECT_EQ(source.cell(at, 3), "CAIXA GERAL");
    EXPECT_EQ(source.cell(at, 5), "CAIXA PEQUENO");
    EXPECT_EQ(rows->generation(), read);
    t.lote->goTo(4);
    EXPECT_EQ(t.lote->str("CONTAD"), "000043");
    EXPECT_EQ(t.lote->date("DATALA"), "20240321");
}

// Another station's change, deletion or append shows whatever the entry file's times say:
// a shared folder may keep them coarse or cached, so here they are put back after each of
// its writes. A change shows at the next refresh, a deletion at this screen's own next
// save too, and appended lines are added to the list without reading the month again.
TEST_F(EntryList, AnotherStationsWorkShowsWithTheFileTimesPutBack)
{
    open();
    const std::string path = t.lote->path();
    auto other = otherStation();
    engine::EntryBook book(*other);
    engine::RecordingNotices notices;
    const auto elsewhere = [&](const std::function<void()>& write) {
        const auto before = std::filesystem::last_write_time(path);
        write();
        std::filesystem::last_write_time(path, before);
    };

    elsewhere([&] {
        EXPECT_TRUE(book.change(1, [](const engine::EntryLine&) {
            engine::EntryChange c;
            c.debitAmount = base::Money::fromCents(7777);
            return c;
        }, notices));
    });
    rows->refresh();
    EXPECT_EQ(rows->cell(0, 6), "77,77");

    elsewhere([&] { EXPECT_TRUE(book.remove(3, notices)); });
    ASSERT_TRUE(edit("000002", [](kit::ScriptBackend& sb) { sb.type("Valor", "60").press("&Ok"); }));
    EXPECT_EQ(column(0), "000001,000002,000004,000005");
    EXPECT_EQ(column(6), "77,77,60,00,100,00,150,00");

    // On the date order: each appended line among the others by its date.
    rows->setTag("lote2");
    const int read = rows->generation();
    const long lines = rows->linesRead();
    elsewhere([&] {
        appendWhole(*other, {{"000006", "20240302", "000043", "", 2500, 0, "001", "PRIMEIRA"},
                             {"000007", "20240313", "", "000051", 0, 3500, "002", "SEGUNDA"}});
    });
    rows->refresh();
    EXPECT_EQ(column(0), "000006,000001,000002,000004,000007,000005");
    EXPECT_EQ(column(5), ",,BANCO DO BRASIL,CAIXA PEQUENO,BANCO DO BRASIL,BANCO DO BRASIL");
    EXPECT_EQ(rows->generation(), read);
    EXPECT_EQ(rows->linesRead(), lines + 2);
    EXPECT_TRUE(notices.lines().isEmpty());
}

// An action on a line that another station deleted after the list showed it writes
// nothing: it says so, naming the entry, and the list is read again. "Edição" checks when
// it opens and again once the line is locked at "Ok".
TEST_F(EntryList, ActionOnALineDeletedElsewhereWritesNothing)
{
    open();
    auto other = otherStation();
    engine::RecordingNotices notices;
    const auto deleteElsewhere = [&](uint32_t recno) { ASSERT_TRUE(engine::EntryBook(*other).remove(recno, notices)); };
    GridRows source(*rows);
    GridScreen g{EntryContext{t, *rows, *browse, &host}, source, EntryValues{}};
    struct Case {
        const char* action;
        const char* lancam;
        uint32_t recno;
        std::function<void(kit::ScriptBackend&)> run;  // the line deleted elsewhere before or within it
    };
    const Case cases[] = {
        {"Edição", "000003", 3, [&](kit::ScriptBackend&) {
             deleteElsewhere(3);
             EXPECT_FALSE(CADLOT1ALT(*ctx));
         }},
        {"Edição, Ok", "000004", 4, [&](kit::ScriptBackend& sb) {
             sb.type("Complemento", "NOVO").call([&](kit::Dialog&) { deleteElsewhere(4); }).press("&Ok");
             EXPECT_FALSE(CADLOT1ALT(*ctx));
         }},
        {"Excluir", "000005", 5, [&](kit::ScriptBackend&) {
             deleteElsewhere(5);
             CADLOT1EXC(*ctx);
         }},
        {"grid cell", "000001", 1, [&](kit::ScriptBackend&) {
             deleteElsewhere(1);
             CADLOT2_SALVADIA(g, "21");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        browse->pick(0, c.lancam);
        const int read = rows->generation();
        kit::ScriptBackend sb;
        {
            kit::ScopedBackend use(sb);
            c.run(sb);
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
        EXPECT_EQ(messages(sb), std::vector<QString>{msg("alert", kAttention,
                                                         QStringLiteral("O lançamento %1 foi excluído em outra estação")
                                                             .arg(c.lancam))});
        EXPECT_GT(rows->generation(), read);
        EXPECT_FALSE(column(0).contains(c.lancam));
        // Nothing written into the deleted record.
        other->goTo(c.recno);
        EXPECT_TRUE(other->isDeleted());
        EXPECT_EQ(other->str("COMPLE"), kMarch[c.recno - 1].comple);
        EXPECT_EQ(other->date("DATALA"), kMarch[c.recno - 1].date);
    }
    EXPECT_EQ(column(0), "000002");
}

// Two stations as an office has them: this one's edit dialog stays open (held by the
// script until the other station's file comes) while the other station, a second process,
// deletes the entry and puts the file's time back; the edit's "Ok" then says so and
// writes nothing.
TEST_F(Entries, EditSavedIntoAnEntryDeletedAtAnotherStation)
{
    makeLote("02", "24");
    makeLote("03", "24", kMarch);
    core::CLOSEALL();
    const QString ready = dir.file("ready"), done = dir.file("done");
    const std::string path = xbase::resolvePath(core::tablePath(core::LOTE("03", "24")));
    HelperProcess other("engine_entrydeleter", {QString::fromStdString(path), "4", ready, done});
    ASSERT_TRUE(other.started());
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .pick("Lanç.", "000004")
        .press("&Edição")
        .type("Complemento", "NOVO")
        .call([&](kit::Dialog&) { std::ofstream(ready.toStdString()).put('\n'); })
        .waitFile(done)
        .press("&Ok")
        .expectMessage(kAttention, "O lançamento 000004 foi excluído em outra estação")
        .call([&](kit::Dialog& d) {
            EXPECT_EQ(d.title(), "Digitação da Contabilidade do Mês/Ano: 03/24");
            const auto& list = d.findAs<kit::Browse>("602")->source();
            QStringList numbers;
            for (int i = 0; i < list.rowCount(); ++i)
                numbers << list.cell(i, 0);
            EXPECT_EQ(numbers.join(','), "000001,000002,000003,000005");
        })
        .press("&Retornar");
    {
        kit::ScopedBackend use(sb);
        EXPECT_TRUE(CADLOT1());
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(other.line(), "done");
    EXPECT_EQ(other.finish(), 0);
    auto lote = xbase::Table::open(path, xbase::OpenMode::Shared).table;
    lote->goTo(4);
    EXPECT_TRUE(lote->isDeleted());
    EXPECT_EQ(lote->str("COMPLE"), "X");
}

// A run that held the month under its file lock and was put back (it failed, or its
// station died) writes the file back as it was while this screen still has it open: the
// lines it had appended go, and lines appended afterwards take their record numbers. The
// list shows those, not the lines put back out of the file.
TEST_F(EntryList, LinesPutBackOutOfTheFileLeaveTheList)
{
    open();
    const std::string path = t.lote->path();
    auto other = otherStation();
    {
        engine::Recovery run(std::filesystem::path(path).parent_path().string());
        ASSERT_TRUE(run.willChange(path));
        appendWhole(*other, {{"000006", "20240302", "000043", "", 2500, 0, "001", "DO ENCERRAMENTO"},
                             {"000007", "20240313", "", "000051", 0, 3500, "002", "DO ENCERRAMENTO"}});
        rows->refresh();
        ASSERT_EQ(rows->rowCount(), 7);
        ASSERT_TRUE(run.restore());
    }
    appendWhole(*other, {{"000006", "20240320", "000043", "", 4100, 0, "001", "DEPOIS"}});
    rows->refresh();
    EXPECT_EQ(column(0), "000001,000002,000003,000004,000005,000006");
    EXPECT_EQ(rows->cell(5, 6), "41,00");
}
