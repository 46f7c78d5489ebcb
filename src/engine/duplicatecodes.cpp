#include "engine/duplicatecodes.h"

#include "base/codepage.h"
#include "base/text.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

ChartAccount accountOf(const xbase::Table& t)
{
    return {t.recNo(), base::fromCp1252(t.str("P_CODCTA")), base::fromCp1252(t.str("P_CODIGO")),
            base::fromCp1252(t.str("P_NOME"))};
}

bool idle(const xbase::Table& t)
{
    static const char* const kinds[] = {"SI", "DE", "CR", "SF"};
    for (int m = 1; m <= 12; ++m)
        for (const char* k : kinds)
            if (t.scaled("P" + base::strZero(m, 2).toStdString() + k) != 0)
                return false;
    return true;
}

} // namespace

std::vector<DuplicatePair> duplicateReducedCodes(xbase::Table& chart)
{
    std::vector<DuplicatePair> out;
    chart.setOrder("plano2");
    chart.goTop();
    while (!chart.eof()) {
        const ChartAccount earlier = accountOf(chart);
        chart.skip();
        if (chart.eof())
            break;
        if (base::fromCp1252(chart.str("P_CODIGO")) == earlier.codigo)
            out.push_back({accountOf(chart), earlier, idle(chart)});
    }
    return out;
}

} // namespace pemk::engine
