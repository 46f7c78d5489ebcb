/*
 * Walks the chart in order plano2 and compares each record's P_CODIGO with the record before it.
 * Each equal pair is reported as the later record, then the earlier one, along with whether the
 * later record is idle. Three records sharing a code give two pairs.
 */
#include "engine/duplicatecodes.h"

#include "engine/chartbook.h"
#include "engine/records.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

ChartAccount accountOf(const ChartRecord& r)
{
    return {r.table().recNo(), r.text(Chart::P_CODCTA), r.text(Chart::P_CODIGO), r.text(Chart::P_NOME)};
}

} // namespace

std::vector<DuplicatePair> duplicateReducedCodes(xbase::Table& chart)
{
    std::vector<DuplicatePair> out;
    const ChartRecord r(chart);
    chart.setOrder("plano2");
    chart.goTop();
    while (!chart.eof()) {
        const ChartAccount earlier = accountOf(r);
        chart.skip();
        if (chart.eof())
            break;
        if (r.text(Chart::P_CODIGO) == earlier.codigo)
            out.push_back({accountOf(r), earlier, isIdle(r)});
    }
    return out;
}

} // namespace pemk::engine
