// Browse, choices, main window and progress dialog through the scripted back-end.
#include "base/picture.h"
#include "kit/dialog.h"
#include "kit/mainwindow.h"
#include "kit/messages.h"
#include "kit/progress.h"
#include "kit/scripted.h"

#include <gtest/gtest.h>

using namespace pemk::kit;

namespace {

// Two orders over the same rows: by code and by name.
class CompanySource : public ListSource {
public:
    // Three rows of code, name and value, in code order; only column 2 is listed as editable, so
    // the script's edit of "Nome" is refused.
    CompanySource() : ListSource({{"01", "BETA LTDA", "10,00"}, {"02", "ALFA SA", "5,00"}, {"03", "GAMA ME", "1,50"}})
    {
        editable = {2};
    }
    // Each order's index is also the column it sorts by: 0 sorts by code, 1 by name.
    QStringList orders() const override { return {"Código", "Nome"}; }
    int currentOrder() const override { return order_; }
    void setOrder(int o) override
    {
        order_ = o;
        // A plain string compare on column o; the order by name gives ALFA SA, BETA LTDA, GAMA ME.
        // Then goTo(0) puts the source on the first row, which is why the "Código" order below
        // leaves row 0 current.
        std::stable_sort(rows().begin(), rows().end(),
                         [o](const QStringList& a, const QStringList& b) { return a[o] < b[o]; });
        goTo(0);
    }
    // Only the value column has a total; other columns get nullopt.
    std::optional<QString> total(int column) const override
    {
        if (column != 2)
            return std::nullopt;
        double t = 0;
        for (int r = 0; r < rowCount(); ++r)
            t += QString(cell(r, 2)).replace(',', '.').toDouble();
        return QString::number(t, 'f', 2).replace('.', ',');
    }

private:
    int order_ = 0;
};

} // namespace

TEST(ScriptedBrowse, PickOrderActivateAndEditCells)
{
    CompanySource src;
    Dialog dlg("Cadastro de Empresas", 500, 300);
    Browse& b = dlg.browse(10, 10, 400, 200, src);
    b.addColumn("Código", 50).addColumn("Nome", 200).addColumn("Valor", 80, Qt::AlignRight);
    QStringList changes, opened;
    b.onChange = [&] { changes << src.cell(src.currentRow(), 0); };
    b.onActivate = [&] { opened << src.cell(src.currentRow(), 1); };
    b.validEdit = [](int, int, QString& text) {
        if (text.trimmed().isEmpty()) {
            MsgAlert("Valor em branco");
            return false;
        }
        text = text.trimmed();
        return true;
    };
    dlg.orderSelector(10, 420, 70, 20, b);
    dlg.button(250, 10, "Sai&r", 50, 17, [&] { dlg.end(); });

    ScriptBackend sb;
    // Trace: pick(2) is code 03 and opens GAMA ME. Ordering by name moves GAMA ME to row 2, and
    // the pick of "gama me" matches it regardless of case. The blank edit is refused with an
    // alert, and the order by code puts GAMA ME back at row 2 with "7,25".
    sb.pick(2).activate()
        .choose("Ordem", "Nome")  // the order selector: by name, first row
        .expectValue("Ordem", "Nome")
        .pick("Nome", "gama me").edit("Valor", " 7,25 ")
        .edit("Valor", "   ")          // refused with its message
        .edit("Nome", "X")             // not an editable column
        .order("Código")
        .call([&](Dialog&) {
            EXPECT_EQ(src.currentRow(), 0);
            EXPECT_EQ(src.cell(0, 1), "BETA LTDA");
            EXPECT_EQ(src.total(2), QString("22,25"));
        })
        .press("Sair");
    ScopedBackend use(sb);
    dlg.exec();
    // Only the two picks are recorded; the order changes add nothing to changes.
    EXPECT_EQ(changes, (QStringList{"03", "03"}));
    EXPECT_EQ(opened, QStringList{"GAMA ME"});
    EXPECT_EQ(src.cell(2, 2), "7,25");
    const auto recs = sb.records();
    // Record 0 precedes the alert; then come the alert and the two refused edits.
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[1].toLine(), R"(alert "Atenção" "Valor em branco")");
    EXPECT_EQ(recs[2].kind, "refused");  // the blank value
    EXPECT_EQ(recs[3].kind, "refused");  // the name column
}

TEST(ScriptedBrowse, BadPicksAreScriptErrors)
{
    CompanySource src;
    // Each setup holds one bad pick: row 3 past the three rows, a name no row has, and a column
    // the browse lacks.
    for (auto setup : std::vector<std::function<void(ScriptBackend&)>>{
             [](ScriptBackend& s) { s.pick(3); },
             [](ScriptBackend& s) { s.pick("Nome", "DELTA"); },
             [](ScriptBackend& s) { s.pick("Cidade", "X"); }}) {
        // A fresh dialog and backend per case, so the error comes from this setup alone.
        Dialog dlg("Lista", 300, 200);
        dlg.browse(0, 0, 200, 100, src).addColumn("Código").addColumn("Nome");
        ScriptBackend sb;
        setup(sb);
        ScopedBackend use(sb);
        EXPECT_THROW(dlg.exec(), ScriptError);
    }
}

