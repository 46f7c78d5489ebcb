// The entry screens act on the entry they show: after a change the highlighted row and
// the file's current record are the same entry, the line being keyed in the grid stays
// under the cursor until the cursor leaves it, and the difference finder's day totals,
// kept with the list, give what a walk of the whole month gives.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_delete.h"
#include "bookkeeping/entries_dialog.h"
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/grid.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/table.h"

#include <gtest/gtest.h>
#include <map>

using namespace pemk;
using namespace pemk::bookkeeping;
using namespace pemk::test;

namespace {

// Three entries that every filter of the table keeps (000001 to 000003, complements in
// the reverse order of their numbers) and one that none keeps.
const std::vector<Line> kRent = {
    {"000001", "20240304", "000043", "000051", 10000, 10000, "001", "ALUGUEL C"},
    {"000002", "20240304", "000043", "000051", 10000, 10000, "001", "ALUGUEL B"},
    {"000003", "20240304", "000043", "000051", 10000, 10000, "001", "ALUGUEL A"},
    {"000004", "20240305", "000124", "000043", 20000, 20000, "002", "LUZ"},
};

class Cursor : public Entries {
protected:
    // Every entry of the month by number: its complement, trimmed.
    std::map<std::string, std::string> stored()
    {
        std::map<std::string, std::string> out;
        core::TablePtr t = core::USE(core::LOTE("03", "24"), false);
        t->setOrder("lote1");
        for (t->goTop(); !t->eof(); t->skip())
            out[t->str("LANCAM")] = t->str("COMPLE");
        core::CLOSEALL();
        return out;
    }
    // The entry of the list's highlighted row.
    static QString highlighted(kit::Dialog& d, const char* browse)
    {
        const kit::Browse& b = *d.findAs<kit::Browse>(browse);
        return b.source().cell(b.currentRow(), 0);
    }
};

enum class Next { Edit, Delete };

// Checks that the next action changed or deleted the entry `target` and no other.
void expectActedOn(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after,
                   const QString& target, Next next)
{
    const std::string t = target.toStdString();
    ASSERT_TRUE(before.count(t)) << t;
    for (const auto& [lancam, comple] : before) {
        SCOPED_TRACE(lancam);
        if (lancam != t) {
            ASSERT_TRUE(after.count(lancam));
            EXPECT_NE(after.at(lancam), "EDITADO");
        } else if (next == Next::Delete) {
            EXPECT_FALSE(after.count(lancam));
        } else {
            ASSERT_TRUE(after.count(lancam));
            EXPECT_EQ(after.at(lancam), "EDITADO");
        }
    }
}

} // namespace

