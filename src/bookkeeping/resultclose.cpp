/*
 * Drives the closing of result accounts from the screen. ENCONTAS1 takes a month from the period
 * dialog and lets the engine check it. It then opens the control record, chart, standard texts,
 * month's files and settings table, and shows the settings screen. The engine's closing runs only
 * after Ok, with every table closed between these stages. The screen binds five account fields to
 * ClosingAccountPick values and two text fields to HistorPick values. The account validators seek
 * the chart and fall back to the chart lookup dialog; the text validators use the registers'
 * standard-text check.
 */
#include "bookkeeping/resultclose.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "base/text.h"
#include "bookkeeping/period.h"
#include "core/coreoperations.h"
#include "core/app.h"
#include "core/indexes.h"
#include "core/schema.h"
#include "core/shared.h"
#include "core/tables.h"
#include "bookkeeping/runscreen.h"
#include "engine/records.h"
#include "engine/resultclose.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "registers/accountsearch.h"
#include "registers/chartrules.h"
#include "registers/histor.h"
#include "registers/registerscreen.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <map>

namespace pemk::bookkeeping {

namespace {

const QString kInformacao = QStringLiteral("Informação");

// Reads a chart field by its engine enum without trimming; callers trim where they need to.
QString chartText(const xbase::Table& t, engine::Chart field) { return core::fieldText(t, engine::fieldName(field)); }

// Shows a pick's values in its screen controls.
void showPick(ClosingAccountPick& p)
{
    // The field reloads from its bound string first, so a code just written into *p.code shows
    // before the dialog refresh.
    if (p.field)
        p.field->load();
    // Only a Say with no source gets the name set directly; other name displays are left to the
    // refresh.
    if (auto* say = dynamic_cast<kit::Say*>(p.nameShow); say && !say->source && p.name)
        say->setText(*p.name);
    if (p.field)
        p.field->dialog().refresh();
}

// The pick's values from the chart record `pla` stands on.
void takeAccount(ClosingAccountPick& p, bool digit)
{
    xbase::Table& pla = *p.pla;
    // At end of file nothing is taken, so a failed seek or an unpicked lookup leaves the pick as
    // it was.
    if (pla.eof())
        return;
    const QString codcta = chartText(pla, engine::Chart::P_CODCTA).trimmed();
    // Digit fields keep only the first character of the trimmed classified code; for example
    // "3.1.01" gives "3", and an empty code gives one space. Account fields take the reduced code
    // padded to six, and the classified code when codcta is set.
    if (digit) {
        *p.code = codcta.left(1).leftJustified(1, QLatin1Char(' '));
    } else {
        *p.code = chartText(pla, engine::Chart::P_CODIGO).leftJustified(6, QLatin1Char(' '));
        if (p.codcta)
            *p.codcta = codcta;
    }
    if (p.name)
        *p.name = chartText(pla, engine::Chart::P_NOME).trimmed();
    showPick(p);
}

// The chart lookup family.
bool chartLookup(ClosingAccountPick& p, bool startOnClassified, bool digit, bool masked)
{
    xbase::Table& pla = *p.pla;
    // Digit lookups open on plano3 (classified code) and account lookups on plano2 (reduced code);
    // the order selector can switch the tag afterwards.
    pla.setOrder(std::string_view(startOnClassified ? "plano3" : "plano2"));
    pla.goTop();
    const engine::Mask& mask = p.mask;
    // The Conta column goes through the account mask only for masked lookups. The lambda captures
    // masked and mask by reference, and both outlive exec.
    const std::vector<registers::RegisterColumn> columns = {
        {QStringLiteral("Codigo"), 50, [](const xbase::Table& t) { return chartText(t, engine::Chart::P_CODIGO); }},
        {QStringLiteral("Conta"), 70,
         [&](const xbase::Table& t) {
             const QString c = chartText(t, engine::Chart::P_CODCTA);
             return masked ? registers::MASCARA(c, mask, t) : c;
         }},
        {QStringLiteral("Nome Conta"), 310, [](const xbase::Table& t) { return chartText(t, engine::Chart::P_NOME); }},
        {QStringLiteral("Grupo"), 25, [](const xbase::Table& t) { return chartText(t, engine::Chart::P_GRUPO); }}};
    // Tag positions: plano1 name, plano2 reduced code, plano3 classified code.
    const std::vector<registers::RegisterOrder> orders = {{QStringLiteral("Conta"), 3}, {QStringLiteral("Nome"), 1}};
    registers::RegisterRows rows(pla, columns, orders);
    rows.reload();

    kit::Dialog dlg(QStringLiteral("Consulta de Plano de Contas"), 700, 470);
    kit::Browse& list = dlg.browse(10, 10, 520, 420, rows);
    for (const auto& c : columns)
        list.addColumn(c.header, c.width);
    // Only a row activation sets picked; Sair or closing the dialog leaves the pick untouched.
    bool picked = false;
    list.onActivate = [&] {
        picked = true;
        dlg.end(kit::IdOk);
    };
    kit::Combo& box = dlg.orderSelector(10, 545, 140, 22, list);
    (void)box;
    // Each search moves the table, so the rows reload and the list redraws before focus returns to
    // it.
    auto refreshList = [&] {
        rows.reload();
        list.refreshRows();
        core::XSETFOCUS(list);
    };
    list.onOrder = [&](int i) {
        registers::PSQPLA1ORD(rows.orders().value(i), pla, list);
        refreshList();
    };
    kit::Button& bc = dlg.button(50, 545, QStringLiteral("Con&ta"), 140, 26, [&] {
        registers::PESQPLACTA(pla, list);
        refreshList();
    });
    bc.setTooltip(QStringLiteral("Pesquisar Conta"));
    bc.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bn = dlg.button(80, 545, QStringLiteral("&Nome"), 140, 26, [&] {
        registers::PESQPLANOM(pla, list);
        refreshList();
    });
    bn.setTooltip(QStringLiteral("Pesquisar Nome"));
    bn.bitmap = QStringLiteral("RES_LUPA");
    kit::Button& bs = dlg.button(420, 545, QStringLiteral("&Sair"), 140, 26, [&] { dlg.end(kit::IdCancel); });
    bs.setTooltip(QStringLiteral("Sair da Consulta"));
    bs.bitmap = QStringLiteral("RES_SAIDA");
    bs.cancel = true;
    dlg.exec();
    if (picked)
        takeAccount(p, digit);
    // Returns true whether or not a row was picked; validators decide acceptance from the code
    // that remains.
    return true;
}

// A blank digit is never sought. It gets the same not-found message and lookup as an unknown one.
bool checkDigit(ClosingAccountPick& p, bool (*lookup)(ClosingAccountPick&))
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano3"));
    const QString digit = p.code->trimmed();
    if (!digit.isEmpty() && pla.seek(base::toCp1252(digit))) {
        takeAccount(p, true);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção conta não existe !!!"), kInformacao);
        lookup(p);
    }
    return true;
}

bool checkAccount(ClosingAccountPick& p, bool (*lookup)(ClosingAccountPick&))
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano2"));
    const QString code = p.code->trimmed();
    // The reduced code is padded to six before the seek, matching the padding takeAccount gives
    // it; for example "12" is sought as "12    ".
    if (!code.isEmpty() && pla.seek(base::toCp1252(code.leftJustified(6, QLatin1Char(' '))))) {
        takeAccount(p, false);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção codigo não existe !!!"), kInformacao);
        lookup(p);
    }
    return true;
}

} // namespace

