/*
 * Builds the income statement's figures by walking the chart in plano3 order and giving one row
 * per chart record. Only records of group "04" are filled; every other record gets an empty None
 * row. For each account that is kept, sumFromEntries totals the month's entries under the
 * account's code prefix, and the chart is then put back on that record. Levels 0 to 3 become Group
 * rows carrying the roll-up's closing figure, and shown level-0 groups also feed the result,
 * revenue and expense totals. Any other level becomes an Account row with its own figure.
 */
#include "engine/incomestatement.h"

#include "base/codepage.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

IncomeStatement walkIncomeStatement(xbase::Table& pla, xbase::Table& lote, const Mask& mask,
                                    const IncomeStatementOptions& o)
{
    IncomeStatement out;
    const ChartRecord rec(pla);
    const int month = o.month.toInt();
    pla.setOrder("plano3");
    // one pass over the chart and the month's entries: moves keep their place in the index
    const auto chartPass = pla.readPass();
    const auto entriesPass = lote.readPass();
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        IncomeStatementRow row;
        if (rec.text(Chart::P_GRUPO).trimmed() != QStringLiteral("04")) {
            out.rows.push_back(row);
            continue;
        }
        const QString codcta = rec.text(Chart::P_CODCTA);
        const std::string stored = rec.str(Chart::P_CODCTA);
        // Only analytic accounts can be dropped early, and a dropped account still gets an empty
        // row. An account is dropped when it has no debit or credit in the month and either it has
        // no opening balance or the statement is not accumulated. For example, an accumulated
        // statement keeps an account with an opening balance of 500 and no movement.
        if (!isSynthetic(stored, mask)) {
            const bool noSi = rec.balance(month, Balance::SI).isZero();
            const bool noMove = rec.balance(month, Balance::DE).isZero() && rec.balance(month, Balance::CR).isZero();
            if (noMove && (noSi || !o.accumulated)) {
                out.rows.push_back(row);
                continue;
            }
        }
        const uint32_t recno = pla.recNo();
        PeriodFigures ss;
        MonthFromEntries last;
        const QString prefix = codcta.trimmed();
        // sumFromEntries receives both the chart and the entry table, and the code after it puts
        // the chart's order and record back.
        sumFromEntries(int(prefix.size()), prefix, o.month, o.accumulated, pla, lote, ss, &last);
        // The loop's skip() goes on from the current chart record, so the plano3 order and this
        // record are restored before the walk continues.
        pla.setOrder("plano3");
        pla.goTo(recno);

        row.grau = rec.text(Chart::P_GRAU).left(1);
        row.code = base::fromCp1252(maskedCode(stored, mask));
        row.name = rec.text(Chart::P_NOME);
        // P_GRAU's first character is compared as a string, so only "0" through "3" count as
        // groups.
        if (row.grau >= QStringLiteral("0") && row.grau <= QStringLiteral("3")) {
            row.kind = IncomeStatementRow::Kind::Group;
            row.amount = ss.sf;
            row.shown = !ss.de.isZero() || !ss.cr.isZero() || !ss.sf.isZero() || (o.accumulated && !ss.si.isZero());
            // Only level-0 groups add to the totals, and the group is matched by its first
            // character. For example, with revenueGroup "4", a shown level-0 group whose code
            // starts with "4" adds its closing figure to both result and revenues.
            if (row.shown && row.grau == QStringLiteral("0")) {
                out.result += ss.sf;
                const QString first = prefix.left(1);
                if (!o.revenueGroup.isEmpty() && first == o.revenueGroup.left(1))
                    out.revenues += ss.sf;
                if (!o.expenseGroup.isEmpty() && first == o.expenseGroup.left(1))
                    out.expenses += ss.sf;
            }
        } else {
            row.kind = IncomeStatementRow::Kind::Account;
            // Example: with D 150 and C 40, a monthly statement shows 110, while an accumulated
            // one shows last.SF.
            row.amount = o.accumulated ? last.SF : last.D - last.C;
        }
        out.rows.push_back(row);
    }
    return out;
}

} // namespace pemk::engine
