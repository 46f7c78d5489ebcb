#pragma once
// The searches of the account pickers: order selector ("Conta", "Nome") and the
// buttons "&Conta", "No&me" and "&Trecho" over the working chart (PLANO open
// with its tags plano1 name, plano2 reduced code, plano3 classified code).
//
// A picker shows the chart in a kit::Browse over a ChartSource, and calls these
// routines from its order selector and buttons:
//
//   ChartSource src(*pla, mask);
//   kit::Browse& grid = dlg.browse(..., src);
//   dlg.button(..., "&Conta", w, h, [&] { PESQPLACTA(*pla, grid); });
//
// Each routine repositions the chart, refreshes the grid and gives it the focus.
#include "kit/browse.h"
#include "registers/accountcode.h"

#include <QString>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::registers {

// The chart as the pickers list it, in the table's current order: columns
// masked classified code, reduced code ("@R 99999-9"), name. Rows follow the
// table's current record; orders "Conta" (plano3) and "Nome" (plano1).
class ChartSource : public kit::RowSource {
public:
    ChartSource(xbase::Table& chart, engine::Mask mask);
    // Reads the rows again in the table's current order (the record is kept).
    void reload();

    int rowCount() const override;
    // The row of the table's current record; at the end of the table the last row.
    int currentRow() const override;
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    QStringList orders() const override;
    int currentOrder() const override;
    void setOrder(int order) override;

private:
    xbase::Table& chart_;
    engine::Mask mask_;
    std::vector<QStringList> rows_;
    std::vector<uint32_t> recnos_;
    int order_ = -1;
};

// The order selector: "Conta" puts the chart on tag plano3, "Nome" on plano1; any
// other caption keeps the order. Then the first record, grid refreshed and focused.
void PSQPLA1ORD(const QString& order, xbase::Table& chart, kit::Browse& grid);

// "&Conta": the account whose classified code is exactly the typed code (tag
// plano3, which stays the order); not found: "Conta não Localizado !!!".
void PESQPLACTA(xbase::Table& chart, kit::Browse& grid);
// "No&me": the first account whose name begins with the typed text, in upper
// case (tag plano1, which stays the order); not found: "Nome da conta não Localizado !!!".
void PESQPLANOM(xbase::Table& chart, kit::Browse& grid);
// "&Trecho": from the first record in the current order, the accounts whose name
// holds the typed text anywhere, one by one while the user asks to go on.
void PESQPLATRE(xbase::Table& chart, kit::Browse& grid);

} // namespace pemk::registers