TEST(ScriptedChoices, ComboRadioAndCheck)
{
    bool sound = false, skip = true;
    int kind = -1;
    Dialog dlg("Opções", 300, 200);
    int chosen = 0;
    Combo& cb = dlg.combo(10, 10, {"Analítico", "Sintético"}, &chosen, 100);
    cb.setName("tipo");
    cb.onChange = [&](int i) { kind = i; };
    double total = 1234.5;
    dlg.say(60, 10, [&] { return pemk::base::transform(total, u"@E 9,999.99"); }).setName("total");
    Radio& r = dlg.radio(40, 10, {"&Mensal", "&Anual"}, 0, 100);
    r.setName("periodo");
    dlg.check(80, 10, "Som de Abertura", sound);
    Check& ck = dlg.check(100, 10, "Não Verificar Atualização", skip);
    ck.when = [&] { return sound; };
    dlg.okButton(150, 10);
    ScriptBackend sb;
    // The first check is refused because ck.when reads sound, which is still false; it succeeds
    // once "Som de Abertura" is on.
    sb.check("Não Verificar Atualização", false)  // disabled while the sound is off
        .choose("tipo", "sintético").choose("periodo", "Anual").check("Som de Abertura", true)
        .check("Não Verificar Atualização", false).expectValue("periodo", "&Anual")
        .expectValue("total", "1.234,50")
        .call([&](Dialog&) { total = 2; })
        .tab()  // any action refreshes the says
        .expectValue("total", "    2,00")
        .press("&Ok");
    ScopedBackend use(sb);
    EXPECT_EQ(dlg.exec(), IdOk);
    EXPECT_EQ(kind, 1);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(cb.currentText(), "Sintético");
    EXPECT_EQ(r.current(), 1);
    EXPECT_TRUE(sound);
    EXPECT_FALSE(skip);
    EXPECT_EQ(sb.records()[1].kind, "refused");
    // A combo whose only item is "A" has no "B", so the choice is a script error.
    EXPECT_THROW(
        {
            Dialog d2("x", 10, 10);
            d2.combo(0, 0, {"A"}, 0, 10).setName("c");
            ScriptBackend s2;
            s2.choose("c", "B");
            ScopedBackend u2(s2);
            d2.exec();
        },
        ScriptError);
}

TEST(ScriptedMainWindow, MenusButtonsAndClosing)
{
    QStringList ran;
    bool posted = false;
    MainWindow win("Pemk - Sistema Contabil");
    MenuItem& manut = win.menu().submenu("&Manutenção");
    manut.add("&Históricos", [&] { ran << "CADHIS1"; }, "Cadastro de Históricos");
    manut.addSeparator();
    MenuItem& posting = manut.add("&Digitação Contabilidade", [&] { ran << "CADLOT1"; });
    // The posting item and the bar button stay disabled until the monthly balance sets posted.
    posting.when = [&] { return posted; };
    MenuItem& rel = win.menu().submenu("&Relatórios").submenu("&Balancetes");
    rel.add("&Mensal", [&] {
        ran << "BAL";
        posted = true;
    });
    win.addButton("Digitação", "RES_DIGITA", "Lançamentos", [&] { ran << "button"; }).when = [&] { return posted; };
    win.canClose = [] { return MsgYesNo("Confirma Saida do Programa ?", "Confirmação"); };

    ScriptBackend sb;
    // Menu paths match with or without the "&" markers. The first esc asks canClose, gets No and
    // the window stays; the second gets Yes and closes it.
    sb.menu("Manutenção/Históricos")
        .menu("Manutenção/Digitação Contabilidade")   // disabled
        .press("Digitação")                           // disabled
        .menu("Relatórios/Balancetes/Mensal")
        .menu("&Manutenção/&Digitação Contabilidade")
        .press("Digitação")
        .esc().answerNo()
        .esc().answerYes();
    ScopedBackend use(sb);
    win.exec();
    EXPECT_EQ(ran, (QStringList{"CADHIS1", "BAL", "CADLOT1", "button"}));
    EXPECT_EQ(sb.pendingSteps(), 0u);
    int refused = 0;
    for (const auto& r : sb.records())
        refused += r.kind == "refused";
    // The refused records are the disabled menu item, the disabled button and the close answered
    // No.
    EXPECT_EQ(refused, 3);  // two disabled, one close answered No
    EXPECT_EQ(sb.records().front().toLine(), R"(window "Pemk - Sistema Contabil" "")");

    ScriptBackend bad;
    // "Plano" is not under "&Manutenção", so this path names no item.
    bad.menu("Manutenção/Plano");
    MainWindow w2("x");
    w2.menu().submenu("&Manutenção");
    ScopedBackend use2(bad);
    EXPECT_THROW(w2.exec(), ScriptError);
}

TEST(ScriptedProgress, CancelOnlySetsTheFlagAndTheDialogCannotBeClosed)
{
    std::vector<bool> flags;
    ScriptBackend sb;
    sb.press("&Cancel");
    ScopedBackend use(sb);
    const bool result = runProgress(
        [&](Meter& meter, Say& text, Dialog& dlg, bool& cancel, Button&) {
            // The script's Cancel is taken at the first processEvents, so cancel is false only on
            // the first pass; the true result reports that it was pressed.
            meter.setTotal(3);
            EXPECT_FALSE(dlg.escape());  // no closing while the action runs
            for (int i = 1; i <= 3; ++i) {
                flags.push_back(cancel);
                processEvents();  // takes the script's Cancel
                meter.set(i);
                text.setText(QString("Passo %1").arg(i));
                dlg.setTitle("Aguarde " + QString::number(i));
            }
            EXPECT_EQ(meter.position(), 3);
        },
        "Processando...", "Aguarde");
    EXPECT_TRUE(result);
    EXPECT_EQ(flags, (std::vector<bool>{false, true, true}));
    EXPECT_EQ(sb.pendingSteps(), 0u);
}

TEST(ScriptedProgress, NoCancelReturnsFalse)
{
    ScriptBackend sb;
    ScopedBackend use(sb);
    // With no steps, nothing presses Cancel and runProgress returns false.
    EXPECT_FALSE(runProgress([](Meter&, Say&, Dialog&, bool&, Button&) {}, "x", "y"));
}
