#pragma once
// A text-road page built by hand for comparison with what the text stream writes:
// text placed at (row, column), blanks before it.
#include <string>
#include <vector>

namespace pemk::test {

struct TextPage {
    std::vector<std::string> rows;
    void at(int row, int col, const std::string& s)
    {
        if (int(rows.size()) <= row)
            rows.resize(size_t(row) + 1);
        std::string& r = rows[size_t(row)];
        if (int(r.size()) < col)
            r.resize(size_t(col), ' ');
        r += s;
    }
    // The page's bytes: `lead` in place of row 0, the rows after it each behind CR LF,
    // then the form feed.
    std::string bytes(const std::string& lead) const
    {
        std::string out = lead;
        for (size_t r = 1; r < rows.size(); ++r)
            out += "\r\n" + rows[r];
        return out + "\x0C";
    }
};

} // namespace pemk::test