// The flags are: start on the classified code, hand back the digit, mask the Conta column.
// PESQENC1 and 2 are identical, and so are 3, 4 and 5.
bool PESQENC0(ClosingAccountPick& p) { return chartLookup(p, true, false, false); }
bool PESQENC1(ClosingAccountPick& p) { return chartLookup(p, true, true, true); }
bool PESQENC2(ClosingAccountPick& p) { return chartLookup(p, true, true, true); }
bool PESQENC3(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }
bool PESQENC4(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }
bool PESQENC5(ClosingAccountPick& p) { return chartLookup(p, false, false, true); }

// Expense and revenue use the digit check; result, profit and loss use the account check. Each
// falls back to its own lookup.
bool CHECKENC1(ClosingAccountPick& p) { return checkDigit(p, PESQENC1); }
bool CHECKENC2(ClosingAccountPick& p) { return checkDigit(p, PESQENC2); }
bool CHECKENC3(ClosingAccountPick& p) { return checkAccount(p, PESQENC3); }
bool CHECKENC4(ClosingAccountPick& p) { return checkAccount(p, PESQENC4); }
bool CHECKENC5(ClosingAccountPick& p) { return checkAccount(p, PESQENC5); }

bool CHECKENC6(registers::HistorPick& p) { return registers::CHECKHIS(p); }
bool CHECKENC7(registers::HistorPick& p) { return registers::CHECKHIS(p); }
bool PESQHENC(registers::HistorPick& p) { return registers::PESQHIS(p, true); }

