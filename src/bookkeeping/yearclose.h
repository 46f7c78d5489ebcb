#pragma once
// The year-end closing ("Finalizar Ano"): archives the working chart with its twelve
// months of balances as PLANOyy and the control record as CONTROyy, then opens the new
// year in the working chart (December's closing balance becomes January's opening
// balance, every other balance field zero) and resets the legal books' page counters.
//
// The run checks the year chain, opens every table and takes the file locks of the
// chart and of the control record before it changes anything. The archives are written
// under working names and renamed at the end, the chart archive last: its presence is
// what marks the year as closed. A run that fails after the roll-over began puts the
// chart and the control record back as they were and leaves no archive.
#include "engine/period.h"
#include "engine/recordimages.h"
#include "engine/session.h"

#include <QString>
#include <functional>
#include <string>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::bookkeeping {

// The whole operation (menu item and button "Finalizar Ano").
void FINALANO1();

// The files the archives of `year` are written to while the closing runs (the company
// folder of `session`).
std::string closingChartWorkPath(const engine::Session& session, const engine::Period& year);
std::string closingControlWorkPath(const engine::Session& session, const engine::Period& year);

// The values of records of a table, kept to put them back (now in the engine).
using engine::RecordImages;

} // namespace pemk::bookkeeping
