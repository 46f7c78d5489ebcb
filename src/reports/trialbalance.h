#pragma once
// The trial balances ("Balancete de Verificação"): the chart of accounts with
// each account's opening balance, debits, credits and closing balance for a
// period, synthetic accounts carrying the totals of the accounts below them.
// Four variants: the working month (RBALCT1), the year (RBALCT2), a quarter
// (RBALCT3) and the working month in name order over a code range (RBALCT4),
// each on the text road (stream + text preview) or the graphic road.
//
// The period figures of a chart record and an account's roll-up are the engine's
// (engine/chartfigures.h: ChartPeriod, periodFigures, sumAccounts, rollUpPeriod).
#include "engine/chartfigures.h"

#include <QString>
#include <optional>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

// Which figures of a chart record a report reads (the engine's period value).
using ChartPeriod = engine::ChartPeriod;

// The yearly figures of the current chart record.
engine::PeriodFigures SOMACAMPOSBALANCETE(const xbase::Table& chart);
// The quarter figures of the current chart record for a quarter given as the
// text "1".."4"; no value for any other text (the caller's figures stay).
std::optional<engine::PeriodFigures> SOMACAMPOSBALANCETETRIMESTRE(const xbase::Table& chart,
                                                                  const QString& quarter);

// The trial balance reports, from the menu (period or year dialog first).
// False when the options were cancelled or a check refused; true otherwise.
bool RBALCT1();  // the working month
bool RBALCT2();  // accumulated in the year
bool RBALCT3();  // a quarter
bool RBALCT4();  // the working month in name order, limited to a code range

} // namespace pemk::reports
