/*
 * Builds the insert, alter and view dialogs of the working chart and the checks behind them. Each
 * dialog binds its fields to one AccountBuffers, whose OP_ pointers let CHECKPLA and the alter
 * dialog's reload push new buffer values back into the controls. The insert dialog checks the
 * classified code on tag plano3 and the reduced code on plano2 before engine::addAccount. The
 * alter dialog keeps a copy of the stored account so that engine::alterAccount can refuse to write
 * over data changed meanwhile. Referential names are looked up with the referential chart's
 * position put back, and every dialog ends by calling the caller's grid refresh when one is given.
 */
#include "registers/accountdlg.h"

#include "base/codepage.h"
#include "base/money.h"
#include "base/picture.h"
#include "core/shared.h"
#include "core/tables.h"
#include "core/enginescreen.h"
#include "engine/chartbook.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "registers/accountcode.h"
#include "registers/chartrules.h"
#include "xbase/table.h"

#include <array>
#include <cstdio>

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");

QString text(const xbase::Table& t, const char* f) { return core::fieldText(t, f); }
// A field of the chart's current account.
QString text(xbase::Table& chart, engine::Chart f) { return engine::Record<engine::Chart>(chart).text(f); }

// Cuts or pads with blanks to exactly `width` characters: padded("12", 6) gives "12" and four
// blanks, and a 20-character code with width 19 loses its last character.
QString padded(const QString& s, int width) { return s.leftJustified(width, QLatin1Char(' ')).left(width); }

// Name of a referential account (tag 1 of its chart); blank when not found or no chart.
QString refName(xbase::Table* chart, const QString& code)
{
    if (!chart || code.trimmed().isEmpty())
        return {};
    // Record and tag are saved first and put back after the look-up, so the referential chart
    // stands where it was whether or not the code is found.
    const uint32_t here = chart->recNo();
    const int order = chart->order();
    chart->setOrder(1);
    QString name;
    // The key is padded to the stored width of 19, so the seek is made with the whole code as
    // stored rather than with its trimmed text.
    if (chart->seek(base::toCp1252(padded(code, 19))))
        name = text(*chart, engine::fieldName(engine::RefChart::P_NOME));
    chart->setOrder(order);
    chart->goTo(here);
    return name;
}

// Fills every buffer from the chart's current record, each padded to its stored width for the
// fixed-length fields. The group becomes its list entry and both referential names are looked up
// again. It runs when the alter dialog opens and again after a change at another station.
void loadBuffers(AccountBuffers& b, AccountTables& t)
{
    xbase::Table& pla = *t.pla;
    b.VP_CODIGO = padded(text(pla, engine::Chart::P_CODIGO), 6);
    b.VP_CODCTA = padded(text(pla, engine::Chart::P_CODCTA), 15);
    b.VP_NOME = padded(text(pla, engine::Chart::P_NOME), 40);
    b.VP_GRUPO = accountGroupEntry(text(pla, engine::Chart::P_GRUPO));
    b.VP_GRAU = padded(text(pla, engine::Chart::P_GRAU), 1);
    b.VP_INDICE = padded(text(pla, engine::Chart::P_INDICE), 2);
    b.VP_TIPO = padded(text(pla, engine::Chart::P_TIPO), 1);
    b.ref.VP_CODREF = padded(text(pla, engine::Chart::P_CODREF), 19);
    b.ref.VP_CODECF = padded(text(pla, engine::Chart::P_CODECF), 19);
    b.ref.VP_NOMREF = refName(t.plaref, b.ref.VP_CODREF);
    b.ref.VP_NOMECF = refName(t.plaecf, b.ref.VP_CODECF);
}

// Positional aggregate initialisation fills engine::AccountFields's members in declaration order,
// so the grade goes before the group here.
engine::AccountFields accountFields(const AccountBuffers& b)
{
    return {b.VP_CODIGO, b.VP_CODCTA, b.VP_NOME,        b.VP_GRAU,      b.VP_GRUPO,
            b.VP_INDICE, b.VP_TIPO,   b.ref.VP_CODREF, b.ref.VP_CODECF};
}

