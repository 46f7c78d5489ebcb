/*
 * Feeds a chart table to a kit::Browse grid and runs the chart screen's order and search commands
 * on it. ChartSource walks the whole table in its current order and caches a row of formatted text
 * and the record number of each account. The grid therefore reads cells from memory and moves the
 * table by record number. Each search moves the table's current record, goes back to where it
 * stood when nothing is found, then calls refreshGrid, which rebuilds the cache and gives the grid
 * the focus. The cache does not follow the table by itself, so changes show only after reload.
 */
#include "registers/accountsearch.h"

#include "base/codepage.h"
#include "base/picture.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "xbase/table.h"

namespace pemk::registers {

namespace {

const QString kInfo = QStringLiteral("Informação");
const QString kProcura = QStringLiteral("Procura");
const QString kLupa = QStringLiteral("RES_LUPA");
// Tag numbers as setOrder takes them; currentOrder tells the orders apart by kTagName alone.
constexpr int kTagName = 1;   // plano1
constexpr int kTagCode = 3;   // plano3

using engine::Chart;
// A field of the chart's current account.
QString field(const xbase::Table& chart, Chart f) { return core::fieldText(chart, engine::fieldName(f)); }

// The grid shows the chart's current record again and takes the focus.
void refreshGrid(kit::Browse& grid)
{
    // Only a ChartSource rebuilds its cache; any other source is just redrawn.
    if (auto* src = dynamic_cast<ChartSource*>(&grid.source()))
        src->reload();
    grid.refreshRows();
    grid.dialog().setFocus(grid);
}

void goToRecord(xbase::Table& chart, uint32_t recno)
{
    // A record number outside 1..recCount, such as 0, leaves the table at its end: goBottom, then
    // one skip past the last record.
    if (recno >= 1 && recno <= chart.recCount())
        chart.goTo(recno);
    else {
        chart.goBottom();
        if (!chart.eof())
            chart.skip();
    }
}

} // namespace

ChartSource::ChartSource(xbase::Table& chart, engine::Mask mask) : chart_(chart), mask_(std::move(mask)) { reload(); }

void ChartSource::reload()
{
    // The scan moves the table, so its record and its end-of-table state are saved first.
    const uint32_t keep = chart_.recNo();
    const bool atEnd = chart_.eof();
    rows_.clear();
    recnos_.clear();
    for (chart_.goTop(); !chart_.eof(); chart_.skip()) {
        recnos_.push_back(chart_.recNo());
        // Columns: classified code through the mask, reduced code through its picture, then the
        // name.
        rows_.push_back({MASCARA(field(chart_, Chart::P_CODCTA), mask_).trimmed(),
                         base::transform(field(chart_, Chart::P_CODIGO), u"@R 99999-9"),
                         field(chart_, Chart::P_NOME)});
    }
    // Back where the table stood (the end of the table stays the end).
    if (!atEnd)
        goToRecord(chart_, keep);
}

int ChartSource::rowCount() const { return static_cast<int>(rows_.size()); }

int ChartSource::currentRow() const
{
    // At the end of the table the last row counts as current, or row 0 when there are no rows.
    if (chart_.eof())
        return std::max(0, rowCount() - 1);
    // Linear search by record number; an account missing from the cache maps to row 0.
    for (size_t i = 0; i < recnos_.size(); ++i)
        if (recnos_[i] == chart_.recNo())
            return static_cast<int>(i);
    return 0;
}

void ChartSource::goTo(int row)
{
    if (row >= 0 && row < rowCount())
        chart_.goTo(recnos_[static_cast<size_t>(row)]);
}

QString ChartSource::cell(int row, int column) const
{
    if (row < 0 || row >= rowCount())
        return {};
    return rows_[static_cast<size_t>(row)].value(column);
}

QStringList ChartSource::orders() const { return {QStringLiteral("Conta"), QStringLiteral("Nome")}; }

// Row 1 of orders() is "Nome", so tag plano1 maps to 1 and every other tag to "Conta".
int ChartSource::currentOrder() const { return chart_.order() == kTagName ? 1 : 0; }

void ChartSource::setOrder(int order)
{
    // A new order starts at the top and rebuilds the cache in that order.
    chart_.setOrder(order == 1 ? kTagName : kTagCode);
    chart_.goTop();
    reload();
}

void PSQPLA1ORD(const QString& order, xbase::Table& chart, kit::Browse& grid)
{
    // Unknown text keeps the current tag, but the table still goes to the top.
    if (order == QStringLiteral("Conta"))
        chart.setOrder(kTagCode);
    else if (order == QStringLiteral("Nome"))
        chart.setOrder(kTagName);
    chart.goTop();
    refreshGrid(grid);
}

void PESQPLACTA(xbase::Table& chart, kit::Browse& grid)
{
    const uint32_t before = chart.recNo();
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite a Conta"), {}, kLupa, 15);
    // A dismissed prompt leaves the table where it is and only refreshes the grid.
    if (answer) {
        chart.setOrder(kTagCode);
        // The whole stored width: 1101 finds 1101, never 110101.
        const QString key = answer->left(15).leftJustified(15, QLatin1Char(' '));
        if (chart.seek(base::toCp1252(key))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(QStringLiteral("Conta não Localizado !!!"), kInfo);
            goToRecord(chart, before);
        }
    }
    refreshGrid(grid);
}

void PESQPLANOM(xbase::Table& chart, kit::Browse& grid)
{
    const uint32_t before = chart.recNo();
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite o Nome da Conta"), {}, kLupa, 40);
    if (answer) {
        chart.setOrder(kTagName);
        // Unlike the code key, the name key is trimmed and upper-cased before the seek on plano1.
        const QString key = answer->left(40).trimmed().toUpper();
        if (chart.seek(base::toCp1252(key))) {
            kit::toneOk();
        } else {
            kit::MsgInfo(QStringLiteral("Nome da conta não Localizado !!!"), kInfo);
            goToRecord(chart, before);
        }
    }
    refreshGrid(grid);
}

void PESQPLATRE(xbase::Table& chart, kit::Browse& grid)
{
    const uint32_t before = chart.recNo();
    const std::optional<QString> answer = kit::MsgGet(kProcura, QStringLiteral("Digite o Trecho"), {}, kLupa, 40);
    if (!answer) {
        refreshGrid(grid);
        return;
    }
    const QString text = answer->left(40).trimmed().toUpper();
    // A blank excerpt puts back the starting record without scanning.
    if (text.isEmpty()) {
        goToRecord(chart, before);
        refreshGrid(grid);
        return;
    }
    // Stays 0 until a match, since valid record numbers start at 1.
    uint32_t lastFound = 0;
    chart.goTop();
    for (;;) {
        // Matches the upper-cased text anywhere in the stored name, scanning from the top in the
        // current order.
        while (!chart.eof() && !field(chart, Chart::P_NOME).contains(text))
            chart.skip();
        if (chart.eof())
            break;
        lastFound = chart.recNo();
        kit::toneOk();
        const QString question = QStringLiteral("Localizado:") + field(chart, Chart::P_NOME).trimmed()
                               + QStringLiteral(" - Código:") + field(chart, Chart::P_CODIGO)
                               + QStringLiteral(" Continuar Pesquisa ?");
        // Answering no stays on the account just found.
        if (!kit::MsgYesNo(question, kInfo)) {
            refreshGrid(grid);
            return;
        }
        // Skips past the account shown so the next pass finds the following one.
        chart.skip();
    }
    if (lastFound == 0)
        kit::MsgAlert(QStringLiteral("Nenhum Trecho Localizado para a Pesquisa Informada !!!"), QStringLiteral("Aviso"));
    else
        // A continued scan that finds nothing more goes back to the last account found.
        chart.goTo(lastFound);
    refreshGrid(grid);
}

} // namespace pemk::registers
