#pragma once
// The working period of the open company, derived from which period files exist
// in its folder: PLANOyy.dbf once the year yy is closed, DIARmmyy.dbf once the
// month mm of the year yy is posted. File names are matched without regard to case.
// What derives from a month and year (the periods around it) is engine::Period's.
#include "engine/session.h"

#include <QDate>
#include <QString>
#include <QStringView>

namespace pemk::registers {

// Month and year found by the finder: TMES "01".."12", or "13" when every month
// of the year is posted; TANO the two-digit year.
struct WorkingPeriod {
    QString TMES;
    QString TANO;
    bool operator==(const WorkingPeriod&) const = default;
};

// The finder on a given folder and day. mode "R" (reports and undo) gives the
// last posted month; any other mode ("G", keying and posting) the first month
// not yet posted.
//
// Working year: for yy = 01 .. the year after today's (two digits), in order,
// the first yy whose PLANOyy exists while PLANO(yy+1) does not gives yy+1;
// when none does, today's year.
// Working month: the first month of that year whose DIARmmyy is missing, 13
// when all twelve exist; mode "R" then steps back one month (1 stays 1).
WorkingPeriod findWorkingPeriod(const QString& folder, QStringView mode, const QDate& today);

// The finder on the folder of the company `session` and today (nothing is kept in App).
WorkingPeriod IDENTIFICA_MES_ANO(const engine::Session& session, QStringView mode = u"G");
// The same with a chosen "today".
WorkingPeriod IDENTIFICA_MES_ANO(const engine::Session& session, QStringView mode, const QDate& today);

} // namespace pemk::registers
