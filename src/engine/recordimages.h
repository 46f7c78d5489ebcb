#pragma once
// The values of records of a table (every field), kept to put them back when a whole-file
// run fails half-way.
#include <cstdint>
#include <string>
#include <vector>

namespace pemk::xbase { class Table; }

namespace pemk::engine {

class RecordImages {
public:
    // Takes every record that is not deleted (record number and field values).
    void take(xbase::Table& t);
    // Writes the kept values back into the same records (the table must be locked or
    // exclusive).
    void restore(xbase::Table& t) const;
    // Appends the kept records as new records, in the order taken.
    void append(xbase::Table& t) const;
    uint32_t recCount() const { return recCount_; }

private:
    struct Image {
        uint32_t recno = 0;
        std::vector<std::string> values;  // per field: text, cents or date as text
    };
    void write(xbase::Table& t, const Image& image) const;
    std::vector<std::string> names_;
    std::vector<char> types_;
    std::vector<Image> images_;
    uint32_t recCount_ = 0;
};

} // namespace pemk::engine
