#pragma once
// The closing of result accounts ("Encerramento de Contas"): moves the closing balance
// of every expense and revenue account of a posted month into the result-of-the-year
// account, then the result account's balance into the profit or the loss account. The
// transfers are written as closing entries (complement ending in "#E#") straight into
// the month's entry file and journal, and the month's balances of the working chart are
// updated; no posting run follows.
//
// Every check runs and every lock (settings record, chart, entry file and journal file
// locks) is taken before anything changes. A run that fails half-way puts the chart's
// fields back and deletes the lines it wrote.
#include "engine/accountmask.h"
#include "engine/resultclose.h"

#include <QString>
#include <functional>

namespace pemk::xbase { class Table; }
namespace pemk::registers { struct HistorPick; }
namespace pemk::kit {
class WaitBox;
class Get;
class Control;
} // namespace pemk::kit

namespace pemk::bookkeeping {

// The closing settings (table DADOSENC) as the screen keeps them: the engine's codes and
// the names shown beside the fields.
struct ClosingSettings : engine::ClosingSettings {
    QString desNome, recNome, resNome, lucNome, preNome, hpaDescri, hreDescri;
};

// One account field of a settings screen: the code (in and out), its classified code
// and name (out), the code field and the name display to redisplay when present. The
// chart is open as `pla` with its index; `mask` is the company's account mask.
struct ClosingAccountPick {
    xbase::Table* pla = nullptr;
    engine::Mask mask;
    QString* code = nullptr;
    QString* codcta = nullptr;  // null for the digit fields
    QString* name = nullptr;
    kit::Get* field = nullptr;
    kit::Control* nameShow = nullptr;
};

// The operation; it changes the text of the wait box it runs in.
void ENCONTAS1(kit::WaitBox& box);

// The settings screen "ENCERRAMENTO DE CONTAS": true after Ok. The chart's codes are
// shown with the account mask `mask`.
bool closingSettingsScreen(ClosingSettings& s, xbase::Table& pla, const engine::Mask& mask, xbase::Table& his);

// Validators: digit fields (expense, revenue) and account fields (result, profit, loss).
// Each returns true; a code not found says so and opens the chart lookup.
bool CHECKENC1(ClosingAccountPick& p);
bool CHECKENC2(ClosingAccountPick& p);
bool CHECKENC3(ClosingAccountPick& p);
bool CHECKENC4(ClosingAccountPick& p);
bool CHECKENC5(ClosingAccountPick& p);
// The two text fields: a non-blank code is zero-filled and sought among the standard
// entry texts; not found: "Atenção, Código não localizado !!!" and the text lookup
// PESQHENC opens on the first text. The field then takes the text the table rests on.
bool CHECKENC6(registers::HistorPick& p);
bool CHECKENC7(registers::HistorPick& p);
bool PESQHENC(registers::HistorPick& p);
// A balance-account code sought on the classified-code tag.
bool CHECKENC0(ClosingAccountPick& p);

// The chart lookups "Consulta de Plano de Contas": PESQENC1/2 start on the classified
// code and hand back the first digit; PESQENC3/4/5 start on the reduced code and hand
// back the reduced code with its classified code. PESQENC0 shows the classified code
// without the mask. Always true.
bool PESQENC0(ClosingAccountPick& p);
bool PESQENC1(ClosingAccountPick& p);
bool PESQENC2(ClosingAccountPick& p);
bool PESQENC3(ClosingAccountPick& p);
bool PESQENC4(ClosingAccountPick& p);
bool PESQENC5(ClosingAccountPick& p);

// Last day of month mm of the two-digit year yy, as "yyyymmdd" (date window from 1980).
std::string lastDayOfMonth(const QString& mm, const QString& yy);

// The driver operation "ENCONTAS1" [company number, default 01], inside its wait box.
void registerResultCloseOperations();

} // namespace pemk::bookkeeping
