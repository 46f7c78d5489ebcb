#include "reports/entrylisting.h"

#include "base/money.h"
#include "base/picture.h"
#include "bookkeeping/entries_listing.h"
#include "core/app.h"
#include "core/report.h"
#include "core/tables.h"
#include "engine/records.h"
#include "kit/printer.h"
#include "reports/registerlisting.h"
#include "reports/tdosprn.h"
#include "xbase/table.h"

#include <algorithm>
#include <optional>

namespace pemk::reports {

namespace {

const QString kColumns =
    QStringLiteral("LANCAMENTO DIA   DEBITO CREDITO VLR DEBITO VLR CREDITO  HIS HISTORICO COMPLEMENTAR");
const QString kGraphicColumns =
    QStringLiteral("LANÇAMENTO DIA   DEBITO CREDITO VLR DEBITO VLR CREDITO  HIS HISTORICO COMPLEMENTAR");

// Where two amounts go on a line: each right-aligned in a field of twelve that ends where
// its column ends (the debits at column 43, the credits at 55), with at least one blank
// between the two. A debit moves left of a credit that fills its field (from 1.000.000,00),
// an amount too large for its field grows to the left, and the credit moves right only when
// the debit would reach `firstFree`, the first column the amounts may take.
struct AmountPlaces {
    QString debit, credit;  // each filled to its field
    int debitAt = 0, creditAt = 0;
    int end() const { return creditAt + int(credit.size()); }  // the column after the credit
};

AmountPlaces placeAmounts(const base::Money& debits, const base::Money& credits, int firstFree)
{
    const QString d = base::transform(debits, u"@E 999,999,999,999,999.99").trimmed();
    const QString c = base::transform(credits, u"@E 999,999,999,999,999.99").trimmed();
    constexpr int kField = 12;
    int creditAt = 56 - int(c.size());
    const int debitEnd = std::max(firstFree + int(d.size()), std::min(44, creditAt - 1));
    creditAt = std::max(creditAt, debitEnd + 1);
    const int debitField = std::min(std::max(kField, int(d.size())), debitEnd - firstFree);
    const int creditField = std::max(int(c.size()), std::min(kField, 56 - debitEnd));
    AmountPlaces p;
    p.debit = d.rightJustified(debitField);
    p.debitAt = debitEnd - debitField;
    p.credit = c.rightJustified(creditField);
    p.creditAt = creditAt + int(c.size()) - creditField;
    return p;
}

// The line of totals, its amounts placed as the lines' are; they may reach the caption's
// last blank.
template <class Put>
void putTotals(int row, const base::Money& debits, const base::Money& credits, Put put)
{
    const QString label = QStringLiteral("*** Total Geral ");
    const AmountPlaces p = placeAmounts(debits, credits, 1 + int(label.size()));
    put(row, 1, label);
    put(row, p.debitAt, p.debit);
    put(row, p.creditAt, p.credit);
}

// One entry as the listing prints it.
struct Line {
    QString lancam, day, debit, credit, histor, comple;
    base::Money d, c;
};

Line lineOf(xbase::Table& lote)
{
    using engine::Entry;
    const engine::EntryRecord e(lote);
    Line l;
    l.lancam = base::transform(e.text(Entry::LANCAM), u"999999");
    const std::string date = e.dtos(Entry::DATALA);
    l.day = date[0] == ' ' ? QStringLiteral("  ") : QString::fromLatin1(date.substr(6, 2));
    l.debit = base::transform(e.text(Entry::CONTAD), u"999999");
    l.credit = base::transform(e.text(Entry::CONTAC), u"999999");
    l.d = e.money(Entry::VALORD);
    l.c = e.money(Entry::VALORC);
    l.histor = base::transform(e.text(Entry::HISTOR), u"999");
    l.comple = e.text(Entry::COMPLE).toUpper();
    return l;
}

// One entry's line; the rows it took (two when the complement goes on). The amounts keep a
// blank after the credit account; when they need more room than their columns, the
// standard text's code and the complement move right by as much, and the complement's first
// part ends where it always ends, the rest going to the next row.
template <class Put>
int putLine(const Line& l, int row, Put put)
{
    const AmountPlaces p = placeAmounts(l.d, l.c, 32);
    const int shift = std::max(0, p.end() + 1 - 57);
    put(row, 1, l.lancam);
    put(row, 12, l.day);
    put(row, 18, l.debit);
    put(row, 25, l.credit);
    put(row, p.debitAt, p.debit);
    put(row, p.creditAt, p.credit);
    put(row, 57 + shift, l.histor);
    const int first = 65 - shift;
    put(row, 61 + shift, l.comple.left(first));
    if (l.comple.mid(first).trimmed().isEmpty())
        return 1;
    put(row + 1, 61, l.comple.mid(first));
    return 2;
}

void textRoad(core::ReportJob& job, xbase::Table& lote, const std::vector<uint32_t>& records)
{
    TDosPrn prn;
    if (!openTextListing(job, prn))
        return;
    const QString dashes(130, QLatin1Char('-'));
    const auto put = [&prn](int row, int col, const QString& text) { prn.Say(row, col, text); };
    int L = 66;
    int page = 0;
    base::Money debits, credits;
    std::optional<xbase::Table::ReadPass> pass(lote.readPass());
    for (uint32_t recno : records) {
        lote.goTo(recno);
        if (L > 60) {
            if (page > 0)
                prn.EndPage();
            ++page;
            prn.Command(prn.cNormal);
            core::CABE_MAT(job, page);
            prn.Command(prn.cCompress);
            prn.Say(5, 1, dashes);
            prn.Say(6, 1, kColumns);
            prn.Say(7, 1, dashes);
            L = 8;
        }
        const Line l = lineOf(lote);
        L += putLine(l, L, put);
        debits += l.d;
        credits += l.c;
    }
    pass.reset();
    prn.Say(L, 1, dashes);
    ++L;
    putTotals(L, debits, credits, put);
    finishTextRoad(job, prn);
}

void graphicRoad(core::ReportJob& report, xbase::Table& lote, const std::vector<uint32_t>& records)
{
    kit::Printer job(report.title);
    if (!startGraphicJob(report, job))
        return;
    const kit::PrinterFont courier = journalFonts(report);
    const QString rule(130, QLatin1Char('_'));
    const auto put = [&](int row, int col, const QString& text) { job.charSay(row, col, text, courier); };
    int L = 62;
    int page = 0;
    const auto startPage = [&] {
        if (page > 0)
            job.endPage();
        job.startPage();
        ++page;
        core::CABE_JAT(report, page);
        job.setFont(courier);
        put(5, 1, rule);
        put(6, 1, kGraphicColumns);
        put(6, 1, rule);
        L = 7;
    };
    base::Money debits, credits;
    std::optional<xbase::Table::ReadPass> pass(lote.readPass());
    for (uint32_t recno : records) {
        lote.goTo(recno);
        if (L > 60)
            startPage();
        const Line l = lineOf(lote);
        L += putLine(l, L, put);
        debits += l.d;
        credits += l.c;
    }
    pass.reset();
    if (page == 0)
        startPage();
    put(L - 1, 1, rule);
    putTotals(L, debits, credits, put);
    core::ENDPREV();
    job.end();
}

} // namespace

void printEntryListing(const engine::Session& session, xbase::Table& lote, const std::vector<uint32_t>& records)
{
    runListing(session, QStringLiteral("Listagem dos Lançamentos Contabeis"),
               [&](core::ReportJob& job) { textRoad(job, lote, records); },
               [&](core::ReportJob& job) { graphicRoad(job, lote, records); });
}

void LISTLOTE(xbase::Table& lote, const std::vector<uint32_t>& records)
{
    const engine::Session session = core::App::get().session();
    printEntryListing(session, lote, records);
}

void installEntryListing() { bookkeeping::setEntryListing(LISTLOTE); }

} // namespace pemk::reports