// Entry screen: a filter on a column, with or without an order, and "Edição" taking the
// highlighted entry out of the filter. The entry leaves the list, the highlight goes to
// the next entry shown (the last one when it was the last), and "Edição" or "Excluir"
// then acts on the highlighted entry.
TEST_F(Cursor, EditThatLeavesTheFilterHandsTheHighlightToTheNextEntry)
{
    struct Filter {
        const char* header;  // the column's header in the script
        const char* value;   // typed in "Informe"
        const char* field;   // the edit dialog's field that takes the entry out
        const char* edited;
    };
    const Filter filters[] = {
        {"Dia", "04", "Dia", "06"},
        {"#3", "43", "Débito", "124"},             // debit code
        {"Débito", "CAIXA G", "Débito", "51"},     // debit name
        {"#5", "51", "Crédito", "43"},             // credit code
        {"Valor", "100,00", "Valor", "300,00"},
        {"Cód.", "001", "Histórico", "002"},
        {"Histórico", "PAGAM", "Histórico", "002"},
        {"Complemento", "ALUGUEL", "Complemento", "OUTRO"},
    };
    struct Order {
        const char* header;  // none: the entry numbers
        const char* target;  // the entry edited out of the filter
        const char* next;    // the entry highlighted then
    };
    const Order orders[] = {
        {nullptr, "000002", "000003"},
        {"Complemento", "000002", "000001"},  // 000003, 000002, 000001
        {nullptr, "000003", "000002"},        // the last row: the one before it
    };
    for (const Filter& f : filters)
        for (const Order& o : orders)
            for (Next next : {Next::Edit, Next::Delete}) {
                SCOPED_TRACE(std::string(f.header) + " order " + (o.header ? o.header : "-") + " target " + o.target +
                             (next == Next::Edit ? " Edição" : " Excluir"));
                makeLote("02", "24");
                makeLote("03", "24", kRent);
                const auto before = stored();
                QString afterMove, beforeNext;
                int rowsAfterMove = -1;
                kit::ScriptBackend sb;
                sb.type("Mês", "03").type("Ano", "24").press("&Ok");
                if (o.header)
                    sb.header(o.header).press("Ordem");
                sb.header(f.header).press("Filtrar").type("Informe", f.value).press("&Confirmar")
                    .pick("Lanç.", o.target)
                    .press("&Edição").type(f.field, f.edited).press("&Ok")
                    .call([&](kit::Dialog& d) {
                        afterMove = highlighted(d, "602");
                        rowsAfterMove = d.findAs<kit::Browse>("602")->source().rowCount();
                    });
                if (next == Next::Edit)
                    sb.press("&Edição").type("Complemento", "EDITADO").press("&Ok");
                else
                    sb.press("E&xcluir").answerYes().press("Sai&r");
                sb.press("&Retornar");
                {
                    kit::ScopedBackend use(sb);
                    EXPECT_TRUE(CADLOT1());
                }
                EXPECT_EQ(sb.pendingSteps(), 0u);
                EXPECT_EQ(rowsAfterMove, 2);
                EXPECT_EQ(afterMove, QString(o.next));
                expectActedOn(before, stored(), afterMove, next);
            }
}

