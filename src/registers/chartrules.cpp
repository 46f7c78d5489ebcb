/*
 * Binds the account-code rules to an open chart table. Reduced-code look-ups run in the chart's
 * plano2 order, inside a guard that restores the caller's order and record when the look-up ends.
 * The two field checks build that index over the chart, ask the shared rule, and turn its answer
 * into a message. MASCARA takes its padding width from the chart's own P_CODCTA field.
 */
#include "registers/chartrules.h"

#include "base/codepage.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/messages.h"
#include "xbase/table.h"

namespace pemk::registers {

namespace {

// Keeps a table's order and current record across a look-up in another order.
class KeepPosition {
public:
    // Order and record number are saved here and restored by the destructor on every way out of
    // the look-up's scope, early returns included.
    explicit KeepPosition(xbase::Table& t) : t_(t), order_(t.order()), recno_(t.recNo()) {}
    ~KeepPosition()
    {
        t_.setOrder(order_);
        // A saved record number outside 1..recCount cannot be visited again, as on an empty chart
        // or when the caller stood past the end. The table is then left at end of file: goBottom,
        // then one skip past the last record.
        if (recno_ >= 1 && recno_ <= t_.recCount())
            t_.goTo(recno_);
        else {
            t_.goBottom();
            if (!t_.eof())
                t_.skip();
        }
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    xbase::Table& t_;
    int order_;
    uint32_t recno_;
};

constexpr std::string_view kReducedTag = "plano2";

} // namespace

QString MASCARA(const QString& code, const engine::Mask& mask, const xbase::Table& chart)
{
    const int pos = chart.fieldPos(engine::fieldName(engine::Chart::P_CODCTA));
    // A chart without P_CODCTA (fieldPos 0) is padded to kCodCtaWidth instead.
    const int width = pos > 0 ? chart.field(pos).length : kCodCtaWidth;
    return MASCARA(code, mask, width);
}

QString TableReducedCodeIndex::highestReducedCode() const
{
    KeepPosition keep(chart_);
    chart_.setOrder(kReducedTag);
    // In plano2 order the last record holds the highest reduced code; an empty chart is at eof and
    // gives an empty code.
    chart_.goBottom();
    return chart_.eof() ? QString() : engine::Record<engine::Chart>(chart_).text(engine::Chart::P_CODIGO);
}

bool TableReducedCodeIndex::hasReducedCode(const QString& code) const
{
    KeepPosition keep(chart_);
    chart_.setOrder(kReducedTag);
    // The whole stored width: "1" must not find "100019".
    const int width = engine::Record<engine::Chart>(chart_).width(engine::Chart::P_CODIGO);
    return chart_.seek(base::toCp1252(code.leftJustified(width, QLatin1Char(' '), true)));
}

bool GERAPLACOD(QString& field, xbase::Table& chart)
{
    const TableReducedCodeIndex index(chart);
    switch (GERAPLACOD(field, index)) {
    case ReducedCodeCheck::Free:
        return true;
    case ReducedCodeCheck::Exists:
        kit::MsgInfo(QString::fromUtf8(kMsgCodigoExiste), QString::fromUtf8(kTitInformacao));
        return false;
    case ReducedCodeCheck::Exhausted:
        kit::MsgInfo(QString::fromUtf8(kMsgCodigosEsgotados), QString::fromUtf8(kTitInformacao));
        return false;
    }
    return false;
}

bool G_ERAPLA2(QString& field, xbase::Table& chart)
{
    const TableReducedCodeIndex index(chart);
    // The result stays true even when the sequence is exhausted: the field keeps its value, the
    // user gets the message, and the dialog can still be left.
    if (!G_ERAPLA2(field, index))
        kit::MsgInfo(QString::fromUtf8(kMsgCodigosEsgotados), QString::fromUtf8(kTitInformacao));
    return true;
}

} // namespace pemk::registers
