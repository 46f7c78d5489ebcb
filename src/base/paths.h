#pragma once
// Paths: drive letters of written paths, case-insensitive lookup of existing
// files, and checks for values that become part of a path.
#include <QString>
#include <functional>

namespace pemk::base {

class Settings;

// The folder that stands for the root of a drive: the setting "drives/<L>", and
// for C, when unset, the user's home folder. Empty when the drive is unavailable.
QString driveRoot(QChar letter, const Settings& settings);

// A written path with a drive letter, "C:\X\Y" or "c:/x/y", becomes
// <root of the drive>/X/Y; empty when the drive has no root. A path without a
// drive letter only has its backslashes turned into slashes. The case is kept as
// written (see resolveCase).
QString mapDrivePath(QStringView path, const std::function<QString(QChar)>& rootOf);
QString mapDrivePath(QStringView path, const Settings& settings);

// Finds an existing path without regard to case, component by component: an
// existing "Emp01/Diar0324.cdx" is found for "EMP01/DIAR0324.CDX". Components that
// do not exist keep the case written (so a new file is created as written). An
// exact match is preferred over a case-insensitive one.
QString resolveCase(const QString& path);

// mapDrivePath followed by resolveCase; empty when the drive is unavailable.
QString resolveDrivePath(QStringView path, const Settings& settings);

// Checks for values that become part of a path.
bool isDigits(QStringView s);                 // non-empty, digits only
bool isCompanyNumber(QStringView s);          // "01".."99"
bool isMonth(QStringView s);                  // "01".."12"
bool isTwoDigitYear(QStringView s);           // "00".."99"
bool isFourDigitYear(QStringView s);          // "0000".."9999", digits only

// A name reduced to safe file-name characters: letters (accented ones too),
// digits, blank, "-", "_", ".", "(", ")"; every other character becomes "_";
// leading dots and blanks are dropped. Empty text stays empty.
QString safeFileName(QStringView name);

// folder + "/" + name when the resulting path stays inside folder (after "." and
// ".." are resolved, symbolic links of existing parts followed); empty otherwise.
QString pathInside(const QString& folder, const QString& name);

} // namespace pemk::base