kit::Font captionFont() { return kit::Font{QStringLiteral("Times New Roman"), 0, false}; }
kit::Font fieldFont() { return kit::Font{QStringLiteral("Arial"), 0, true}; }

kit::Say& caption(kit::Dialog& dlg, int row, int col, const QString& s, int w = 150)
{
    kit::Say& say = dlg.say(row, col, s, w, 18);
    say.font = captionFont();
    return say;
}

// The group field: the list, with the stored text first when it is none of the list's.
kit::Combo& groupField(kit::Dialog& dlg, int row, int col, AccountBuffers& b)
{
    // Works on a copy of the shared list, so prepending touches only this combo. A stored "07" is
    // prepended and selected at index 0, while a stored "01" has already become "01 - Contas do
    // Ativo" and is found at index 0 of the plain list.
    QStringList items = accountGroups();
    if (!b.VP_GRUPO.trimmed().isEmpty() && !items.contains(b.VP_GRUPO))
        items.prepend(b.VP_GRUPO);
    kit::Combo& c = dlg.combo(row, col, items, int(items.indexOf(b.VP_GRUPO)), 220, 120);
    c.font = fieldFont();
    // The lambda holds references to the buffers and the combo, so both must outlive the dialog. A
    // choice stores the full entry text, not the two-character code.
    c.onChange = [&b, &c](int) { b.VP_GRUPO = c.currentText(); };
    // Kept so CHECKPLA and the alter dialog's reload can select another group later.
    b.OP_GRUPO = &c;
    return c;
}

// The two referential-code fields with their pickers and the names found.
void refFields(kit::Dialog& dlg, int row, AccountBuffers& b)
{
    RefCodes& r = b.ref;
    caption(dlg, row, 15, QStringLiteral("Código Referencial ECD"));
    kit::Get& ecd = dlg.get(row, 170, kit::bind(r.VP_CODREF, 19), QStringLiteral("@!"), 150, 20);
    ecd.font = fieldFont();
    ecd.setName(QStringLiteral("Código Referencial ECD"));
    // A blank ECD code opens the picker and is accepted whatever the picker does; a filled one
    // must pass CHECKPLAREF.
    ecd.valid = [&r] {
        if (r.VP_CODREF.trimmed().isEmpty()) {
            CONSUPLANO_REF(r);
            return true;
        }
        return CHECKPLAREF(r);
    };
    kit::Button& lupaRef = dlg.button(row, 325, QString(), 20, 20, [&r] { CONSUPLANO_REF(r); });
    lupaRef.bitmap = QStringLiteral("RES_LUPA2");
    lupaRef.setName(QStringLiteral("LupaECD"));
    kit::Say& nomRef = dlg.say(row, 350, [&r] { return r.VP_NOMREF; }, 330, 18);
    nomRef.setName(QStringLiteral("NomeECD"));
    // Kept so the fields can be reloaded after the codes change in the buffers.
    r.OP_CODREF = &ecd;
    r.OP_NOMREF = &nomRef;

    row += 30;
    caption(dlg, row, 15, QStringLiteral("Código Referencial ECF"));
    kit::Get& ecf = dlg.get(row, 170, kit::bind(r.VP_CODECF, 19), QStringLiteral("@!"), 150, 20);
    ecf.font = fieldFont();
    ecf.setName(QStringLiteral("Código Referencial ECF"));
    // Unlike ECD, a blank ECF code is accepted without opening the picker.
    ecf.valid = [&r] { return r.VP_CODECF.trimmed().isEmpty() || CHECKPLAECF(r); };
    kit::Button& lupaEcf = dlg.button(row, 325, QString(), 20, 20, [&r] { CONSUPLANO_ECF(r); });
    lupaEcf.bitmap = QStringLiteral("RES_LUPA2");
    lupaEcf.setName(QStringLiteral("LupaECF"));
    kit::Say& nomEcf = dlg.say(row, 350, [&r] { return r.VP_NOMECF; }, 330, 18);
    nomEcf.setName(QStringLiteral("NomeECF"));
    r.OP_CODECF = &ecf;
    r.OP_NOMECF = &nomEcf;
}

