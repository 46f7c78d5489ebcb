#include "core/tables.h"

#include "base/codepage.h"
#include "base/paths.h"
#include "core/app.h"
#include "core/enginescreen.h"
#include "engine/indexrebuild.h"
#include "engine/records.h"

#include <algorithm>

namespace pemk::core {

QString tableFolder(const TableDef& def)
{
    const App& app = App::get();
    return def.folder == TableFolder::DataRoot ? app.TMAE : app.companyPath();
}

std::string tablePath(const QString& folder, const QString& fileName)
{
    return base::resolveCase(folder + QLatin1Char('/') + fileName).toStdString();
}

std::string tablePath(const TableDef& def)
{
    return tablePath(tableFolder(def), QString::fromStdString(def.dbfName()));
}

std::string indexPath(const TableDef& def)
{
    return tablePath(tableFolder(def), QString::fromStdString(def.cdxName()));
}

TablePtr USE(const std::string& path, std::optional<bool> exclusive)
{
    const bool excl = exclusive.value_or(App::get().EXCLUSIVE);
    auto r = xbase::Table::open(path, excl ? xbase::OpenMode::Exclusive : xbase::OpenMode::Shared);
    if (r.inUse())
        return nullptr;
    return std::move(r.table);
}

TablePtr USE(const TableDef& def, std::optional<bool> exclusive)
{
    const std::string path = tablePath(def);
    TablePtr t = USE(path, exclusive);
    if (!t || indexUsable(*t, def))
        return t;
    t.reset();
    // Made anew by the one rebuild, under its recovery record: a table another process
    // holds, or an index that cannot be written (the table put back), refuses the open.
    const engine::IndexRebuildResult made = engine::rebuildIndexAt({}, path, def);
    if (made.outcome != engine::IndexRebuild::Done) {
        ScreenNotices notices;
        engine::tellIndexRebuild(notices, made);
        return nullptr;
    }
    return USE(path, exclusive);
}

bool rebuildIndex(const std::string& path, const TableDef& def)
{
    auto r = xbase::Table::open(path, xbase::OpenMode::Exclusive);
    if (r.inUse())
        return false;
    xbase::Table& t = *r.table;
    if (t.hasIndex())
        t.dropIndex();
    std::vector<std::pair<std::string, std::string>> tags;
    for (const TagDef& tag : def.tags)
        tags.emplace_back(tag.name, tag.expr);
    if (!tags.empty())
        t.createTags(tags);
    t.close();
    return true;
}

bool appendRecord(xbase::Table& t)
{
    return t.append();
}

void CLOSEALL() { xbase::Table::closeAll(); }

QString fieldText(const xbase::Table& t, xbase::FieldRef f)
{
    return base::fromCp1252(t.str(f));
}

void setFieldText(xbase::Table& t, xbase::FieldRef f, const QString& text)
{
    t.setStr(f, base::toCp1252(text));
}

engine::Mask readAccountMask(xbase::Table& con)
{
    // Only the mask's two fields: a control table of an older layout (without every page
    // counter) still gives its mask.
    con.goTop();
    if (con.eof())
        return {};
    return {static_cast<int>(con.scaled(engine::fieldName(engine::Control::C_NDI))),
            con.str(engine::fieldName(engine::Control::C_GRAUS))};
}

void readCompanyMask()
{
    App& app = App::get();
    engine::Mask mask;
    // Read in record order, shared: nothing is built or repaired on the way.
    const std::string path = tablePath(CONTROLE());
    try {
        if (xbase::Table::exists(path)) {
            auto r = xbase::Table::open(path, xbase::OpenMode::Shared);
            if (r && r.table->fieldPos(engine::fieldName(engine::Control::C_NDI)) != 0 &&
                r.table->fieldPos(engine::fieldName(engine::Control::C_GRAUS)) != 0)
                mask = readAccountMask(*r.table);
        }
    } catch (const xbase::XbaseError&) {
    }
    app.setCompanyMask(mask);
}

} // namespace pemk::core
