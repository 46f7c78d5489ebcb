#pragma once
// The month posting ("Gerar Mês"): renumbers the month's entries by date, writes the
// month's journal (one line per posted side), adds each side into the account's debits
// or credits of the month in the working chart, then computes every account's closing
// balance and carries it into the next month's opening balance.
//
// The run checks the period chain and takes its locks (entry file exclusive, chart file
// lock) before it changes anything. The journal is written under a working name and
// only takes its real name (DIARmmyy) once every pass has succeeded, so a month never
// counts as posted unless it is. A failed entry check rolls the chart's month fields
// back to zero and leaves no journal; the entries keep their new numbers.
#include <QString>
#include <string>

namespace pemk::xbase { class Table; }
namespace pemk::kit {
class Meter;
class Say;
class Dialog;
} // namespace pemk::kit

namespace pemk::bookkeeping {

// The tables of one posting run and its run flag.
struct PostingRun {
    xbase::Table* lote = nullptr;  // the month's entry file (exclusive)
    xbase::Table* pla = nullptr;   // the working chart (shared, file locked)
    xbase::Table* dia = nullptr;   // the journal under its working name (exclusive)
    bool SAIDA = false;            // set once any entry check failed
};

// The whole operation (menu item and button "Gerar Mês").
void PRO_CES1();

// The passes, each in its progress dialog: the entry pass (renumbering, checks,
// debits and credits, journal lines), the roll-back and the balance pass.
void PROCS1GER(PostingRun& run);
void PROCS1RES(PostingRun& run);
void PROCS1SAL(PostingRun& run);
void GERARL(PostingRun& run, kit::Meter& meter, kit::Say& text);
void GERARR(PostingRun& run, kit::Meter& meter, kit::Say& text);
void GERARS(PostingRun& run, kit::Meter& meter, kit::Say& text);

// The file the journal is written to while the posting runs (company folder).
std::string postingJournalWorkPath(const QString& tmes, const QString& tano);

// Registers "PRO_CES1" as a menu entry routine, and the driver operation
// "PRO_CES1" (args may start with the company number, default 01).
void registerPostingEntryRoutines();
void registerPostingOperations();

} // namespace pemk::bookkeeping