// The twelve months' balances of the chart's current account: opening, debits, credits
// and closing balance of each month in turn.
using Balances = std::array<base::Money, 48>;
Balances balancesOf(xbase::Table& pla)
{
    Balances v;
    // Index m * 4 + k: March's closing balance (m = 2, k = 3) sits at 11, and December's opening
    // balance at 44.
    for (int m = 0; m < 12; ++m)
        for (int k = 0; k < 4; ++k)
            v[size_t(m * 4 + k)] = base::Money::fromCents(pla.scaled(engine::balanceFieldName(m + 1, engine::Balance(k))));
    return v;
}

// The read-only table of the twelve months' balances, showing `v` as it is when drawn.
void balanceTable(kit::Dialog& dlg, int row, const Balances& v, const kit::Font& font)
{
    static const char* const months[] = {"Janeiro", "Fevereiro", "Março",    "Abril",   "Maio",     "Junho",
                                         "Julho",   "Agosto",    "Setembro", "Outubro", "Novembro", "Dezembro"};
    static const char* const heads[] = {"SALDOS:", "INICIAL", "DÉBITO", "CRÉDITO", "SALDO"};
    const int cols[] = {15, 170, 300, 430, 560};
    for (int i = 0; i < 5; ++i)
        dlg.say(row, cols[i], QString::fromUtf8(heads[i]), i ? 120 : 150, 18).font = font;
    for (int m = 0; m < 12; ++m) {
        // Month m is drawn m + 1 steps of 20 below the headings, so December sits 240 below `row`.
        const int r = row + 20 * (m + 1);
        dlg.say(r, cols[0], QStringLiteral("Mês de ") + QString::fromUtf8(months[m]), 150, 18).font = font;
        for (int k = 0; k < 4; ++k) {
            const base::Money& value = v[size_t(m * 4 + k)];
            // The lambda holds a reference to the array element and formats it at each draw.
            // Reassigning the array, as the alter dialog does after a change elsewhere, shows the
            // new amounts, and the array must outlive the dialog.
            kit::Say& s = dlg.say(r, cols[k + 1], [&value] { return base::transform(value, u"@E 99,999,999.99"); }, 120, 18);
            s.font = font;
            s.setName(QString::fromStdString(engine::balanceFieldName(m + 1, engine::Balance(k))));
        }
    }
}

} // namespace

const QStringList& accountGroups()
{
    static const QStringList groups = {
        QStringLiteral("01 - Contas do Ativo"),         QStringLiteral("02 - Contas do Passivo"),
        QStringLiteral("03 - Patrimônio Liquido"),      QStringLiteral("04 - Contas de Resultado"),
        QStringLiteral("05 - Contas de Compensação"),   QStringLiteral("09 - Outras"),
    };
    return groups;
}

QString accountGroupEntry(const QString& stored)
{
    // Compares each entry's first two characters with the whole stored text, so "01" matches,
    // while "1" or "01 " matches none and is returned unchanged.
    for (const QString& g : accountGroups())
        if (g.left(2) == stored)
            return g;
    return stored;
}

bool CHECKPLA(AccountBuffers& b, xbase::Table& pla)
{
    // Leaves the chart on tag plano3 and, when the code is found, on the existing account,
    // whatever order the chart had before.
    pla.setOrder("plano3");
    if (!pla.seek(base::toCp1252(padded(b.VP_CODCTA.trimmed(), 15))))
        return true;
    kit::MsgInfo(QStringLiteral("Atenção conta já cadastrada !!!"), kInfo);
    b.VP_CODIGO = padded(text(pla, engine::Chart::P_CODIGO), 6);
    b.VP_NOME = padded(text(pla, engine::Chart::P_NOME), 40);
    b.VP_GRUPO = accountGroupEntry(text(pla, engine::Chart::P_GRUPO));
    // Each control is reloaded only when its dialog registered it; the alter dialog sets no
    // OP_CODIGO.
    if (b.OP_CODIGO)
        b.OP_CODIGO->load();
    if (b.OP_NOME)
        b.OP_NOME->load();
    if (b.OP_GRUPO) {
        // A group missing from the combo's items is put first in a rebuilt list and selected
        // there.
        if (!b.OP_GRUPO->choose(b.VP_GRUPO)) {
            QStringList items = accountGroups();
            items.prepend(b.VP_GRUPO);
            b.OP_GRUPO->setItems(items, 0);
        }
    }
    if (b.OP_CODCTA)
        b.OP_CODCTA->dialog().refresh();
    return false;
}

