#include "registers/periodfinder.h"

#include "base/paths.h"

#include <QFileInfo>

#include <algorithm>

namespace pemk::registers {

namespace {

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

bool fileExists(const QString& folder, const QString& name)
{
    return QFileInfo::exists(base::resolveCase(folder + QLatin1Char('/') + name));
}

bool closedYear(const QString& folder, int yy)
{
    return fileExists(folder, QStringLiteral("PLANO") + twoDigits(yy % 100) + QStringLiteral(".DBF"));
}

bool postedMonth(const QString& folder, int mm, const QString& yy)
{
    return fileExists(folder, QStringLiteral("DIAR") + twoDigits(mm) + yy + QStringLiteral(".DBF"));
}

} // namespace

WorkingPeriod findWorkingPeriod(const QString& folder, QStringView mode, const QDate& today)
{
    const int thisYear = today.year() % 100;
    // A mend of the probe as first designed, which looked at the archives of years 01 to 21
    // only and so fell back to today's year for any company closing 2022 or later: the
    // probe runs up to the year after today's, since a company cannot have closed a year
    // later than that.
    const int lastProbe = std::min(thisYear + 1, 99);
    int year = thisYear;
    for (int yy = 1; yy <= lastProbe; ++yy) {
        if (closedYear(folder, yy) && !closedYear(folder, yy + 1)) {
            year = (yy + 1) % 100;
            break;
        }
    }
    const QString tano = twoDigits(year);

    int month = 13;
    for (int mm = 1; mm <= 12; ++mm) {
        if (!postedMonth(folder, mm, tano)) {
            month = mm;
            break;
        }
    }
    if (mode == u"R" && month > 1)
        --month;
    return {twoDigits(month), tano};
}

WorkingPeriod IDENTIFICA_MES_ANO(const engine::Session& session, QStringView mode, const QDate& today)
{
    return findWorkingPeriod(base::resolveCase(session.companyPath()), mode, today);
}

WorkingPeriod IDENTIFICA_MES_ANO(const engine::Session& session, QStringView mode)
{
    return IDENTIFICA_MES_ANO(session, mode, QDate::currentDate());
}

} // namespace pemk::registers
