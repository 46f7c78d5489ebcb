/*
 * Turns each chart record into the balance sheet's lines for one month. Analytic accounts without
 * movement are passed over, and the figures come from the roll-up of the period. The first
 * character of P_GRAU then chooses between rows with empty lines around them and optional detail
 * rows.
 */
#include "engine/balancesheet.h"

#include "base/codepage.h"
#include "engine/chartfigures.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// Text fields are decoded from code page 1252.
QString text(const xbase::Table& t, const char* field) { return base::fromCp1252(t.str(field)); }

// Amount fields are read as scaled integers taken as cents.
Money field(const xbase::Table& t, const std::string& name) { return Money::fromCents(t.scaled(name)); }

} // namespace

int groupNumber(const QString& group)
{
    const QString g = group.trimmed();
    int n = 0;
    // Stops at the first non-digit, so " 12A" gives 12. The loop also stops once the value passes
    // 1000000.
    for (const QChar c : g) {
        if (!c.isDigit())
            break;
        n = n * 10 + c.digitValue();
        if (n > 1000000)
            break;
    }
    return n;
}

std::vector<BalanceSheetRecord> balanceSheetWalk(xbase::Table& chart, const Mask& mask,
                                                 const BalanceSheetOptions& options)
{
    const int month = options.month.toInt();
    const ChartPeriod period = ChartPeriod::ofMonth(options.month);
    std::vector<BalanceSheetRecord> out;
    for (chart.goTop(); !chart.eof(); chart.skip()) {
        // Made before any test, so a record that is passed over still leaves its empty entry.
        BalanceSheetRecord& rec = out.emplace_back();
        const QString code = text(chart, "P_CODCTA");
        const bool synthetic = isSynthetic(code.toStdString(), mask);
        const Money si = field(chart, balanceFieldName(month, Balance::SI));
        const Money de = field(chart, balanceFieldName(month, Balance::DE));
        const Money cr = field(chart, balanceFieldName(month, Balance::CR));
        const Money sf = field(chart, balanceFieldName(month, Balance::SF));
        // Only analytic accounts are tested; the opening balance counts only in the accumulated
        // mode.
        if (!synthetic) {
            const bool idle = options.accumulated ? si.isZero() && de.isZero() && cr.isZero()
                                                  : de.isZero() && cr.isZero();
            if (idle)
                continue;
        }
        // the roll-up in the report's mode: balances when accumulated, else the movement
        const PeriodFigures run = rollUpPeriod(chart, period, options.accumulated);
        if (groupNumber(text(chart, "P_GRUPO")) > 3)
            continue;
        const Money ss4 = run.si, ss5 = run.de, ss6 = run.cr, ss7 = run.sf;
        const QString grau = text(chart, "P_GRAU").left(1);
        BalanceSheetLine line;
        line.code = code.trimmed();
        line.name = text(chart, "P_NOME");
        // Compared as text, so a blank P_GRAU counts as below "1". Values "0" to "2" get an empty
        // line before their row, and "0" or blank gets one after it even when no row shows.
        // Example: "0" with a nonzero closing figure gives empty line, row, empty line.
        if (grau <= QStringLiteral("3")) {
            const bool level1 = grau < QStringLiteral("1");
            const bool shows = (options.accumulated && !ss4.isZero()) || !ss5.isZero() || !ss6.isZero()
                               || !ss7.isZero();
            if (shows) {
                if (grau < QStringLiteral("3"))
                    rec.push_back({});
                line.kind = BalanceSheetLine::Kind::Row;
                line.amount = ss7;
                rec.push_back(line);
            }
            if (level1)
                rec.push_back({});
        } else if (options.detail) {
            line.kind = BalanceSheetLine::Kind::Detail;
            // A detail row takes the record's own figures, not the roll-up.
            line.amount = options.accumulated ? sf : de - cr;
            rec.push_back(line);
        }
    }
    return out;
}

} // namespace pemk::engine