void CONSUPLA1INC(AccountTables& t, const AccountGridRefresh& grid)
{
    xbase::Table& pla = *t.pla;
    const engine::Mask& mask = t.mask;
    // Saved so that the calling list can be put back in its order after the dialog.
    const uint32_t startRec = pla.recNo();
    const int startOrder = pla.order();
    AccountBuffers b;
    // The referential tables and regime go into the buffers for the pickers and checks of
    // refFields.
    b.ref.plaref = t.plaref;
    b.ref.plaecf = t.plaecf;
    b.ref.regime = t.regime;

    kit::Dialog dlg(QStringLiteral("Manutenção do Plano de Contas - Incluir"), 700, 300);
    caption(dlg, 15, 15, QStringLiteral("Código Reduzido"));
    kit::Get& codigo = dlg.get(15, 170, kit::bind(b.VP_CODIGO, 6), QStringLiteral("999999"), 70, 20);
    codigo.font = fieldFont();
    codigo.setName(QStringLiteral("Código Reduzido"));
    // The reduced code can be edited only while it is blank.
    codigo.when = [&b] { return b.VP_CODIGO.trimmed().isEmpty(); };
    // Leaving the field has GERAPLACOD fill the code, then reloads the field and redraws the
    // dialog so the generated code shows. The field is accepted only when GERAPLACOD returns true.
    codigo.valid = [&] {
        const bool ok = GERAPLACOD(b.VP_CODIGO, pla);
        codigo.load();
        dlg.refresh();
        return ok;
    };
    caption(dlg, 15, 250, QStringLiteral("Tecle [Enter] para gerar o código"), 250);
    b.OP_CODIGO = &codigo;

    caption(dlg, 45, 15, QStringLiteral("Código da Conta"));
    kit::Get& conta = dlg.get(45, 170, kit::bind(b.VP_CODCTA, 15), PICT_CTA(mask), 150, 20);
    conta.font = fieldFont();
    conta.setName(QStringLiteral("Código da Conta"));
    // A blank classified code is refused; otherwise CHECKPLA refuses one that already exists.
    conta.valid = [&] { return !b.VP_CODCTA.trimmed().isEmpty() && CHECKPLA(b, pla); };
    b.OP_CODCTA = &conta;

    caption(dlg, 75, 15, QStringLiteral("Nome da Conta"));
    kit::Get& nome = dlg.get(75, 170, kit::bind(b.VP_NOME, 40), QStringLiteral("@!"), 330, 20);
    nome.font = fieldFont();
    nome.setName(QStringLiteral("Nome da Conta"));
    b.OP_NOME = &nome;

    caption(dlg, 105, 15, QStringLiteral("Grupo da Conta"));
    groupField(dlg, 105, 170, b).setName(QStringLiteral("Grupo da Conta"));
    refFields(dlg, 135, b);

    dlg.okButton(220, 230, {}, 80, 28).setCaption(QStringLiteral("&OK"));
    dlg.cancelButton(220, 330, {}, 80, 28);
    const bool ok = dlg.exec() == kit::IdOk;

    // On cancel the chart goes to tag plano3 at the starting record, since CHECKPLA may have moved
    // it on that tag.
    if (!ok) {
        pla.setOrder("plano3");
        pla.goTo(startRec);
    } else if (b.VP_NOME.trimmed().isEmpty()) {
        kit::MsgInfo(QStringLiteral("Atenção o Nome da Conta está em Branco , Inclussão Não Realizada !!!"), kInfo);
    } else {
        // The field is filled when it is left; one never left gets the next code now.
        if (b.VP_CODIGO.trimmed().isEmpty())
            GERAPLACOD(b.VP_CODIGO, pla);
        // The one-character grade is derived from the classified code with the company's mask.
        b.VP_GRAU = padded(FUN_GRAU(b.VP_CODCTA.trimmed(), mask), 1);
        pla.setOrder("plano2");
        // Exact look-up of the six-character reduced code on plano2; a duplicate stops the insert
        // with a message.
        if (pla.seek(base::toCp1252(b.VP_CODIGO))) {
            kit::MsgInfo(QStringLiteral("Atenção o Codigo já existe !!!"), kInfo);
        } else {
            core::ScreenNotices notices;
            // Only a Done result sounds the success tone.
            if (engine::addAccount(pla, accountFields(b), notices) == engine::RecordWrite::Done)
                kit::toneOk();
        }
    }
    // After "&OK" the calling list is shown again in its own order, on the new account when
    // one was added.
    if (const uint32_t at = pla.recNo(); ok && pla.order() != startOrder) {
        pla.setOrder(startOrder);
        if (at >= 1 && at <= pla.recCount())
            pla.goTo(at);
    }
    if (grid)
        grid();
}

