// Two stations on one month's entries, each in a process of its own: a screen acts on the
// entries it showed, as stored when it acts. What another station keyed, changed or
// deleted meanwhile is told or left alone, never taken along or overwritten.
#include "bookkeeping/entries.h"
#include "bookkeeping/entries_fixture.h"
#include "bookkeeping/grid.h"
#include "kit/browse.h"
#include "kit/dialog.h"
#include "kit/scripted.h"
#include "support/testsupport.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <gtest/gtest.h>

#include <QFile>
#include <fstream>
#include <functional>
#include <memory>

using namespace pemk;
using namespace pemk::bookkeeping;
using namespace pemk::test;

namespace {

// Four complete lines of March 2024 (the grid's guard passes on the last one).
const std::vector<Line> kFour = {
    {"000001", "20240304", "000043", "000051", 10000, 10000, "001", "PAGAMENTO"},
    {"000002", "20240304", "000051", "000124", 5000, 5000, "002", "RECEBIMENTO"},
    {"000003", "20240305", "000124", "005100", 10000, 10000, "001", "FORNECEDOR"},
    {"000004", "20240312", "000051", "000124", 9000, 9000, "001", "TRANSFERENCIA"},
};

class Stations : public Entries {
protected:
    void SetUp() override
    {
        Entries::SetUp();
        makeLote("02", "24");
        makeLote("03", "24", kFour);
        core::CLOSEALL();
        path = xbase::resolvePath(core::tablePath(core::LOTE("03", "24")));
    }
    // The live lines of the month, in record order: number, date, amounts and complement.
    QStringList stored() const
    {
        auto lote = xbase::Table::open(path, xbase::OpenMode::Shared).table;
        QStringList out;
        for (uint32_t r = 1; r <= lote->recCount(); ++r) {
            lote->goTo(r);
            if (!lote->isDeleted())
                out << QString::fromStdString(lote->str("LANCAM") + " " + lote->date("DATALA") + " " +
                                              std::to_string(lote->scaled("VALORD")) + "/" +
                                              std::to_string(lote->scaled("VALORC")) + " " + lote->str("COMPLE"));
        }
        return out;
    }
    // The entry numbers a screen's list shows.
    static QString listed(kit::Dialog& d, const char* browse)
    {
        const auto& list = d.findAs<kit::Browse>(QString::fromLatin1(browse))->source();
        QStringList numbers;
        for (int i = 0; i < list.rowCount(); ++i)
            numbers << list.cell(i, 0);
        return numbers.join(',');
    }
    void run(kit::ScriptBackend& sb, const std::function<void()>& screen)
    {
        {
            kit::ScopedBackend use(sb);
            screen();
        }
        EXPECT_EQ(sb.pendingSteps(), 0u);
    }

