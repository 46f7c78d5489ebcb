#pragma once
// The yearly analytic ledger ("Razão Analitico Anual"): the monthly analytic ledger of
// every posted month of a year in one graphic print job, optionally for one account only,
// with page numbers running on through the year from a typed start page. Months without
// their entry file or journal, and months with an empty journal, are passed over.

#include <QString>

namespace pemk::kit { class Get; }

namespace pemk::reports {

// The whole operation (menu "&Razão Analitico Anual").
void RRAZAOANUAL();

// The year field's check: opens the year's control record (its archive CONTROyy when
// the year is closed); refused when the record is in use elsewhere (message, tables
// closed, false). Each month's control record gives the mask its pages are printed with.
bool VALIDCTAANO(const QString& year);

} // namespace pemk::reports
