#pragma once
// The account-code rules bound to the chart table (PLANO or a year archive
// PLANOyy, open with its three tags plano1 name, plano2 reduced code, plano3
// classified code) and to the control record (CONTROLE or CONTROyy).
#include "registers/accountcode.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::registers {

// The mask of a control record's current (first) record; a table without a
// record gives empty values (0 and blank), as its screen shows them.
AccountMask readAccountMask(xbase::Table& con);
// Copies a mask into the process-wide V_NDI and V_GRAUS.
void setAccountMask(const AccountMask& mask);
// The mask held in V_NDI and V_GRAUS.
AccountMask currentAccountMask();

// Masked form of a code, padded to the width of P_CODCTA of the given chart.
QString MASCARA(const QString& code, const AccountMask& mask, const xbase::Table& chart);

// The chart's reduced-code order (tag plano2). Each call leaves the chart's order
// and current record as they were.
class TableReducedCodeIndex : public ReducedCodeIndex {
public:
    explicit TableReducedCodeIndex(xbase::Table& chart) : chart_(chart) {}
    QString highestReducedCode() const override;
    bool hasReducedCode(const QString& code) const override;

private:
    xbase::Table& chart_;
};

// Check of the insert dialog's reduced-code field on the working chart: a blank
// field receives the next free code; a code an account already has shows
// "Atenção codigo já existe !!!" (title "Informação"). True when the field may be left.
bool GERAPLACOD(QString& field, xbase::Table& chart);
// New reduced code for an existing account: the field receives the next code.
// True (also when no five-digit sequence number is left: then the field keeps its
// value and the user is told). The chart's position is kept.
bool G_ERAPLA2(QString& field, xbase::Table& chart);

// The chart walked from its current record in its current order (plano3 for a
// roll-up), reading the month mm's fields P<mm>SI, P<mm>DE, P<mm>CR, P<mm>SF.
class TableChartCursor : public ChartCursor {
public:
    TableChartCursor(xbase::Table& chart, const QString& mm);
    bool eof() const override;
    QString codCta() const override;
    MonthFigures figures() const override;
    void skip() override;

private:
    xbase::Table& chart_;
    std::string si_, de_, cr_, sf_;
};

// SOMA_CONTA on the chart table for the month mm: adds, from the current record
// on, every account whose code begins with the first n characters of prefix.
// The chart is left on the first record past the run.
void SOMA_CONTA(int n, const QString& prefix, xbase::Table& chart, const QString& mm, RollUpTotals& ss,
                bool withBalances = true);

// A report's roll-up of the account on which the chart (tag plano3) stands:
// zeroed totals, SOMA_CONTA over the account's trimmed code, and back to the
// account's record.
RollUpTotals rollUpAccount(xbase::Table& chart, const QString& mm, bool withBalances = true);

} // namespace pemk::registers