    std::string path;
};

// The grid's "Excluir Intervalo" from 1 to 20 while another station keys three entries and
// deletes 000002 between the list read and "Ok": only the entries the list held go; the
// three keyed meanwhile stay, and the one deleted elsewhere is named.
TEST_F(Stations, IntervalDeletesOnlyTheEntriesTheListHeld)
{
    HelperProcess keyer("bookkeeping_keyer", {dir.path(), "B", "3"});
    ASSERT_EQ(keyer.line(), "ready");
    const QString ready = dir.file("ready"), done = dir.file("done");
    HelperProcess deleter("engine_entrydeleter", {QString::fromStdString(path), "2", ready, done});
    ASSERT_TRUE(deleter.started());
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .press("Excluir Intervalo")
        .type("Lançamento Inicial", "1")
        .type("Lançamento Final", "20")
        .call([&](kit::Dialog&) {
            keyer.send("go");
            EXPECT_EQ(keyer.line(), "keyed");
            std::ofstream(ready.toStdString()).put('\n');
        })
        .waitFile(done)
        .press("&Ok")
        .answerYes()
        .expectMessage(kAttention, "O lançamento 000002 foi excluído em outra estação")
        .press("Sai&r")  // the difference finder
        .call([&](kit::Dialog& d) { EXPECT_EQ(listed(d, "Grade"), "000005,000006,000007"); })
        .press("Sai&r");
    run(sb, [] { CADLOT2(); });
    EXPECT_EQ(keyer.finish(), 0);
    EXPECT_EQ(keyer.line(), "") << "the keying station was shown a message";
    EXPECT_EQ(deleter.line(), "done");
    EXPECT_EQ(deleter.finish(), 0);
    EXPECT_EQ(stored(), (QStringList{"000005 20240305 100/100 B-1", "000006 20240305 100/100 B-2",
                                     "000007 20240305 100/100 B-3"}));
}

// The grid's "Edição" on a line another station deleted after the grid showed it: the
// entry is named, the list read again, and no other line is opened or written.
TEST_F(Stations, GridEditOnALineDeletedElsewhereNamesItAndWritesNothing)
{
    const QString ready = dir.file("ready"), done = dir.file("done");
    HelperProcess deleter("engine_entrydeleter", {QString::fromStdString(path), "2", ready, done});
    ASSERT_TRUE(deleter.started());
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .pick("Lançam.", "000002")
        .call([&](kit::Dialog&) { std::ofstream(ready.toStdString()).put('\n'); })
        .waitFile(done)
        .press("&Edição")
        .expectMessage(kAttention, "O lançamento 000002 foi excluído em outra estação")
        .call([&](kit::Dialog& d) { EXPECT_EQ(listed(d, "Grade"), "000001,000003,000004"); })
        .press("Sai&r");
    run(sb, [] { CADLOT2(); });
    EXPECT_EQ(deleter.line(), "done");
    EXPECT_EQ(deleter.finish(), 0);
    for (const kit::Record& r : sb.records())
        EXPECT_FALSE(r.title.contains(QStringLiteral("Alterar"))) << "an entry dialog opened";
    EXPECT_EQ(stored(), (QStringList{"000001 20240304 10000/10000 PAGAMENTO", "000003 20240305 10000/10000 FORNECEDOR",
                                     "000004 20240312 9000/9000 TRANSFERENCIA"}));
}

// "Edição" held open while another station changes the entry's complement: at "Ok" nothing
// is written, the entry is named, and the dialog shows the entry as stored (the day typed
// here gone, the other station's complement there); the next "Ok" writes what it shows.
// The entry screen and the grid alike.
TEST_F(Stations, EditOverAnotherStationsChangeIsToldAndShownAsStored)
{
    struct Case {
        const char* screen;
        const char* column;
        const char* close;
        void (*open)();
        const char* lancam;
        const char* recno;
        const char* day;
    };
    const Case cases[] = {
        {"entry screen", "Lanç.", "&Retornar", [] { CADLOT1(); }, "000002", "2", "04"},
        {"grid", "Lançam.", "Sai&r", [] { CADLOT2(); }, "000003", "3", "05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok")
            .pick(c.column, c.lancam)
            .press("&Edição")
            .type("Dia", "20")
            .call([&](kit::Dialog&) {
                HelperProcess other("engine_entrywriter",
                                    {QString::fromStdString(path), "comple", c.recno, "EDITADO EM B"});
                ASSERT_EQ(other.line(), "done");
                EXPECT_EQ(other.finish(), 0);
            })
            .press("&Ok")
            .expectMessage(kAttention, QStringLiteral("O lançamento %1 foi alterado em outra estação").arg(c.lancam))
            .expectValue("Dia", c.day)
            .expectValue("Complemento", "EDITADO EM B")
            .type("Valor", "12,34")
            .press("&Ok")
            .press(c.close);
        run(sb, c.open);
    }
    EXPECT_EQ(stored(), (QStringList{"000001 20240304 10000/10000 PAGAMENTO", "000002 20240304 1234/1234 EDITADO EM B",
                                     "000003 20240305 1234/1234 EDITADO EM B",
                                     "000004 20240312 9000/9000 TRANSFERENCIA"}));
}

// A single delete over an entry another station changed after the list showed it (the
// entry screen's "E&xcluir", the grid's and its keypad minus): the entry is named and stays
// with the other station's values, and the list shows them.
TEST_F(Stations, SingleDeleteOverAnotherStationsChangeIsToldAndKeepsTheEntry)
{
    struct Case {
        const char* screen;
        const char* column;
        const char* close;
        void (*open)();
        const char* lancam;
        const char* recno;
        std::function<void(kit::ScriptBackend&)> remove;
        const char* browse;
    };
    const Case cases[] = {
        {"entry screen", "Lanç.", "&Retornar", [] { CADLOT1(); }, "000002", "2",
         [](kit::ScriptBackend& sb) { sb.press("E&xcluir"); }, "602"},
        {"grid's button", "Lançam.", "Sai&r", [] { CADLOT2(); }, "000003", "3",
         [](kit::ScriptBackend& sb) { sb.press("E&xcluir"); }, "Grade"},
        {"grid's keypad minus", "Lançam.", "Sai&r", [] { CADLOT2(); }, "000001", "1",
         [](kit::ScriptBackend& sb) { sb.key("Num+-"); }, "Grade"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.screen);
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok")
            .pick(c.column, c.lancam)
            .call([&](kit::Dialog&) {
                HelperProcess other("engine_entrywriter",
                                    {QString::fromStdString(path), "comple", c.recno, "REAPROVEITADO EM B"});
                ASSERT_EQ(other.line(), "done");
                EXPECT_EQ(other.finish(), 0);
            });
        c.remove(sb);
        sb.answerYes()
            .expectMessage(kAttention, QStringLiteral("O lançamento %1 foi alterado em outra estação").arg(c.lancam))
            .call([&](kit::Dialog& d) { EXPECT_TRUE(listed(d, c.browse).contains(c.lancam)); })
            .press(c.close);
        run(sb, c.open);
    }
    EXPECT_EQ(stored(), (QStringList{"000001 20240304 10000/10000 REAPROVEITADO EM B",
                                     "000002 20240304 5000/5000 REAPROVEITADO EM B",
                                     "000003 20240305 10000/10000 REAPROVEITADO EM B",
                                     "000004 20240312 9000/9000 TRANSFERENCIA"}));
}

// The grid's own new line deleted at another station while it is keyed (blank, or with its
// day typed, or the grid read again meanwhile and its cursor shown on another line): the
// next cell names it, and then the grid has no line under its cursor, so that nothing typed
// goes into another entry and nothing asks for a new one, until the user picks a line.
TEST_F(Stations, GridLineDeletedElsewhereLeavesNoLineUnderTheCursor)
{
    struct Case {
        const char* name;
        const char* before;  // typed before the other station deletes the line
        const char* after;   // typed after it (the list read again, without a word)
        const char* meets;   // the cell that meets the deletion: the column and the text
        const char* typed;
    };
    const Case cases[] = {
        {"blank line", "", "", "Dia", "05"},
        {"day typed", "05", "", "Débito", "43"},
        {"list read again first", "05", "Débito", "Crédito", "51"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLote("03", "24", kFour);
        core::CLOSEALL();
        const QString ready = dir.file("ready"), done = dir.file("done");
        QFile::remove(ready);
        QFile::remove(done);
        HelperProcess deleter("engine_entrydeleter", {QString::fromStdString(path), "5", ready, done});
        ASSERT_TRUE(deleter.started());
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok").key("Num++");
        if (*c.before)
            sb.edit("Dia", c.before);
        sb.call([&](kit::Dialog&) { std::ofstream(ready.toStdString()).put('\n'); }).waitFile(done);
        if (*c.after) {
            // A blank cell left: the grid read again, its cursor shown on another line; a
            // click there (as the edit of a cell makes one first) picks no other line.
            sb.edit(c.after, "").pick("Lançam.", "000004");
        }
        sb.edit(c.meets, c.typed)
            .expectMessage(kAttention, "O lançamento 000005 foi excluído em outra estação")
            .call([&](kit::Dialog& d) {
                EXPECT_EQ(listed(d, "Grade"), "000001,000002,000003,000004");
                EXPECT_EQ(d.findAs<kit::Browse>(QStringLiteral("Grade"))->currentRow(), -1);
            })
            .edit("Débito", "43")
            .edit("Valor Débito", "8,00")
            .edit("Crédito", "51")
            .edit("His", "1")
            .edit("Complemento", "A LINE")
            .press("E&xcluir")
            .key("Num+-")
            .press("&Edição")
            // A line picked takes what is typed again.
            .pick("Lançam.", "000004")
            .edit("Complemento", "ESCOLHIDA")
            .answerNo()
            .press("Sai&r")  // the difference finder
            .press("Sai&r");
        run(sb, [] { CADLOT2(); });
        EXPECT_EQ(deleter.line(), "done");
        EXPECT_EQ(deleter.finish(), 0);
        for (const kit::Record& r : sb.messages())
            EXPECT_FALSE(r.text.startsWith(QStringLiteral("Deseja excluir"))) << "a delete was offered";
        int refused = 0;
        for (const kit::Record& r : sb.records())
            refused += r.kind == "refused";
        EXPECT_EQ(refused, 5);
        EXPECT_EQ(stored(), (QStringList{"000001 20240304 10000/10000 PAGAMENTO", "000002 20240304 5000/5000 RECEBIMENTO",
                                         "000003 20240305 10000/10000 FORNECEDOR",
                                         "000004 20240312 9000/9000 ESCOLHIDA"}));
    }
}

// The grid's line deleted at another station (its own new line with the day typed, or an
// entry picked), and the cursor then put on another line without a word (the guard of
// "Di&ferença" read the list again and went back to a line it no longer holds; or a blank
// cell left read it again): a cell typed, "E&xcluir" or the keypad minus names the line and
// leaves the grid with no line under its cursor; no other entry is written or deleted.
TEST_F(Stations, GridActionAfterItsLineWasDeletedElsewhereTouchesNoOtherEntry)
{
    struct Case {
        const char* name;
        const char* line;  // picked; none: a new line, keyed with its day unless `blank`
        std::function<void(kit::ScriptBackend&)> between;  // after the other station's delete
        std::function<void(kit::ScriptBackend&)> act;      // meets the deletion
        bool blank = false;
    };
    const auto finder = [](kit::ScriptBackend& sb) { sb.press("Di&ferença").press("Sai&r"); };
    const auto blankCell = [](kit::ScriptBackend& sb) { sb.edit("Débito", ""); };
    const auto cell = [](kit::ScriptBackend& sb) { sb.edit("Dia", "07"); };
    const auto minus = [](kit::ScriptBackend& sb) { sb.key("Num+-"); };
    const auto button = [](kit::ScriptBackend& sb) { sb.press("E&xcluir"); };
    const Case cases[] = {
        {"new line, the finder, then a cell", nullptr, finder, cell},
        {"entry picked, the finder, then a cell", "000004", finder, cell},
        {"entry picked, the finder, then the keypad minus", "000004", finder, minus},
        {"new line, list read again, then the keypad minus", nullptr, blankCell, minus},
        {"new line, list read again, then Excluir", nullptr, blankCell, button},
        {"new line, list read again, the finder, then a cell", nullptr,
         [&](kit::ScriptBackend& sb) { blankCell(sb), finder(sb); }, cell},
        {"blank new line, list read again, then a cell", nullptr, blankCell, cell, true},
        {"new line, list read again, the interval delete cancelled, then a cell", nullptr,
         [&](kit::ScriptBackend& sb) { blankCell(sb), sb.press("Excluir Intervalo").press("&Cancela"); }, cell},
        {"new line, list read again, the day selection cancelled, then a cell", nullptr,
         [&](kit::ScriptBackend& sb) { blankCell(sb), sb.press("Selecionar Data").press("&Cancela"); }, cell},
        {"new line, list read again, the search cancelled, then a cell", nullptr,
         [&](kit::ScriptBackend& sb) { blankCell(sb), sb.press("&Pesquisar").answerCancel(); }, cell},
        {"new line, list read again, an entry not found, then a cell", nullptr,
         [&](kit::ScriptBackend& sb) {
             blankCell(sb), sb.press("&Pesquisar").answer("99").expectMessage("Informação", "Lançamento não Localizado !!!");
         },
         cell},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        makeLote("03", "24", kFour);
        core::CLOSEALL();
        const QString ready = dir.file("ready"), done = dir.file("done");
        QFile::remove(ready);
        QFile::remove(done);
        const char* recno = c.line ? "4" : "5";
        HelperProcess deleter("engine_entrydeleter", {QString::fromStdString(path), recno, ready, done});
        ASSERT_TRUE(deleter.started());
        kit::ScriptBackend sb;
        sb.type("Mês", "03").type("Ano", "24").press("&Ok");
        if (c.line)
            sb.pick("Lançam.", c.line);
        else
            sb.key("Num++");
        if (!c.line && !c.blank)
            sb.edit("Dia", "05");
        sb.call([&](kit::Dialog&) { std::ofstream(ready.toStdString()).put('\n'); }).waitFile(done);
        c.between(sb);
        c.act(sb);
        sb.expectMessage(kAttention, QStringLiteral("O lançamento %1 foi excluído em outra estação")
                                         .arg(c.line ? c.line : "000005"))
            .call([&](kit::Dialog& d) {
                EXPECT_EQ(d.findAs<kit::Browse>(QStringLiteral("Grade"))->currentRow(), -1);
            })
            .press("Sai&r");
        EXPECT_NO_THROW(run(sb, [] { CADLOT2(); }));
        EXPECT_EQ(deleter.line(), "done");
        EXPECT_EQ(deleter.finish(), 0);
        QStringList kept = {"000001 20240304 10000/10000 PAGAMENTO", "000002 20240304 5000/5000 RECEBIMENTO",
                            "000003 20240305 10000/10000 FORNECEDOR", "000004 20240312 9000/9000 TRANSFERENCIA"};
        if (c.line)
            kept.removeLast();
        EXPECT_EQ(stored(), kept);
    }
}

// The same, the keypad plus then refused (another station's save holds the appends): the
// cursor goes back where it was shown, and a cell typed still names the line gone.
TEST_F(Stations, GridPlusRefusedAfterItsLineWasDeletedElsewhereTouchesNoOtherEntry)
{
    const QString ready = dir.file("ready"), done = dir.file("done");
    HelperProcess deleter("engine_entrydeleter", {QString::fromStdString(path), "5", ready, done});
    ASSERT_TRUE(deleter.started());
    std::unique_ptr<HelperProcess> save;
    xbase::Table::setAppendWait(std::chrono::milliseconds(50));
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok").key("Num++").edit("Dia", "05")
        .call([&](kit::Dialog&) { std::ofstream(ready.toStdString()).put('\n'); })
        .waitFile(done)
        .edit("Débito", "")  // the list read again, the cursor shown on another line
        .call([&](kit::Dialog&) {
            save = std::make_unique<HelperProcess>("xbase_locker",
                                                   QStringList{QString::fromStdString(path), "shared", "append", "1500"});
            ASSERT_EQ(save->line(), "ready");
        })
        .key("Num++")
        .expectMessage(kAttention, "Registro em Uso Na Rede")
        .edit("Dia", "07")
        .expectMessage(kAttention, "O lançamento 000005 foi excluído em outra estação")
        .press("Sai&r");
    EXPECT_NO_THROW(run(sb, [] { CADLOT2(); }));
    xbase::Table::setAppendWait(std::chrono::seconds(10));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->release(), 0);
    EXPECT_EQ(deleter.line(), "done");
    EXPECT_EQ(deleter.finish(), 0);
    EXPECT_EQ(stored(), (QStringList{"000001 20240304 10000/10000 PAGAMENTO", "000002 20240304 5000/5000 RECEBIMENTO",
                                     "000003 20240305 10000/10000 FORNECEDOR",
                                     "000004 20240312 9000/9000 TRANSFERENCIA"}));
}

// "Excluir por período" over the days 04 to 04 while another station moves 000002 to
// another day: the entries still on that day go, and 000002 is named and stays.
TEST_F(Stations, DeleteByFiltersNamesAnEntryChangedOutOfTheSelection)
{
    kit::ScriptBackend sb;
    sb.type("Mês", "03").type("Ano", "24").press("&Ok")
        .call([&](kit::Dialog&) {
            HelperProcess other("engine_entrywriter", {QString::fromStdString(path), "date", "2", "20240320"});
            ASSERT_EQ(other.line(), "done");
            EXPECT_EQ(other.finish(), 0);
        })
        .press("Ex&cluir Período")
        .check("Dia", true).type("4017", "4").type("4018", "4")
        .press("&Confirmar")
        .expectMessage(kAttention, "O lançamento 000002 foi alterado em outra estação")
        .press("&Retornar");
    run(sb, [] { CADLOT1(); });
    EXPECT_EQ(stored(), (QStringList{"000002 20240320 5000/5000 RECEBIMENTO", "000003 20240305 10000/10000 FORNECEDOR",
                                     "000004 20240312 9000/9000 TRANSFERENCIA"}));
}

} // namespace
