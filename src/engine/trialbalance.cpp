/*
 * Walks the chart once to give a trial balance's lines and totals. Each account in range adds its
 * own period figures to the grand total, then has its roll-up taken in code order, and that
 * roll-up decides whether its row is printed. Blank lines around synthetic accounts depend on
 * whether the previous shown account printed (lastPrinted). The group figures, when asked, come
 * from the printed rows in walk order.
 */
#include "engine/trialbalance.h"

#include "base/codepage.h"
#include "base/picture.h"
#include "base/text.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

using base::Money;

namespace {

// Example: level 5 gives the limit "4", so P_GRAU "1" to "4" is shown and "5" is not; only
// P_GRAU's first character is compared, as text.
bool levelShown(const QString& grau, int level)
{
    // P_GRAU at most level - 1, compared as one-character texts
    const QString limit = QString::number(level - 1);
    return grau.left(1) <= limit;
}

bool allZero(const PeriodFigures& f)
{
    // The closing balance counts here, unlike the zero test on an account's own figures.
    return f.si.isZero() && f.de.isZero() && f.cr.isZero() && f.sf.isZero();
}

} // namespace

TrialBalance walkTrialBalance(xbase::Table& pla, const Mask& mask, const TrialBalanceOptions& options,
                              const std::function<void(const QString& codcta)>& onAccount)
{
    TrialBalance out;
    const ChartRecord rec(pla);
    const bool alphabetical = options.alphabetical;
    pla.setOrder(alphabetical ? "plano1" : "plano3");
    bool lastPrinted = true;
    const QString from = base::padRight(options.from, 15), to = base::padRight(options.to, 15);
    for (pla.goTop(); !pla.eof(); pla.skip()) {
        const QString codcta = rec.text(Chart::P_CODCTA);
        if (alphabetical) {
            const QString padded = base::padRight(codcta, 15);
            // The from/to range applies only to the alphabetical list; the code-order walk takes
            // the whole chart.
            if (padded < from || padded > to)
                continue;
        }
        if (onAccount)
            onAccount(codcta);
        const std::string stored = rec.str(Chart::P_CODCTA);
        const bool synthetic = isSynthetic(stored, mask);
        const PeriodFigures own = periodFigures(pla, options.period);
        // An analytic account with no opening balance, debits or credits gives no entry at all; a
        // synthetic one always goes on to the level test.
        if (!synthetic && own.si.isZero() && own.de.isZero() && own.cr.isZero())
            continue;
        std::vector<TrialBalanceLine> lines;
        // The grand total takes own figures, not roll-ups, and is added before the level test, so
        // accounts at hidden levels still count in it.
        out.grand.si += own.si;
        out.grand.de += own.de;
        out.grand.cr += own.cr;
        out.grand.sf += own.sf;

        const uint32_t recno = pla.recNo();
        // The roll-up is taken in code order (plano3); the alphabetical walk switches there and
        // back, and goTo puts the cursor on this record after each switch so the next skip
        // continues the name-order walk from it.
        if (alphabetical)
            pla.setOrder("plano3");
        pla.goTo(recno);
        const PeriodFigures ss = rollUpPeriod(pla, options.period);
        if (alphabetical)
            pla.setOrder("plano1");
        pla.goTo(recno);

        if (levelShown(rec.text(Chart::P_GRAU), options.level)) {
            // The blank before a synthetic account appears only when the previous shown account
            // printed its row.
            if (synthetic && lastPrinted)
                lines.push_back(TrialBalanceLine{});
            if (allZero(ss)) {
                // An all-zero roll-up prints no row, no blank after it, and removes the blank
                // before the next synthetic account.
                lastPrinted = false;
            } else {
                if (options.groupFigures && !codcta.isEmpty()) {
                    const QChar c = codcta[0];
                    Money* figure = nullptr;
                    if (c == QLatin1Char('1'))
                        figure = &out.assets;
                    else if (c == QLatin1Char('2'))
                        figure = &out.liabilities;
                    else if (QString(c) == options.expenseGroup.left(1))
                        figure = &out.expenses;
                    else if (QString(c) == options.revenueGroup.left(1))
                        figure = &out.revenues;
                    // Only a figure still zero is set, so the first row of each group with a
                    // non-zero closing roll-up gives it; '1' and '2' are tried before the expense
                    // and revenue groups.
                    if (figure && figure->isZero())
                        *figure = ss.sf;
                }
                TrialBalanceLine row;
                row.blank = false;
                row.code = base::fromCp1252(maskedCode(stored, mask));
                const QString name = rec.text(Chart::P_NOME).left(30);
                // An analytic row puts its reduced code first: P_CODIGO "123456" reads "12345-6 "
                // before the name.
                row.name = synthetic ? name
                                     : base::transform(rec.text(Chart::P_CODIGO), u"@R 99999-9") + QLatin1Char(' ')
                                           + name;
                row.figures = ss;
                lines.push_back(row);
                lastPrinted = true;
            }
            if (synthetic && lastPrinted)
                lines.push_back(TrialBalanceLine{});
        }
        // An entry is pushed even with no lines, so the report runs its page check once for each
        // account that passed the zero test.
        out.accounts.push_back(std::move(lines));
    }
    return out;
}

} // namespace pemk::engine
