#pragma once
// The texts of a recorded graphic page as their character cells, "row,col text", in
// drawing order: what a report placed where on the kit's character grid.
#include "kit/printer.h"

#include <string>
#include <variant>
#include <vector>

namespace pemk::test {

inline std::vector<std::string> pageCells(const kit::Page& page)
{
    kit::Printer ref;
    std::vector<std::string> out;
    for (const auto& op : page.ops) {
        const auto* t = std::get_if<kit::TextOp>(&op);
        if (!t)
            continue;
        int row = 0, col = 0;
        for (int r = 1; r <= 100 && !row; ++r)
            if (ref.rowPos(r, t->font) == t->row)
                row = r;
        for (int c = 1; c <= 400 && !col; ++c)
            if (ref.colPos(c, t->font) == t->col)
                col = c;
        out.push_back(std::to_string(row) + "," + std::to_string(col) + " " + t->text.toStdString());
    }
    return out;
}

} // namespace pemk::test
