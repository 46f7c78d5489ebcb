#pragma once
// Tests of the month posting, its undo and the closings: company tables made by the
// tests, the chart's figures read back, and the recorded screens and messages as lines.
#include "kit/scripted.h"
#include "support/tablefixture.h"

#include <QString>
#include <string>
#include <vector>

namespace pemk::test {

class PostingRoot : public TablesRoot {
protected:
    // Every record of the chart, one line each: the code, then the month's SI DE CR SF
    // and the field `extra`, in cents.
    static std::vector<std::string> chart(const std::string& mm, const std::string& extra)
    {
        auto t = xbase::Table::open(core::tablePath(core::PLANO()), xbase::OpenMode::Shared).table;
        std::vector<std::string> out;
        for (t->goTop(); !t->eof(); t->skip()) {
            std::string line = t->str("P_CODIGO");
            for (const char* k : {"SI", "DE", "CR", "SF"})
                line += " " + std::to_string(t->scaled("P" + mm + k));
            line += " " + std::to_string(t->scaled(extra));
            out.push_back(line);
        }
        return out;
    }

    // The records as lines, all of them or those of one kind.
    static std::vector<QString> lines(const std::vector<kit::Record>& records, const QString& kind = {})
    {
        std::vector<QString> out;
        for (const auto& r : records)
            if (kind.isEmpty() || r.kind == kind)
                out.push_back(r.toLine());
        return out;
    }
};

} // namespace pemk::test