// Unlike checkDigit, this replaces the code with the whole trimmed classified code the seek lands
// on and leaves codcta alone. A miss falls back to PESQENC1, which hands back only the first
// digit.
bool CHECKENC0(ClosingAccountPick& p)
{
    xbase::Table& pla = *p.pla;
    pla.setOrder(std::string_view("plano3"));
    const QString code = p.code->trimmed();
    if (!code.isEmpty() && pla.seek(base::toCp1252(code))) {
        *p.code = chartText(pla, engine::Chart::P_CODCTA).trimmed();
        if (p.name)
            *p.name = chartText(pla, engine::Chart::P_NOME).trimmed();
        showPick(p);
    } else {
        kit::MsgInfo(QStringLiteral("Atenção conta não existe !!!"), kInformacao);
        PESQENC1(p);
    }
    return true;
}

// Years below 80 become 20yy and the rest 19yy; a month outside 1..12 gets 31 days. For example,
// "02"/"24" gives 2024, divisible by 4 and not by 100, so "20240229". "02"/"00" gives 2000, a leap
// year by the 400 rule.
std::string lastDayOfMonth(const QString& mm, const QString& yy)
{
    const int m = mm.toInt();
    const int y2 = yy.toInt();
    const int year = y2 < 80 ? 2000 + y2 : 1900 + y2;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int d = (m >= 1 && m <= 12) ? days[m - 1] : 31;
    if (m == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        d = 29;
    // The day needs no padding since it is always 28 to 31.
    return QStringLiteral("%1%2%3").arg(year, 4, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0')).arg(d).toStdString();
}

// Seven rows come from rowDefs: five account rows with pick validators and lookup buttons, then
// two standard-text rows. The picks, texts and lastRan live on this stack and the lambdas capture
// them by pointer or reference; they stay valid because exec returns before this function does.
bool closingSettingsScreen(ClosingSettings& s, xbase::Table& pla, const engine::Mask& mask, xbase::Table& his)
{
    // One row of label, field, look-up button and name every 25 pixels, as the
    // other dialogs space theirs.
    constexpr int kFirstRow = 15, kRowPitch = 25;
    auto rowOf = [](int i) { return kFirstRow + kRowPitch * i; };
    kit::Dialog dlg(QStringLiteral("ENCERRAMENTO DE CONTAS"), 530, 245);
    // The group's height is rowOf(7) = 15 + 25 * 7 = 190 pixels, enclosing all seven rows.
    dlg.group(5, 5, 515, rowOf(7));
    // Ok is disabled until the second text field's validator has run once; nothing sets this back
    // to false.
    bool lastRan = false;

    struct Row {
        const char* label;
        QString* code;
        int width;
        const char* picture;
        QString* name;
    };
    ClosingAccountPick picks[5];
    registers::HistorPick texts[2];
    kit::Get* gets[7] = {};
    kit::Say* names[7] = {};
    const Row rowDefs[7] = {{"Informe a conta da despesa", &s.CODIDES, 1, "9", &s.desNome},
                            {"Informe a conta da receita", &s.CODIREC, 1, "9", &s.recNome},
                            {"Codigo result.do exercício", &s.CODIRES, 6, "999999", &s.resNome},
                            {"Codigo lucro", &s.CODILUC, 6, "999999", &s.lucNome},
                            {"Codigo prejuízo", &s.CODIPRE, 6, "999999", &s.preNome},
                            {"Cod.hist.transf.p/res.exer", &s.CODIHPA, 3, "999", &s.hpaDescri},
                            {"Cod.hist.das contas transf", &s.CODIHRE, 3, "999", &s.hreDescri}};
    // Only the result, profit and loss rows keep a classified code; the digit rows keep none, so
    // their codcta is null.
    QString* ctas[5] = {nullptr, nullptr, &s.resCta, &s.lucCta, &s.preCta};
    for (int i = 0; i < 7; ++i) {
        const Row& r = rowDefs[i];
        const int row = rowOf(i);
        dlg.say(row + 2, 10, QString::fromUtf8(r.label), 140, 14);
        *r.code = r.code->leftJustified(r.width, QLatin1Char(' ')).left(r.width);
        gets[i] = &dlg.get(row, 155, kit::bind(*r.code, r.width), QString::fromLatin1(r.picture), 60, 16);
        gets[i]->setName(QString::fromUtf8(r.label));
        names[i] = &dlg.say(row + 2, 245, *r.name, 270, 14);
        if (i < 5) {
            picks[i] = ClosingAccountPick{&pla, mask, r.code, ctas[i], r.name, gets[i], names[i]};
        } else {
            texts[i - 5].his = &his;
            texts[i - 5].OH_CODIGO = gets[i];
            texts[i - 5].OH_DESCRI = names[i];
        }
    }
    using Check = bool (*)(ClosingAccountPick&);
    const Check checks[5] = {CHECKENC1, CHECKENC2, CHECKENC3, CHECKENC4, CHECKENC5};
    const Check lookups[5] = {PESQENC1, PESQENC2, PESQENC3, PESQENC4, PESQENC5};
    for (int i = 0; i < 5; ++i) {
        ClosingAccountPick* p = &picks[i];
        const Check c = checks[i];
        // The check always returns true, so the field is accepted only when its code is not blank
        // afterwards.
        gets[i]->valid = [p, c] {
            c(*p);
            return !p->code->trimmed().isEmpty();
        };
        const Check l = lookups[i];
        kit::Button& b = dlg.button(rowOf(i), 220, QString(), 20, 16, [p, l] { l(*p); });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.setName(QStringLiteral("lupa%1").arg(i + 1));
    }
    for (int k = 0; k < 2; ++k) {
        registers::HistorPick* h = &texts[k];
        QString* code = rowDefs[5 + k].code;
        QString* descri = rowDefs[5 + k].name;
        auto sync = [h, code, descri] {
            *code = h->VH_CODIGO;
            *descri = h->VH_DESCRI;
        };
        // HistorPick keeps its own code and description. The bound code is copied in before the
        // check, and the results are copied back after it.
        gets[5 + k]->valid = [h, code, sync, k, &lastRan] {
            h->VH_CODIGO = *code;
            if (k == 0)
                CHECKENC6(*h);
            else
                CHECKENC7(*h);
            sync();
            if (k == 1)
                lastRan = true;
            return !code->trimmed().isEmpty();
        };
        // The look-up button syncs the pick in the same way around PESQHENC, so a chosen text
        // lands in the bound field.
        kit::Button& b = dlg.button(rowOf(5 + k), 220, QString(), 20, 16, [h, code, sync] {
            h->VH_CODIGO = *code;
            PESQHENC(*h);
            sync();
        });
        b.bitmap = QStringLiteral("RES_LUPA2");
        b.setName(QStringLiteral("lupa%1").arg(6 + k));
    }
    kit::Button& ok = dlg.okButton(rowOf(7) + 15, 180);
    ok.when = [&lastRan] { return lastRan; };
    dlg.cancelButton(rowOf(7) + 15, 260).setCaption(QStringLiteral("  &Cancela"));
    // Cancel or closing the dialog gives false. The strings in s keep whatever was typed either
    // way.
    return dlg.exec() == kit::IdOk;
}

namespace {

// The wait box's text line is the run's text line.
class WaitBoxText : public engine::NoProgress {
public:
    // Only the run's text line reaches the wait box; every other progress call keeps NoProgress's
    // behaviour.
    explicit WaitBoxText(kit::WaitBox& box) : box_(box) {}
    void setText(const QString& text) override { box_.setText(text); }

private:
    kit::WaitBox& box_;
};


} // namespace

// Goes on only when checkResultClose returns Closed; any other outcome closes the tables and
// returns.
void ENCONTAS1(kit::WaitBox& box)
{
    const engine::Session session = core::App::get().session();
    const auto period = SPMESANO(u"R");
    if (!period)
        return;
    WaitBoxText text(box);
    core::ScreenNotices notices;
    if (engine::checkResultClose(session, *period, text, notices, monthRunSteps(session, *period)) != engine::ResultCloseOutcome::Closed) {
        core::CLOSEALL();
        return;
    }
    core::CLOSEALL();
    ClosingSettings s;
    {
        // The settings screen works on the chart and the standard texts.
        const std::string mm = period->mmStd(), yy = period->yyStd();
        // Each table opens only when the one before it opened, so enc is null as soon as any open
        // fails, and one message covers every failure.
        core::TablePtr con = core::USE(core::CONTROLE(), false);
        core::TablePtr pla = con ? core::USE(core::PLANO(), false) : nullptr;
        core::TablePtr his = pla ? core::USE(core::HISTOR(), false) : nullptr;
        core::TablePtr lote = his ? core::USE(core::LOTE(mm, yy), false) : nullptr;
        core::TablePtr dia = lote ? core::USE(core::DIAR(mm, yy), false) : nullptr;
        core::TablePtr enc = dia ? core::USE(core::DADOSENC(), false) : nullptr;
        if (!enc) {
            kit::MsgInfo(QStringLiteral("Arquivo está em uso em modo exclusivo"), kInformacao);
            core::CLOSEALL();
            return;
        }
        box.setText(QStringLiteral("Aguade, processando informações para o encerramento..."));
        const engine::Mask mask = core::readAccountMask(*con);
        // The stored settings pre-fill the screen; the name strings added by ClosingSettings are
        // left for the screen to fill.
        engine::loadClosingSettings(*enc, s);
        const bool ok = closingSettingsScreen(s, *pla, mask, *his);
        // Tables are closed on both Ok and Cancel, before the engine's closing runs.
        core::CLOSEALL();
        if (!ok)
            return;
    }
    // The cast hands the engine only its own part of the settings; the names stay on the screen
    // side.
    engine::closeResultAccounts(session, *period, static_cast<const engine::ClosingSettings&>(s), notices);
    core::CLOSEALL();
}

// Selects the company from the arguments, then runs ENCONTAS1 inside a wait box. The exit code is
// 0 whatever the outcome.
void registerResultCloseOperations()
{
    kit::registerOperation(QStringLiteral("ENCONTAS1"), [](const kit::OperationContext& ctx) {
        core::selectCompanyFromArgs(ctx);
        kit::MsgRun(QStringLiteral("Aguarde, processando informações do encerramento..."), QStringLiteral("Aguarde"),
                    [](kit::WaitBox& box) { ENCONTAS1(box); });
        return 0;
    });
}

} // namespace pemk::bookkeeping
