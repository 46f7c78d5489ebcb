/*
 * Writes the repairs of a book table: refillFromAlt copies in the records of its ".ALT" copy that
 * it lacks, appendInitialRecord seeds an empty table, and packAndIndex packs a table and makes its
 * tags. The refill first pairs the fields both tables share by name and type, counts the table's
 * present records by an image of those fields, then appends from the copy only records the counts
 * do not absorb, so a rerun after a half-done refill adds no duplicates.
 */
#include "engine/tablerepair.h"

#include "xbase/table.h"

#include <QString>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace pemk::engine {

namespace {

using CommonFields = std::vector<std::pair<xbase::FieldDef, xbase::FieldDef>>;

// Copies one field value between tables of possibly different layouts.
void copyField(const xbase::Table& from, const xbase::FieldDef& src, xbase::Table& to, const xbase::FieldDef& dst)
{
    // A field whose types differ keeps the new record's default value.
    if (src.type != dst.type)
        return;
    switch (src.type) {
    case 'C':
        to.setStr(dst.name, from.str(src.name));
        break;
    case 'N': {
        int64_t v = from.scaled(src.name);
        // Decimals are matched on the scaled integer: 2 to 4 decimals multiplies by 100; 3 to 2
        // rounds half away from zero, 12345 (12.345) giving (12345+5)/10 = 1235 and -12345 giving
        // -1235.
        for (int i = src.decimals; i < dst.decimals; ++i)
            v *= 10;
        for (int i = dst.decimals; i < src.decimals; ++i)
            v = (v + (v < 0 ? -5 : 5)) / 10;
        to.setScaled(dst.name, v);
        break;
    }
    case 'D':
        to.setDate(dst.name, from.date(src.name));
        break;
    case 'L':
        to.setLogical(dst.name, from.logical(src.name));
        break;
    default:
        break;
    }
}

// Image of the current record over the fields both tables share, to recognise a record
// of the ".ALT" copy that a refill already brought over.
std::string commonImage(const xbase::Table& t, const CommonFields& common, bool sourceSide)
{
    std::string img;
    for (const auto& [src, dst] : common) {
        const auto& f = sourceSide ? src : dst;
        img += t.str(f.name);
        // The 0x1f separator keeps "ab","c" apart from "a","bc".
        img += '\x1f';
    }
    return img;
}

} // namespace

void refillFromAlt(xbase::Table& table, xbase::Table& alt, const std::function<void()>& afterRecord)
{
    CommonFields common;
    for (const auto& src : alt.fields()) {
        const int pos = table.fieldPos(src.name);
        if (pos > 0 && table.field(pos).type == src.type)
            common.emplace_back(src, table.field(pos));
    }
    // A count per image rather than a set matches duplicates one for one: two equal records in
    // ".ALT" against one in the table append one.
    std::map<std::string, int> present;
    table.setOrder(0);
    for (table.goTop(); !table.eof(); table.skip())
        ++present[commonImage(table, common, false)];
    alt.setOrder(0);
    for (alt.goTop(); !alt.eof(); alt.skip()) {
        auto it = present.find(commonImage(alt, common, true));
        if (it != present.end() && it->second > 0) {
            --it->second;
            continue;
        }
        if (!table.append())
            throw xbase::XbaseError("cannot append while refilling " + table.path());
        for (const auto& [src, dst] : common)
            copyField(alt, src, table, dst);
        table.commit();
        if (afterRecord)
            afterRecord();
    }
}

void appendInitialRecord(const TableDef& def, xbase::Table& table)
{
    // A table that holds any record is left alone, so a second call adds nothing.
    if (table.recCount() != 0)
        return;
    table.append();
    for (const auto& [name, value] : def.initialRecord) {
        if (table.field(name).type == 'N')
            table.setNumber(name, QString::fromStdString(value).toDouble());
        else
            table.setStr(name, value);
    }
    table.commit();
}

void packAndIndex(xbase::Table& exclusive, const TableDef& def, const std::function<void(std::size_t)>& onTag)
{
    // Packing first removes the deleted records before the tags are built over what remains.
    exclusive.pack();
    exclusive.createTags(def.tagList(), [&](std::size_t i) {
        if (onTag)
            onTag(i);
    });
}

} // namespace pemk::engine
