/*
 * Turns a Session's data root and company folder into file paths. Each path goes through
 * base::resolveCase, so an existing file is found whatever the case of its name. A table's folder
 * is chosen by its TableFolder: the data root itself or root/company.
 */
#include "engine/session.h"

#include "base/paths.h"

namespace pemk::engine {

QString Session::companyPath() const { return root + QLatin1Char('/') + company; }

QString Session::rootFile(const QString& file) const { return base::resolveCase(root + QLatin1Char('/') + file); }

QString Session::companyFile(const QString& file) const
{
    return base::resolveCase(companyPath() + QLatin1Char('/') + file);
}

QString Session::folderOf(const TableDef& def) const
{
    return def.folder == TableFolder::DataRoot ? root : companyPath();
}

std::string Session::tablePath(const TableDef& def) const
{
    return base::resolveCase(folderOf(def) + QLatin1Char('/') + QString::fromStdString(def.dbfName())).toStdString();
}

std::string Session::indexPath(const TableDef& def) const
{
    return base::resolveCase(folderOf(def) + QLatin1Char('/') + QString::fromStdString(def.cdxName())).toStdString();
}

std::string Session::workingPath(const TableDef& def) const
{
    // The working copy sits in the same folder as the table, with "~" before its name, for example
    // "~PLANO.DBF".
    return base::resolveCase(folderOf(def) + QStringLiteral("/~") + QString::fromStdString(def.dbfName())).toStdString();
}

} // namespace pemk::engine
