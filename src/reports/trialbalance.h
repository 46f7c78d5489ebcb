#pragma once
// The trial balances ("Balancete de Verificação"): the chart of accounts with
// each account's opening balance, debits, credits and closing balance for a
// period, synthetic accounts carrying the totals of the accounts below them.
// Four variants: the working month (RBALCT1), the year (RBALCT2), a quarter
// (RBALCT3) and the working month in name order over a code range (RBALCT4),
// each on the text road (stream + text preview) or the graphic road.
//
// The period figures of a chart record (ChartPeriod, periodFigures,
// SOMACAMPOSBALANCETE, SOMACAMPOSBALANCETETRIMESTRE, SOMA_CONTA2) are shared
// with the other account reports; they are computed by engine/chartfigures.h.
#include "engine/chartfigures.h"
#include "registers/accountcode.h"

#include <QString>
#include <optional>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Which figures of a chart record a report reads (the engine's period value).
using ChartPeriod = engine::ChartPeriod;

// The current chart record's four figures for the period:
//   month mm: PmmSI, PmmDE, PmmCR, PmmSF;
//   year: P01SI, the sums of P01DE..P12DE and P01CR..P12CR, P12SF;
//   quarter q: SI of its first month, the sums of DE and CR of its three
//   months, SF of its last month.
registers::MonthFigures periodFigures(const xbase::Table& chart, const ChartPeriod& period);

// The yearly figures of the current chart record.
registers::MonthFigures SOMACAMPOSBALANCETE(const xbase::Table& chart);
// The quarter figures of the current chart record for a quarter given as the
// text "1".."4"; no value for any other text (the caller's figures stay).
std::optional<registers::MonthFigures> SOMACAMPOSBALANCETETRIMESTRE(const xbase::Table& chart,
                                                                    const QString& quarter);

// SOMA_CONTA over period figures: from the chart's current record on (tag
// plano3), adds every record whose first n code characters equal the prefix to
// the accumulators. The chart is left on the first record past the run.
void SOMA_CONTA2(int n, const QString& prefix, xbase::Table& chart, const ChartPeriod& period,
                 registers::RollUpTotals& ss);

// The roll-up of the account on which the chart stands (tag plano3): zeroed
// totals, SOMA_CONTA2 over its trimmed code, back to its record.
registers::RollUpTotals rollUpPeriod(xbase::Table& chart, const ChartPeriod& period);

// The trial balance reports, from the menu (period or year dialog first).
// False when the options were cancelled or a check refused; true otherwise.
bool RBALCT1();  // the working month
bool RBALCT2();  // accumulated in the year
bool RBALCT3();  // a quarter
bool RBALCT4();  // the working month in name order, limited to a code range

// Registers RBALCT1..RBALCT4 as entry routines (main() and the test driver).
void registerTrialBalanceRoutines();

// Operations for the test driver: "RBALCT1" .. "RBALCT4" on a data root; args
// may start with the company number (two digits, default 01).
void registerTrialBalanceOperations();

} // namespace pemk::reports
