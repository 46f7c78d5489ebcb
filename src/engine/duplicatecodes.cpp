#include "engine/duplicatecodes.h"

#include "base/codepage.h"
#include "base/text.h"
#include "engine/records.h"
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
    for (int m = 1; m <= 12; ++m)
        for (Balance k : {Balance::SI, Balance::DE, Balance::CR, Balance::SF})
            if (t.scaled(balanceFieldName(m, k)) != 0)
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
