/*
 * Asks the user for the working month and year, or for a year alone, in small modal dialogs, and
 * shows one month's per-day entry differences. SPMESANO and FPEGAANO loop on their dialog until
 * the input passes their checks. Both close every table before they return, and SPMESANO also sets
 * the shared opens on success. showDayCheck reads the day differences of an open entry table and
 * leaves that table in order "lote1" at its top. registerPeriodOperations exposes the three
 * routines as driver operations that first select a company from the run's arguments and then
 * report their results in a message box.
 */
#include "bookkeeping/period.h"

#include "base/date.h"
#include "base/paths.h"
#include "base/picture.h"
#include "core/app.h"
#include "core/coreoperations.h"
#include "core/opening.h"
#include "core/schema.h"
#include "core/tables.h"
#include "kit/dialog.h"
#include "kit/messages.h"
#include "kit/operations.h"
#include "registers/control.h"
#include "registers/periodfinder.h"
#include "xbase/table.h"

namespace pemk::bookkeeping {

namespace {

const QString kBlankMonth = QStringLiteral("Mês não pode ser deixado em branco!!");
const QString kBlankYear = QStringLiteral("Ano não pode ser deixado em branco!!");

// Pads to at least two digits: 3 gives "03", and 123 stays "123".
QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

bool blank(const QString& s) { return s.trimmed().isEmpty(); }

// "3" or "3 " -> "03"; the field's picture lets only digits in.
QString zeroFill(const QString& typed) { return twoDigits(typed.trimmed().toInt()); }

enum class Answer { Ok, Cancel };

// The period fields' font: large bold Arial.
const kit::Font kLargeBold{QStringLiteral("Arial"), 16, true};

// The year field: picture "99", cannot be left blank.
kit::Get& yearField(kit::Dialog& dlg, int row, int col, QString& tano)
{
    // The bound field holds two characters and its picture takes only digits. The valid check
    // captures tano by reference, so tano must outlive the dialog.
    kit::Get& g = dlg.get(row, col, kit::bind(tano, 2), QStringLiteral("99"), 30, 14);
    g.valid = [&tano] { return !blank(tano); };
    g.font = kLargeBold;
    return g;
}

Answer periodDialog(QString& tmes, QString& tano)
{
    kit::Dialog dlg(QStringLiteral("Selecionar Mês/Ano"), 320, 110);
    dlg.group(5, 5, 305, 65);
    dlg.say(25, 20, QStringLiteral("Mês:"));
    kit::Get& mes = dlg.get(22, 60, kit::bind(tmes, 2), QStringLiteral("99"), 30, 14);
    mes.autoSkip = true;
    mes.font = kLargeBold;
    dlg.say(25, 140, QStringLiteral("Ano:"));
    yearField(dlg, 22, 180, tano).autoSkip = true;
    dlg.okButton(80, 95);
    dlg.cancelButton(80, 175);
    // Any end other than IdOk, such as closing the window, counts as Cancel.
    return dlg.exec() == kit::IdOk ? Answer::Ok : Answer::Cancel;
}

Answer yearDialog(QString& tano)
{
    kit::Dialog dlg(QStringLiteral("Selecionar Ano"), 320, 110);
    dlg.group(5, 5, 305, 65);
    dlg.say(25, 90, QStringLiteral("Ano:"));
    yearField(dlg, 22, 130, tano).autoSkip = true;
    dlg.okButton(80, 95);
    dlg.cancelButton(80, 175);
    return dlg.exec() == kit::IdOk ? Answer::Ok : Answer::Cancel;
}

} // namespace

void setPeriod(const QString& tmes, const QString& tano) { core::setWorkingPeriod(tmes, tano); }

// Two-digit years from 90 up go to the 1900s and the rest to the 2000s: "95" gives "1995" and "07"
// gives "2007". A blank or non-numeric year reads as 0 and gives "2000".
QString fourDigitYear(const QString& tano)
{
    const int yy = tano.trimmed().toInt();
    return (yy >= 90 ? QStringLiteral("19") : QStringLiteral("20")) + twoDigits(yy);
}

std::optional<engine::Period> SPMESANO(QStringView mode)
{
    // Each pass asks the session again for the identified period, so after a rejected entry the
    // dialog refills with those values, not with what was typed.
    for (;;) {
        const registers::WorkingPeriod found = registers::IDENTIFICA_MES_ANO(core::App::get().session(), mode);
        QString tmes = found.TMES, tano = found.TANO;
        if (periodDialog(tmes, tano) == Answer::Cancel) {
            core::CLOSEALL();
            return std::nullopt;
        }
        if (blank(tmes)) {
            kit::MsgInfo(kBlankMonth);
            continue;
        }
        if (blank(tano)) {
            kit::MsgInfo(kBlankYear);
            continue;
        }
        // A blank month was already rejected above, so only out-of-range numbers fail here: "13"
        // is refused and "3" becomes month 3. The year's range is not checked.
        const int month = zeroFill(tmes).toInt();
        if (month < 1 || month > 12) {
            kit::MsgInfo(QStringLiteral("Mês invalido."), QStringLiteral("Informação"));
            continue;
        }
        core::CLOSEALL();
        core::setSharedOpens();
        // Both parts go to Period as integers, so the year is its two-digit value, such as 7 for
        // "07".
        return engine::Period(month, zeroFill(tano).toInt());
    }
}

std::optional<engine::Period> FPEGAANO()
{
    for (;;) {
        // Two spaces make the dialog open blank on every pass.
        QString tano = QStringLiteral("  ");
        if (yearDialog(tano) == Answer::Cancel) {
            core::CLOSEALL();
            return std::nullopt;
        }
        if (blank(tano)) {
            kit::MsgInfo(kBlankYear, QStringLiteral("Atenção"));
            continue;
        }
        core::CLOSEALL();
        // The month is always 12.
        return engine::Period(12, zeroFill(tano).toInt());
    }
}

QString dayCheckTitle(const engine::Period& period)
{
    return QStringLiteral("LANÇAMENTOS DO MES: ") + period.mm() + QLatin1Char('/') + period.yy()
         + QStringLiteral("  - Diferença no(s) dia(s): ");
}

DayLinePlace dayLinePlace(size_t i)
{
    // Eight lines per column, 14 pixels apart, with columns 190 pixels apart: i=0 is at (10,5),
    // i=7 at (108,5) and i=9 at (24,195).
    constexpr int lineStep = 14, columnStep = 190;
    return {10 + static_cast<int>(i % 8) * lineStep, 5 + static_cast<int>(i / 8) * columnStep};
}

bool showDayCheck(xbase::Table& lote, const engine::Period& period)
{
    bool differs = false;
    const std::vector<DayDifference> days = dayDifferences(lote);

    kit::Dialog dlg(dayCheckTitle(period), 770, 250);
    dlg.group(0, 0, 760, 200);
    for (size_t i = 0; i < days.size(); ++i) {
        const DayDifference& d = days[i];
        // Any difference other than zero marks the day, which is then drawn in colour and makes
        // the result true.
        const bool dayDiffers = d.difference != base::Money();
        if (dayDiffers)
            differs = true;
        const DayLinePlace at = dayLinePlace(i);
        kit::Say& line = dlg.say(at.row, at.col,
                                 d.date + QLatin1Char(' ') + base::transform(d.difference, u"@E 999999,999.99"));
        // Names run from dia1, one more than the index.
        line.setName(QStringLiteral("dia%1").arg(i + 1));
        line.font = kit::Font{QStringLiteral("Courier New"), 0, true};
        if (dayDiffers)
            line.fore = QColor(206, 124, 240);
    }
    kit::Button& sair = dlg.button(205, 355, QStringLiteral("Sai&r"), 50, 17, [&dlg] { dlg.end(kit::IdOk); });
    sair.bitmap = QStringLiteral("RES_SAIDA");
    dlg.exec();

    // This leaves the table in order "lote1" at its top for the caller, whatever the day reading
    // did to its position.
    lote.setOrder(std::string_view("lote1"));
    lote.goTop();
    return differs;
}

bool CADLOTCHK(xbase::Table& lote, const engine::Period& period)
{
    core::App& app = core::App::get();
    // TEMDIFE stays false while the dialog is up and afterwards holds whether any day differed.
    // The function always returns true.
    app.TEMDIFE = false;  // off while the dialog is up
    app.TEMDIFE = showDayCheck(lote, period);
    return true;
}

namespace {

// The company of a driver run (the first argument when it is a two-digit number, else
// 01) selected with the driver's folder as the data root; the arguments after it.
QStringList driverCompany(const kit::OperationContext& ctx)
{
    core::selectCompanyFromArgs(ctx);
    QStringList rest = ctx.args;
    // The leading company number is dropped only when it is present, so the remaining arguments
    // start with the operation's own.
    if (!rest.isEmpty() && base::isCompanyNumber(rest.first()))
        rest.removeFirst();
    return rest;
}

void showPeriodValues(const QString& tmes, const QString& tano)
{
    // The derived values of the working period; the years around it need only the year.
    QString mean, mepos, meanpos, meanant, before, after;
    // fromText may reject the period, and then the month values stay empty. The year values are
    // taken from January of the typed year.
    if (const auto p = engine::Period::fromText(tmes, tano)) {
        mean = p->mmyy();
        mepos = p->nextMonthText();
        meanpos = p->next().mmyy();
        meanant = p->previous().mmyy();
    }
    if (const auto y = engine::Period::fromText(QStringLiteral("01"), tano)) {
        before = y->yearBeforeText();
        after = y->yearAfterText();
    }
    kit::MsgInfo(QStringLiteral("TMES=%1 TANO=%2 TMEAN=%3 TMEPOS=%4 TMEANPOS=%5 TMEANANT=%6 TANOANTERIOR=%7 "
                                "TANOPOSTERIOR=%8")
                     .arg(tmes, tano, mean, mepos, meanpos, meanant, before, after),
                 QStringLiteral("Resultado"));
}

} // namespace

void registerPeriodOperations()
{
    kit::registerOperation(QStringLiteral("SPMESANO"), [](const kit::OperationContext& ctx) {
        const QStringList rest = driverCompany(ctx);
        // With no arguments after the company, the mode is "G".
        const QString mode = rest.isEmpty() ? QStringLiteral("G") : rest.first();
        const auto period = SPMESANO(mode);
        // A cancelled dialog makes the operation return 1, and 0 means a period was chosen.
        if (!period)
            return 1;
        showPeriodValues(period->mm(), period->yy());
        return 0;
    });
    kit::registerOperation(QStringLiteral("FPEGAANO"), [](const kit::OperationContext& ctx) {
        driverCompany(ctx);
        const auto year = FPEGAANO();
        if (!year)
            return 1;
        // The month is the last one looked at: the year dialog leaves it alone.
        showPeriodValues(core::workingMonth(), year->yy());
        return 0;
    });
    kit::registerOperation(QStringLiteral("CADLOTCHK"), [](const kit::OperationContext& ctx) {
        driverCompany(ctx);
        const auto period = SPMESANO(u"G");
        if (!period)
            return 1;
        const core::TableDef def = core::LOTE(period->mmStd(), period->yyStd());
        // A missing table file is reported by its MMYY name and ends the operation with 1 before
        // anything is opened.
        if (!xbase::Table::exists(core::tablePath(def))) {
            kit::MsgInfo(QStringLiteral("LOTE%1 não existe").arg(period->mmyy()), QStringLiteral("Resultado"));
            return 1;
        }
        core::TablePtr lote = core::USE(def);
        if (!lote)
            return 1;
        // The TEMDIFE result is shown from the return value here rather than read from the app
        // state, which CADLOTCHK would set.
        const bool differs = showDayCheck(*lote, *period);
        kit::MsgInfo(differs ? QStringLiteral("TEMDIFE=.T.") : QStringLiteral("TEMDIFE=.F."),
                     QStringLiteral("Resultado"));
        core::CLOSEALL();
        return 0;
    });
}

} // namespace pemk::bookkeeping
