/*
 * Snapshots every record of a table as strings and writes them back. take keeps the field names
 * and types, then one image per record holding its record number and its values in field order.
 * restore writes each image over the record of the same number; append adds each as a new record.
 * write turns each string back by the kept field type, so take must have run on a table of the
 * same layout first.
 */
#include "engine/recordimages.h"

#include "engine/errors.h"
#include "xbase/table.h"

namespace pemk::engine {

void RecordImages::take(xbase::Table& t)
{
    names_.clear();
    types_.clear();
    images_.clear();
    for (const auto& f : t.fields()) {
        names_.push_back(f.name);
        types_.push_back(f.type);
    }
    recCount_ = t.recCount();
    t.setOrder(0);
    for (t.goTop(); !t.eof(); t.skip()) {
        Image image{t.recNo(), {}};
        for (size_t i = 0; i < names_.size(); ++i) {
            const std::string& n = names_[i];
            switch (types_[i]) {
            // A number is kept as its scaled integer in decimal, so stoll in write gets back the
            // exact stored value with no rounding.
            case 'N': image.values.push_back(std::to_string(t.scaled(n))); break;
            case 'D': image.values.push_back(t.date(n)); break;
            case 'L': image.values.push_back(t.logical(n) ? "T" : "F"); break;
            default: image.values.push_back(t.raw(n)); break;
            }
        }
        images_.push_back(std::move(image));
    }
}

void RecordImages::write(xbase::Table& t, const Image& image) const
{
    for (size_t i = 0; i < names_.size(); ++i) {
        const std::string& n = names_[i];
        const std::string& v = image.values[i];
        switch (types_[i]) {
        case 'N': t.setScaled(n, std::stoll(v)); break;
        case 'D': t.setDate(n, v); break;
        case 'L': t.setLogical(n, v == "T"); break;
        default: t.setStr(n, v); break;
        }
    }
    t.commit();
}

void RecordImages::restore(xbase::Table& t) const
{
    for (const Image& image : images_) {
        t.goTo(image.recno);
        write(t, image);
    }
}

void RecordImages::append(xbase::Table& t) const
{
    for (const Image& image : images_) {
        // A refused append throws with the table's path; the images before it stay appended.
        if (!t.append())
            throw AppendRefused("cannot append to " + t.path());
        write(t, image);
    }
}

} // namespace pemk::engine
