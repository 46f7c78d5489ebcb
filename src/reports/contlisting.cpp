#include "reports/contlisting.h"

#include "core/app.h"
#include "core/tables.h"
#include "engine/records.h"
#include "registers/contador.h"
#include "reports/munlisting.h"
#include "xbase/table.h"

namespace pemk::reports {

void LISTCON(xbase::Table& cont)
{
    const QString office = core::App::get().SRASOEMP;
    RegisterListingSpec spec;
    spec.title = QStringLiteral("Cadastro de Contadores");
    spec.caption = QStringLiteral("Listagem de Contadores");
    // The CPF column is as wide as a CPF, so no digit is cut.
    spec.columns = {{QStringLiteral("CPF"), 11, kit::Align::Right},
                    {QStringLiteral("Nome"), 45, kit::Align::Left},
                    {QStringLiteral("CRC"), 20, kit::Align::Left}};
    spec.row = [](const xbase::Table& t) {
        return QStringList{core::fieldText(t, engine::fieldName(engine::Contador::CONTCPF)), core::fieldText(t, engine::fieldName(engine::Contador::CONTNOM)), core::fieldText(t, engine::fieldName(engine::Contador::CONTCRC))};
    };
    registerListing(cont, spec, office);
}

void installContadorListing() { registers::setContadorListing([](xbase::Table& cont) { LISTCON(cont); }); }

} // namespace pemk::reports
