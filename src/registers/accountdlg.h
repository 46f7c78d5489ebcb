#pragma once
// The account dialogs of the working chart PLANO: insert a new account, alter the
// current one, view the current one with its twelve months of balances. The chart
// screen opens them, and so do the account pickers of the entry screens.
//
// The caller keeps the chart (`pla`, with its tags plano1 name, plano2 reduced code,
// plano3 classified code) and both referential charts (`plaref`, `plaecf`) open shared
// with their indexes, and hands over how its grid is read again and given the focus:
//
//   AccountTables t{pla.get(), plaref.get(), plaecf.get(), mask, regime};
//   CONSUPLA1INC(t, [&] { source.reload(); grid.refreshRows(); dlg.setFocus(grid); });
//
// The account mask is the one the caller read from the company's control record; the
// regime is the open company's tax regime code.
#include "engine/accountmask.h"
#include "registers/refcharts.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace pemk::xbase { class Table; }
namespace pemk::kit {
class Combo;
class Control;
class Dialog;
class Get;
} // namespace pemk::kit

namespace pemk::registers {

// The group list, shown as text and stored as its first two characters in P_GRUPO.
const QStringList& accountGroups();
// The list entry of a stored group ("01" -> "01 - Contas do Ativo"); the stored text
// itself when it is none of the list's.
QString accountGroupEntry(const QString& stored);

struct AccountTables {
    xbase::Table* pla = nullptr;
    xbase::Table* plaref = nullptr;
    xbase::Table* plaecf = nullptr;
    engine::Mask mask;  // the company's account mask
    QString regime;     // the company's tax regime (the ECF rows offered)
};

// The edit buffers of an open account dialog and the fields that show them.
struct AccountBuffers {
    QString VP_CODIGO = QString(6, QLatin1Char(' '));
    QString VP_CODCTA = QString(15, QLatin1Char(' '));
    QString VP_NOME = QString(40, QLatin1Char(' '));
    QString VP_GRUPO;  // the group list's entry (or the stored text)
    QString VP_GRAU = QStringLiteral(" ");
    QString VP_INDICE = QStringLiteral("  ");
    QString VP_TIPO = QStringLiteral(" ");
    RefCodes ref;  // VP_CODREF / VP_NOMREF / VP_CODECF / VP_NOMECF and their fields
    kit::Get* OP_CODIGO = nullptr;
    kit::Get* OP_CODCTA = nullptr;
    kit::Get* OP_NOME = nullptr;
    kit::Combo* OP_GRUPO = nullptr;
};

// The grid of the caller: read again and given the focus.
using AccountGridRefresh = std::function<void()>;

// "Manutenção do Plano de Contas - Incluir".
void CONSUPLA1INC(AccountTables& t, const AccountGridRefresh& grid);
// "Manutenção do Plano de Contas - Alterar", on the chart's current account. "&OK" writes
// only over an account that still holds what the dialog loaded: one changed at another
// station meanwhile is told and its stored values are shown, to be confirmed again; one
// deleted there is told and nothing is written.
void CONSUPLA1ALT(AccountTables& t, const AccountGridRefresh& grid);
// "Manutenção do Plano de Contas - Visualizar", on the chart's current account.
void CONSUPLA1VIS(AccountTables& t, const AccountGridRefresh& grid);

// The insert dialog's classified-code check: exact look-up of VP_CODCTA on tag plano3.
// When an account has the code: "Atenção conta já cadastrada !!!", the reduced code,
// name and group fields show that account, false (the field keeps the focus). True when
// no account has it.
bool CHECKPLA(AccountBuffers& b, xbase::Table& pla);

} // namespace pemk::registers
