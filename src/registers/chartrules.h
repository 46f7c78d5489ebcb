#pragma once
// The account-code rules bound to the chart table (PLANO or a year archive
// PLANOyy, open with its three tags plano1 name, plano2 reduced code, plano3
// classified code) and to the control record (CONTROLE or CONTROyy).
#include "registers/accountcode.h"

#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::registers {

// Masked form of a code, padded to the width of P_CODCTA of the given chart.
QString MASCARA(const QString& code, const engine::Mask& mask, const xbase::Table& chart);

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

} // namespace pemk::registers