// The issue's own sequence: the file keeps 000002 (edited out of the filter) and loses
// 000003, the entry the list highlighted.
TEST_F(Cursor, DeleteAfterAnEditOutOfTheFilterDeletesTheListedEntry)
{
    makeLote("02", "24");
    makeLote("03", "24",
             {{"000001", "20240301", "000043", "000051", 10000, 10000, "002", "CONTA DE LUZ"},
              {"000002", "20240304", "000043", "000051", 10000, 10000, "", "ALUGUEL MARCO"},
              {"000003", "20240304", "000043", "000051", 10000, 10000, "", "ALUGUEL MARCO"},
              {"000004", "20240305", "000124", "000043", 20000, 20000, "002", "AGUA"}});
    // "Histórico" is the standard text's name: a blank code has none, so the filter is on
    // the complement here, as the "ALUGUEL" reads.
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .header("Complemento").press("Filtrar").type("Informe", "ALUGUEL").press("&Confirmar")
        .pick(0)
        .press("&Edição").type("Histórico", "001").type("Complemento", "PAGO").press("&Ok")
        .press("E&xcluir").answerYes().press("Sai&r")
        .press("&Retornar");
    {
        kit::ScopedBackend use(sb);
        EXPECT_TRUE(CADLOT1());
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    const auto left = stored();
    EXPECT_TRUE(left.count("000002"));
    EXPECT_FALSE(left.count("000003"));
    EXPECT_EQ(left.size(), 3u);
}

// Grid: a "Dia" cell taking the line out of the day selected, or elsewhere in the date
// order. The line stays on its row under the cursor; "Edição" or "Excluir" then acts on
// it, the entry highlighted.
TEST_F(Cursor, GridLineStaysUnderTheCursorUntilTheCursorLeavesIt)
{
    const std::vector<Line> month = {
        {"000001", "20240305", "000043", "000051", 10000, 10000, "001", "A"},
        {"000002", "20240305", "000043", "000051", 10000, 10000, "001", "B"},
        {"000003", "20240305", "000043", "000051", 10000, 10000, "001", "C"},
        {"000004", "20240306", "000043", "000051", 10000, 10000, "001", "D"},
    };
    struct Case {
        const char* day;    // "Selecionar Data"; none: every line
        const char* order;  // "Ordem Pesquisa"
    };
    const Case cases[] = {{"05", "Lançamento"}, {"05", "Data"}, {nullptr, "Data"}};
    for (const Case& c : cases)
        for (Next next : {Next::Edit, Next::Delete}) {
            SCOPED_TRACE(std::string(c.day ? c.day : "-") + " " + c.order + (next == Next::Edit ? " Edição" : " Excluir"));
            makeLote("02", "24");
            makeLote("03", "24", month);
            const auto before = stored();
            int rowBefore = -1, rowAfter = -1;
            QString shown;
            kit::ScriptBackend sb;
            sb.type("Mês", "03").type("Ano", "24").press("&Ok").choose("Ordem Pesquisa", c.order);
            if (c.day)
                sb.press("Selecionar Data").type("Dia", c.day).press("&Ok");
            sb.pick("Lançam.", "000002")
                .call([&](kit::Dialog& d) { rowBefore = d.findAs<kit::Browse>("Grade")->currentRow(); })
                .edit("Dia", "07")
                .call([&](kit::Dialog& d) {
                    rowAfter = d.findAs<kit::Browse>("Grade")->currentRow();
                    shown = highlighted(d, "Grade");
                });
            if (next == Next::Edit)
                sb.press("&Edição").type("Complemento", "EDITADO").press("&Ok");
            else
                sb.press("E&xcluir").answerYes().press("Sai&r");
            sb.press("Sai&r");
            {
                kit::ScopedBackend use(sb);
                CADLOT2();
            }
            EXPECT_EQ(sb.pendingSteps(), 0u);
            EXPECT_EQ(rowAfter, rowBefore);
            EXPECT_EQ(shown, "000002");
            expectActedOn(before, stored(), shown, next);
        }
}

// The sequence: with day 05 selected, "Dia" 06 then "Débito" 000124 go into the
// same entry, 000001 untouched; once the cursor leaves it, the line leaves the selection.
TEST_F(Cursor, GridCellAfterADayOutOfTheSelectionGoesIntoTheSameEntry)
{
    makeLote("02", "24");
    makeLote("03", "24",
             {{"000001", "20240305", "000043", "000051", 10000, 10000, "001", "A"},
              {"000002", "20240305", "000043", "000051", 10000, 10000, "001", "B"},
              {"000003", "20240305", "000043", "000051", 10000, 10000, "001", "C"}});
    QString keyed;
    int rowsKeying = -1, rowsLeft = -1;
    QString afterLeaving;
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .press("Selecionar Data").type("Dia", "05").press("&Ok")
        .pick("Lançam.", "000002")
        .edit("Dia", "06")
        .edit("Débito", "000124")
        .call([&](kit::Dialog& d) {
            keyed = highlighted(d, "Grade");
            rowsKeying = d.findAs<kit::Browse>("Grade")->source().rowCount();
        })
        .pick("Lançam.", "000003")
        .call([&](kit::Dialog& d) {
            rowsLeft = d.findAs<kit::Browse>("Grade")->source().rowCount();
            afterLeaving = highlighted(d, "Grade");
        })
        .press("Sai&r");
    {
        kit::ScopedBackend use(sb);
        CADLOT2();
    }
    EXPECT_EQ(sb.pendingSteps(), 0u);
    EXPECT_EQ(keyed, "000002");
    EXPECT_EQ(rowsKeying, 3);
    EXPECT_EQ(rowsLeft, 2);
    EXPECT_EQ(afterLeaving, "000003");
    core::TablePtr t = core::USE(core::LOTE("03", "24"), false);
    t->setOrder("lote1");
    ASSERT_TRUE(t->seek("000001"));
    EXPECT_EQ(t->str("CONTAD"), "000043");
    EXPECT_EQ(t->date("DATALA"), "20240305");
    ASSERT_TRUE(t->seek("000002"));
    EXPECT_EQ(t->str("CONTAD"), "000124");
    EXPECT_EQ(t->date("DATALA"), "20240306");
    core::CLOSEALL();
}

// ---- the finder's day totals ----

namespace {

class Totals : public Entries {
protected:
    void open(const std::vector<Line>& lines)
    {
        makeLote("03", "24", lines);
        openScreenTables();
        rows = std::make_unique<EntryRows>(*t.lote, *t.plapesq, *t.hispesq);
        browse = &host.browse(0, 0, 100, 100, *rows);
        ctx = std::make_unique<EntryContext>(EntryContext{t, *rows, *browse});
    }
    // The finder from the kept totals and from a walk of the month; the list's position
    // kept across the walk.
    void expectSameAsAWalk()
    {
        const uint32_t recno = t.lote->recNo();
        const int order = t.lote->order();
        const FinderResult kept = finderFromRows(*rows);
        const FinderResult walked = finderByWalk(*t.lote);
        t.lote->setOrder(order);
        if (recno <= t.lote->recCount())
            t.lote->goTo(recno);
        EXPECT_EQ(kept.days.size(), walked.days.size());
        EXPECT_EQ(kept.messages, walked.messages);
        EXPECT_TRUE(kept == walked);
    }
    void run(const std::function<void(kit::ScriptBackend&)>& steps, const std::function<void()>& action)
    {
        kit::ScriptBackend sb;
        steps(sb);
        kit::ScopedBackend use(sb);
        action();
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }

    kit::Dialog host{"host", 100, 100};
    kit::Browse* browse = nullptr;
    std::unique_ptr<EntryRows> rows;
    std::unique_ptr<EntryContext> ctx;
};

} // namespace

// After deletions, edits, keying, grid cells, another station's line and a filter, the
// finder's days and messages from the kept totals are a walk's.
TEST_F(Totals, FinderFromTheKeptTotalsIsAWalksAfterEveryChange)
{
    open({
        {"000001", "20240304", "000043", "", 10000, 0, "001", "A"},
        {"000002", "20240304", "", "000051", 0, 5000, "002", "B"},
        {"000003", "20240305", "000124", "005100", 10000, 9000, "", ""},
        {"000004", "20240312", "", "", 700, 300, "001", "SEM CONTAS"},
        {"000005", "20240312", "000051", "000124", 10000, 10000, "001", "X"},
        {"000006", "20240331", "000043", "000051", 15000, 15000, "", "Y"},
    });
    const FinderResult first = finderFromRows(*rows);
    EXPECT_EQ(first.days, (std::vector<FinderResult::Day>{{"04/03/2024", base::Money::fromCents(5000)},
                                                          {"05/03/2024", base::Money::fromCents(1000)},
                                                          {"12/03/2024", base::Money::fromCents(400)},
                                                          {"31/03/2024", base::Money()}}));
    EXPECT_EQ(first.messages,
              (QStringList{"Atenção lançamento:000004,com valores no débito, com código reduzido em branco",
                           "Atenção lançamento:000004,com valores no Crédito, com código reduzido em branco"}));
    expectSameAsAWalk();

    // A deletion, the last line of a day (the day goes), a line without accounts.
    const auto remove = [&](const char* lancam) {
        browse->pick(0, lancam);
        run([](kit::ScriptBackend& sb) { sb.answerYes().press("Sai&r"); }, [&] { CADLOT1EXC(*ctx); });
        expectSameAsAWalk();
    };
    remove("000002");
    remove("000006");
    remove("000004");

    // An edit to another day, and an amount.
    browse->pick(0, "000003");
    run([](kit::ScriptBackend& sb) { sb.type("Dia", "20").type("Valor", "55,55").type("Histórico", "1").press("&Ok"); },
        [&] { CADLOT1ALT(*ctx); });
    expectSameAsAWalk();

    // Keyed entries, one of them on a new day.
    run([](kit::ScriptBackend& sb) {
        sb.type("Dia", "21").type("Débito", "124").type("Crédito", "5100").type("Valor", "30").type("Histórico", "1")
            .press("&Ok").type("Dia", "04").type("Débito", "51").press("&Ok").press("&Cancela");
    }, [&] { CADLOT1INC(*ctx); });
    expectSameAsAWalk();

    // Grid cells: an appended line without a date (a day of its own), then dated, with
    // an amount on a side without an account.
    GridRows source(*rows);
    kit::Browse& grid = host.browse(0, 0, 100, 100, source);
    GridScreen g{EntryContext{t, *rows, grid, &host}, source, EntryValues{}};
    run([](kit::ScriptBackend&) {}, [&] { CADLOT2_INCLUIR(g); });
    expectSameAsAWalk();
    run([](kit::ScriptBackend&) {}, [&] {
        CADLOT2_SALVADIA(g, "12");
        CADLOT2_SALVACONTAD(g, "43", false);
        CADLOT2_SALVAVALORD(g, "12,34");
    });
    expectSameAsAWalk();
    run([](kit::ScriptBackend&) {}, [&] { CADLOT2_SALVADIA(g, "04"); });
    expectSameAsAWalk();

    // Another station's line and change, read at the finder; a filter reads the list again.
    const QString path = QString::fromStdString(t.lote->path());
    {
        HelperProcess other("engine_entrywriter", {path, "add", "20240320", "", "000051", "2500"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    {
        HelperProcess other("engine_entrywriter", {path, "amount", "1", "7777"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    expectSameAsAWalk();
    rows->setFilter(2, "43");
    expectSameAsAWalk();
    browse->pick(0, "000001");
    run([](kit::ScriptBackend& sb) { sb.answerYes().press("Sai&r"); }, [&] { CADLOT1EXC(*ctx); });
    expectSameAsAWalk();
}

// A filtered list that shows nothing stands past the end of the file. Lines another
// station appends meanwhile are read as added lines: the one the filter keeps is shown
// and highlighted, and it is the entry "Excluir" then deletes, not the hidden line that
// took the record number the end stood at.
TEST_F(Totals, LinesAppendedElsewhereToAnEmptyFilteredListTakeTheHighlightAndTheRecord)
{
    open({
        {"000001", "20240304", "000043", "000051", 10000, 10000, "001", "A"},
        {"000002", "20240305", "000043", "000051", 20000, 20000, "001", "B"},
    });
    rows->setFilter(2, "124");  // debit code: no line yet
    ASSERT_EQ(rows->rowCount(), 0);
    const QString path = QString::fromStdString(t.lote->path());
    for (const char* debit : {"000051", "000124"}) {
        HelperProcess other("engine_entrywriter", {path, "add", "20240320", debit, "000043", "2500"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    const int generation = rows->generation();
    rows->refresh();
    EXPECT_EQ(rows->generation(), generation);  // read as added lines, not the month again
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->cell(0, 0), "000004");
    EXPECT_EQ(rows->recnoAt(rows->currentRow()), t.lote->recNo());
    expectSameAsAWalk();
    run([](kit::ScriptBackend& sb) { sb.answerYes().press("Sai&r"); }, [&] { CADLOT1EXC(*ctx); });
    std::map<std::string, bool> deleted;
    for (uint32_t r = 1; r <= t.lote->recCount(); ++r) {
        t.lote->goTo(r);
        deleted[t.lote->str("LANCAM")] = t.lote->isDeleted();
    }
    EXPECT_EQ(deleted, (std::map<std::string, bool>{
                           {"000001", false}, {"000002", false}, {"000003", false}, {"000004", true}}));
    // On a line another station appended, not read yet (the keying leaves the file on the
    // last number): the refreshed list keeps the file there and highlights it.
    {
        HelperProcess other("engine_entrywriter", {path, "add", "20240320", "000124", "000043", "2500"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    ASSERT_FALSE(rows->hasFilter());
    t.lote->goTo(t.lote->recCount());
    rows->refresh();
    EXPECT_EQ(t.lote->recNo(), 5u);
    EXPECT_EQ(rows->recnoAt(rows->currentRow()), 5u);
}

// Grid, date order, day 05 selected: the line being keyed has left the day, and another
// station appends lines meanwhile. They are read as added lines in their places; the
// line being keyed stays on its row and takes the next cell, the finder's totals are a
// walk's, and once the cursor leaves it the rows are the day's lines in date order.
TEST_F(Totals, LineKeptOnItsRowWhileAnotherStationsLinesArrive)
{
    open({
        {"000001", "20240305", "000043", "000051", 10000, 10000, "001", "A"},
        {"000002", "20240305", "000043", "000051", 10000, 10000, "001", "B"},
        {"000003", "20240305", "000043", "000051", 10000, 10000, "001", "C"},
        {"000004", "20240306", "000043", "000051", 10000, 10000, "001", "D"},
    });
    rows->setTag("lote2");
    rows->setFilter(1, "05");
    GridRows source(*rows);
    kit::Browse& grid = host.browse(0, 0, 100, 100, source);
    GridScreen g{EntryContext{t, *rows, grid, &host}, source, EntryValues{}};
    ASSERT_TRUE(grid.pick(0, "000002"));
    const auto shown = [&] {
        QStringList out;
        for (int r = 0; r < rows->rowCount(); ++r)
            out << rows->cell(r, 0);
        return out;
    };
    run([](kit::ScriptBackend&) {}, [&] { CADLOT2_SALVADIA(g, "07"); });
    ASSERT_EQ(rows->keptLine(), 2u);
    EXPECT_EQ(shown(), (QStringList{"000001", "000002", "000003"}));
    const QString path = QString::fromStdString(t.lote->path());
    for (const char* date : {"20240305", "20240304", "20240305"}) {
        HelperProcess other("engine_entrywriter", {path, "add", date, "000051", "000043", "2500"});
        ASSERT_EQ(other.line(), "done");
        EXPECT_EQ(other.finish(), 0);
    }
    const int generation = rows->generation();
    run([](kit::ScriptBackend&) {}, [&] { CADLOT2_SALVACONTAD(g, "124", false); });
    EXPECT_EQ(rows->generation(), generation);  // the appends read as added lines
    EXPECT_EQ(rows->keptLine(), 2u);
    EXPECT_EQ(rows->cell(rows->currentRow(), 0), "000002");
    EXPECT_EQ(rows->currentRow(), 1);  // the line keyed stays on its row
    EXPECT_EQ(rows->recnoAt(rows->currentRow()), t.lote->recNo());
    expectSameAsAWalk();
    EXPECT_EQ(rows->cell(rows->currentRow(), 0), "000002");
    ASSERT_TRUE(grid.pick(0, "000003"));
    EXPECT_EQ(rows->keptLine(), 0u);
    EXPECT_EQ(shown(), (QStringList{"000001", "000003", "000005", "000007"}));
    t.lote->goTo(2);
    EXPECT_EQ(t.lote->str("CONTAD"), "000124");
    EXPECT_EQ(t.lote->date("DATALA"), "20240307");
}

// "Edição" left with "&Cancela" after another station changed that entry out of the
// filter: the entry is no longer listed, and the highlight and the file's current record
// go together to the next entry shown, the one "Excluir" then deletes.
TEST_F(Totals, EditCancelledAfterTheEntryLeftTheFilterElsewhereKeepsTheHighlightOnTheRecord)
{
    open({
        {"000001", "20240304", "000043", "000051", 10000, 10000, "001", "A"},
        {"000002", "20240304", "000043", "000051", 10000, 10000, "001", "B"},
        {"000003", "20240304", "000043", "000051", 10000, 10000, "001", "C"},
        {"000004", "20240305", "000043", "000051", 20000, 20000, "001", "D"},
    });
    rows->setFilter(6, {}, base::Money::fromCents(10000));
    ASSERT_EQ(rows->rowCount(), 3);
    ASSERT_TRUE(browse->pick(0, "000002"));
    const QString path = QString::fromStdString(t.lote->path());
    run([&](kit::ScriptBackend& sb) {
        sb.call([&](kit::Dialog&) {
              HelperProcess other("engine_entrywriter", {path, "amount", "2", "7777"});
              ASSERT_EQ(other.line(), "done");
              EXPECT_EQ(other.finish(), 0);
          })
            .press("&Cancela");
    }, [&] { CADLOT1ALT(*ctx); });
    rows->refresh();  // as the screen does after every action
    ASSERT_EQ(rows->rowCount(), 2);
    EXPECT_EQ(rows->cell(rows->currentRow(), 0), "000003");
    EXPECT_EQ(rows->recnoAt(rows->currentRow()), t.lote->recNo());
}