void CONSUPLA1ALT(AccountTables& t, const AccountGridRefresh& grid)
{
    xbase::Table& pla = *t.pla;
    // At the end of the table there is no current account, so only the grid is refreshed.
    if (pla.eof()) {
        if (grid)
            grid();
        return;
    }
    const engine::Mask& mask = t.mask;
    // Record number kept for alterAccount and for putting the chart back afterwards.
    const uint32_t rec = pla.recNo();
    AccountBuffers b;
    b.ref.plaref = t.plaref;
    b.ref.plaecf = t.plaecf;
    b.ref.regime = t.regime;
    // What the dialog loaded: "&OK" writes only over an account that still holds it.
    engine::AccountFields loaded = engine::storedAccount(pla);
    // Read once here; the balance table shows this array by reference.
    Balances balances = balancesOf(pla);
    loadBuffers(b, t);

    kit::Dialog dlg(QStringLiteral("Manutenção do Plano de Contas - Alterar"), 720, 600);
    caption(dlg, 15, 15, QStringLiteral("Código Reduzido"));
    // Read-only in this dialog; only the "&Novo Codigo" button changes the buffer behind it.
    kit::Say& codigo = dlg.say(15, 170, [&b] { return b.VP_CODIGO; }, 70, 18);
    codigo.font = fieldFont();
    codigo.setName(QStringLiteral("Código Reduzido"));

    caption(dlg, 45, 15, QStringLiteral("Código da Conta"));
    kit::Get& conta = dlg.get(45, 170, kit::bind(b.VP_CODCTA, 15), PICT_CTA(mask), 150, 20);
    conta.font = fieldFont();
    conta.setName(QStringLiteral("Código da Conta"));
    b.OP_CODCTA = &conta;

    caption(dlg, 75, 15, QStringLiteral("Nome da Conta"));
    kit::Get& nome = dlg.get(75, 170, kit::bind(b.VP_NOME, 40), QStringLiteral("@!"), 330, 20);
    nome.font = fieldFont();
    nome.setName(QStringLiteral("Nome da Conta"));
    b.OP_NOME = &nome;

    caption(dlg, 105, 15, QStringLiteral("Grupo da Conta"));
    groupField(dlg, 105, 170, b).setName(QStringLiteral("Grupo da Conta"));
    refFields(dlg, 135, b);
    balanceTable(dlg, 200, balances, captionFont());

    dlg.okButton(480, 200, [&] {
        // The grade is derived again from the classified code, which may have been edited.
        b.VP_GRAU = padded(FUN_GRAU(b.VP_CODCTA.trimmed(), mask), 1);
        core::ScreenNotices notices;
        switch (engine::alterAccount(pla, rec, loaded, accountFields(b), notices)) {
        case engine::RecordWrite::Done:
            kit::toneOk();
            break;
        case engine::RecordWrite::ChangedElsewhere: {
            // Changed at another station: its values are shown, for the user to decide again.
            loaded = engine::storedAccount(pla);
            balances = balancesOf(pla);
            loadBuffers(b, t);
            // All four pointers are set by this function and refFields before exec, so the loop
            // may dereference them.
            for (kit::Get* g : {b.OP_CODCTA, b.OP_NOME, b.ref.OP_CODREF, b.ref.OP_CODECF})
                g->load();
            // A stored group missing from the combo's items is put first in a rebuilt list and
            // selected.
            if (!b.OP_GRUPO->choose(b.VP_GRUPO)) {
                QStringList items = accountGroups();
                items.prepend(b.VP_GRUPO);
                b.OP_GRUPO->setItems(items, 0);
            }
            dlg.refresh();
            // Returning without end keeps the dialog open for the user to confirm again.
            return;
        }
        default:  // the lock refused, or the account deleted meanwhile: nothing written
            break;
        }
        // Done and the refused cases both close the dialog.
        dlg.end(kit::IdOk);
    }, 80, 28).setCaption(QStringLiteral("&OK"));
    dlg.cancelButton(480, 300, {}, 80, 28);
    kit::Button& novo = dlg.button(480, 400, QStringLiteral("&Novo Codigo\nReduzido"), 100, 36, [&] {
        // G_ERAPLA2 works on the VP_CODIGO buffer, and the refresh redraws the read-only field
        // with it.
        G_ERAPLA2(b.VP_CODIGO, pla);
        dlg.refresh();
    });
    novo.bitmap = QStringLiteral("RES_OK");
    novo.setName(QStringLiteral("&Novo Codigo"));

    dlg.exec();
    // Back on the altered account; when that record is deleted, the chart goes to the top instead.
    pla.goTo(rec);
    if (pla.isDeleted())
        pla.goTop();
    if (grid)
        grid();
}

