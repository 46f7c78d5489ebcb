#pragma once
// The chart of accounts screen "Cadastro de Plano de Contas" over the working chart
// PLANO of the open company: every account with its twelve months of balances, the
// account dialogs (accountdlg.h), in-cell edits of the code and referential codes,
// deletion of accounts without balances, the group of a whole branch, the searches
// and the chart listing.
#include "engine/chartbook.h"
#include "kit/browse.h"
#include "registers/accountcode.h"
#include "registers/accountdlg.h"

#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace pemk::xbase { class Table; }
namespace pemk::kit {
class Browse;
class WaitBox;
} // namespace pemk::kit

namespace pemk::registers {

// The grid's rows: the chart in its current order. Columns: reduced code, masked code,
// name, group, level, ECD code, ECF code, then per month opening, debits, credits and
// closing balance ("@E 999999999.99"). "Conta", "Plano ECD" and "Plano ECF" are edited
// in the cell.
class ChartGridSource : public kit::RowSource {
public:
    ChartGridSource(xbase::Table& pla, engine::Mask mask);
    void reload();
    int rowCount() const override { return int(rows_.size()); }
    int currentRow() const override;
    void goTo(int row) override;
    QString cell(int row, int column) const override;
    // The order selector: "Conta", "Codigo", "Nome", "Trecho" (CONSUPLA1ORD's tags).
    QStringList orders() const override;
    int currentOrder() const override { return order_; }
    void setOrder(int order) override;
    bool canEdit(int column) const override;
    // The record is locked once (silently); refused: nothing is written, false.
    bool setCell(int row, int column, const QString& text) override;

    // The account at `recno` as the grid read it (none when the grid holds none there).
    std::optional<engine::AccountFields> readAt(uint32_t recno) const;

    // How many balance cells have been put in their picture since the source was made: the
    // grid's open writes only the cells the grid shows, whatever the chart's size.
    long cellsFormatted() const { return formatted_; }

private:
    // An account as the grid shows it: its texts ready, its 48 balances (cents) put in their
    // picture only when a cell of them is shown.
    struct Row {
        QStringList texts;
        std::array<int64_t, 48> balances{};
        engine::AccountFields fields;  // as stored when read
    };
    xbase::Table& pla_;
    engine::Mask mask_;
    std::vector<Row> rows_;
    std::vector<uint32_t> recnos_;
    int order_ = 0;
    mutable long formatted_ = 0;
};

// The open screen's grid, for its actions.
struct ChartGrid {
    xbase::Table& pla;
    ChartGridSource& source;
    kit::Browse& grid;
    // Rows read again, shown, and the grid given the focus.
    void refresh();
};

// The order captions (TORDENS) of the selector.
const QStringList& chartOrders();

// The screen.
void CONSUPLA1();
// The order by its caption, first record, grid refreshed and focused.
void CONSUPLA1ORD(const QString& caption, ChartGrid& g);
// The searches: reduced code, classified code, beginning of the name, fragment of it.
void PSQPLA1COD(ChartGrid& g);
void PSQPLA1CON(ChartGrid& g);
void PSQPLA1NOM(ChartGrid& g);
void PSQPLA1TRE(ChartGrid& g);
// Deletes the current account when all its balance fields are zero, once the user `user`
// (named in the question) confirms.
void CONSUPLA1EXC(ChartGrid& g, const QString& user);
// Asks a code and a group, and gives every account whose code begins with the code
// that group. False when cancelled.
bool CONSUPLA1GRU_PARA_CONTA(kit::WaitBox& box, xbase::Table& pla);
// The chart listing: asks the order, prints through the listing hook, back to the
// first record.
void CONSUPLA1REL(xbase::Table& pla, const engine::Mask& mask);

// Printing of the listing (both roads) lives with the reports; it is handed in at
// start-up (reports::installChartListing). It receives the chart in the order chosen,
// on its first record, with the account mask its codes are shown with.
using ChartListing = std::function<void(xbase::Table& pla, const engine::Mask& mask)>;
void setChartListing(ChartListing fn);
const ChartListing& chartListing();

} // namespace pemk::registers
