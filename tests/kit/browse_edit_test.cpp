// In-cell editing of a browse with a cell cursor, its header menu, and the
// wait box's text changes, through the scripted back-end.
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/scripted.h"

#include <gtest/gtest.h>

QT_BEGIN_NAMESPACE
#include "support/qstringprint.h"
QT_END_NAMESPACE

using namespace pemk::kit;

namespace {

// Two lines of code, amount and note; the amount is editable only on a line with
// a code, the note only on a line with an amount.
struct Sheet {
    ListSource rows{{{"", "", ""}, {"", "", ""}}};
    Dialog dlg{"Planilha", 400, 300};
    Browse* b = nullptr;
    std::vector<QString> saves;

    Sheet()
    {
        b = &dlg.browse(0, 0, 300, 200, rows);
        b->cellCursor = true;
        b->addColumn("Código").addColumn("Valor").addColumn("Nota");
        Column& code = b->column(0);
        code.picture = "@E 999";
        code.editWhen = [](int) { return true; };
        code.button = true;
        code.valid = [](QString& t) {
            if (t.trimmed() == "0") {
                MsgInfo("Código zero.", "Informação");
                return false;
            }
            t = t.trimmed().rightJustified(3, u'0');
            return true;
        };
        code.save = [this](const QString& t, bool button) {
            const QString v = button ? QStringLiteral("999") : t;
            saves.push_back(QStringLiteral("code %1%2").arg(v, button ? " (button)" : ""));
            rows.setCell(rows.currentRow(), 0, v);
        };
        b->column(1).editWhen = [this](int r) { return !rows.cell(r, 0).isEmpty(); };
        b->column(2).picture = "@!";
        b->column(2).editWidth = 5;
        b->column(2).editWhen = [this](int r) { return !rows.cell(r, 1).isEmpty(); };
        rows.editable = {1, 2};
        b->column(1).colours = [this](int r) {
            return CellColours{rows.cell(r, 1).startsWith('-') ? QColor(255, 0, 0) : QColor(0, 0, 0), {}, {}, {}};
        };
        dlg.button(250, 10, "Sair", 50, 17, [this] { dlg.end(IdOk); });
    }
};

TEST(BrowseEdit, CellsTakeTheirPictureWhenAndValidAndTheCursorMovesOn)
{
    Sheet s;
    std::vector<int> cursor;
    const auto where = [&](Dialog&) {
        cursor.push_back(s.b->currentRow());
        cursor.push_back(s.b->currentColumn());
    };
    ScriptBackend sb;
    sb.edit("Valor", "5")          // no code yet: refused
        .edit("Código", "0")       // VALID refuses: no save, the cursor stays
        .call(where)
        .edit("Código", "7x")      // digits only, zero-filled by the VALID
        .call(where)
        .edit("Valor", "-12,50")
        .edit("Nota", "abcdefgh")  // upper-cased and cut to five
        .call(where)               // past the line's last cell: the next line's first
        .cellButton("#1")
        .call(where)
        .edit("#3", "x")           // no amount on that line: refused
        .press("Sair");
    ScopedBackend use(sb);
    s.dlg.exec();
    EXPECT_EQ(s.saves, (std::vector<QString>{"code 007", "code 999 (button)"}));
    EXPECT_EQ(s.rows.rows()[0], (QStringList{"007", "-12,50", "ABCDE"}));
    EXPECT_EQ(cursor, (std::vector<int>{0, 0, 0, 1, 1, 0, 1, 1}));
    int refusals = 0;
    for (const auto& r : sb.records())
        refusals += r.kind == "refused";
    EXPECT_EQ(refusals, 3);
    EXPECT_EQ(s.b->columns()[1].colours(0).fore, QColor(255, 0, 0));
}

TEST(BrowseEdit, HeaderRightClickAndWaitTexts)
{
    Sheet s;
    std::vector<int> clicked;
    s.b->onHeaderMenu = [&](int column, int, int) {
        clicked.push_back(column);
        MsgRun("Aguarde", "Processando", [] { backend().setWaitText("Passo 2"); });
    };
    ScriptBackend sb;
    sb.header("Nota").header("#2").press("Sair");
    ScopedBackend use(sb);
    s.dlg.exec();
    EXPECT_EQ(clicked, (std::vector<int>{2, 1}));
    std::vector<QString> texts;
    for (const auto& r : sb.records())
        if (r.kind == "waittext")
            texts.push_back(r.toLine());
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts.front(), Record({"waittext", "Processando", "Passo 2"}).toLine());
    // Without a menu the click does nothing.
    Sheet plain;
    ScriptBackend sb2;
    sb2.header("Nota").press("Sair");
    ScopedBackend use2(sb2);
    plain.dlg.exec();
    EXPECT_EQ(sb2.records().back().kind, "refused");
}

} // namespace