void CONSUPLA1VIS(AccountTables& t, const AccountGridRefresh& grid)
{
    xbase::Table& pla = *t.pla;
    if (!pla.eof()) {
        const engine::Mask& mask = t.mask;
        // Kept apart for the referential name look-up below.
        const QString codRef = text(pla, engine::Chart::P_CODREF);
        const kit::Font courier{QStringLiteral("Courier New"), 0, false};
        kit::Dialog dlg(QStringLiteral("Manutenção do Plano de Contas - Visualizar"), 720, 560);
        struct Line {
            const char* caption;
            QString value;
        };
        // The classified code is shown through the mask's picture. The referential line joins code
        // and name and is trimmed, so a blank name leaves no trailing space.
        const Line lines[] = {
            {"Código Reduzido", text(pla, engine::Chart::P_CODIGO)},
            {"Código da Conta", base::transform(text(pla, engine::Chart::P_CODCTA), PICT_CTA(mask)).trimmed()},
            {"Nome da Conta", text(pla, engine::Chart::P_NOME)},
            {"Grupo da Conta", text(pla, engine::Chart::P_GRUPO)},
            {"Grau da Conta", text(pla, engine::Chart::P_GRAU)},
            {"Código Referencial", (codRef + QLatin1Char(' ') + refName(t.plaref, codRef)).trimmed()},
        };
        int row = 15;
        for (const Line& l : lines) {
            caption(dlg, row, 15, QString::fromUtf8(l.caption));
            kit::Say& v = dlg.say(row, 170, l.value, 500, 18);
            v.font = fieldFont();
            v.setName(QString::fromUtf8(l.caption));
            row += 25;
        }
        const Balances balances = balancesOf(pla);
        balanceTable(dlg, row + 10, balances, courier);
        // Six lines end at row 165, the table starts at 175 with December at 415, and the button
        // sits below it at 455.
        kit::Button& sair = dlg.button(row + 290, 300, QStringLiteral("&Sair"), 80, 28, [&] { dlg.end(kit::IdOk); });
        sair.bitmap = QStringLiteral("RES_SAIDA");
        dlg.exec();
    }
    // The grid is refreshed even when no dialog was shown.
    if (grid)
        grid();
}

} // namespace pemk::registers
