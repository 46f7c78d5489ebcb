#pragma once
// The listings of the municipalities and accountants registers. Both go the same way:
// the printer set-up dialog, then a listing of the kit's listing engine with the
// office name, the register's title and a blank line as titles, "Página:" and
// "Data: ... Hora: ..." at the right of every page header, the logo when there is one,
// shown in the page preview under the register's window caption. The registers reach
// them through registers::setMunicipListing / setContadorListing, which
// installMunicipListing / installContadorListing fill at start-up.
#include "kit/listing.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <functional>

namespace pemk::xbase { class Table; }

namespace pemk::reports {

inline const QString kPrinterNotPrepared = QStringLiteral("Impressora não esta preparada");

struct RegisterListingSpec {
    QString title;    // second title line
    QString caption;  // the preview's window caption
    std::vector<kit::ListingColumn> columns;
    // The cells of the record the table stands on.
    std::function<QStringList(const xbase::Table&)> row;
};

// Asks for the printer (cancelled: nothing); when the chosen printer is not ready says
// "Impressora não esta preparada" (title "Informação"). Otherwise lists every record of
// `t` from its first one in the order in force, the office name `office` as the first
// title. False when nothing was listed.
bool registerListing(xbase::Table& t, const RegisterListingSpec& spec, const QString& office);

// The header lines at the right of a page of these listings, for a date and time.
QStringList registerListingHeader(int page, const QDate& date, const QTime& time);

// The municipalities listing ("Cadastro de Municipios do IBGE").
void LISTMUN(xbase::Table& mun);
void installMunicipListing();

} // namespace pemk::reports
