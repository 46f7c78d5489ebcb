#include "engine/registerbook.h"

#include "engine/chartbook.h"
#include "engine/notices.h"
#include "xbase/table.h"

namespace pemk::engine {

void storeCompany(xbase::Table& companies, const CompanyValues& values)
{
    for (const auto& [field, value] : values) {
        const int pos = companies.fieldPos(fieldName(field));
        if (pos > 0)
            companies.setStr(pos, textToDisk(value.trimmed()));
    }
}

RecordWrite deleteCompany(xbase::Table& companies, Notices& notices)
{
    if (!companies.lockRecord()) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        return RecordWrite::Locked;
    }
    companies.deleteRecord();
    companies.commit();
    return RecordWrite::Done;
}

} // namespace pemk::engine
