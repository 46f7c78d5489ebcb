/*
 * Writes the register records of the companies, standard texts and accountants into tables the
 * caller has opened, and reserves new codes. Values come as field and text pairs, go through
 * textToDisk and are set on the current record. The store functions leave the lock and the commit
 * to the caller. deleteCompany, addContador and reserveCode get their lock from lockRecord or
 * append, and commit themselves.
 */
#include "engine/registerbook.h"

#include "engine/chartbook.h"
#include "engine/notices.h"
#include "xbase/table.h"

namespace pemk::engine {

namespace {

// Values are written untrimmed: any trimming is the caller's.
template <class F> void storeAsGiven(xbase::Table& t, const std::vector<std::pair<F, QString>>& values)
{
    for (const auto& [field, value] : values)
        t.setStr(fieldName(field), textToDisk(value));
}

} // namespace

void storeCompany(xbase::Table& companies, const CompanyValues& values)
{
    for (const auto& [field, value] : values) {
        // Looked up by position so that a field the table lacks, with a position of 0 or less, is
        // skipped rather than written.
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

void storeHistor(xbase::Table& texts, const HistorValues& values) { storeAsGiven(texts, values); }

void storeContador(xbase::Table& accountants, const ContadorValues& values, const base::Date& crcValidity)
{
    storeAsGiven(accountants, values);
    // A null date is stored as an empty string, which leaves the field blank.
    accountants.setDate(fieldName(Contador::DTCRCVA), crcValidity.isNull() ? std::string() : crcValidity.dtos());
}

RecordWrite addContador(xbase::Table& accountants, const ContadorValues& values, const base::Date& crcValidity,
                        Notices& notices)
{
    if (!accountants.append()) {
        notices.stop(QStringLiteral("Registro em Uso Na Rede"), QStringLiteral("Atenção"));
        return RecordWrite::Locked;
    }
    storeContador(accountants, values, crcValidity);
    accountants.commit();
    return RecordWrite::Done;
}

CodeReservation reserveCode(xbase::Table& t, int codeTag, std::string_view codeField, const QString& code,
                            std::uint32_t& recno)
{
    const int keepOrder = t.order();
    const std::string key = textToDisk(code);
    t.setOrder(codeTag);
    // A hit on the code as given means it is taken, and nothing is appended.
    if (t.seek(key)) {
        t.setOrder(keepOrder);
        return CodeReservation::Exists;
    }
    if (!t.append()) {
        t.setOrder(keepOrder);
        return CodeReservation::Locked;
    }
    const uint32_t mine = t.recNo();
    t.setStr(codeField, key);
    t.commit();
    // The record appended first keeps the code; a later one is taken back.
    bool earlier = false;
    t.setOrder(codeTag);
    const std::string want = textToDisk(code.trimmed());
    // Example: two stations both miss the seek and append records 120 and 121. The one holding 121
    // meets 120 below its own and deletes 121 (Exists). The one holding 120 meets no lower number
    // and keeps it.
    for (bool f = t.seek(key); f && !t.eof() && t.str(codeField) == want; t.skip()) {
        if (t.recNo() < mine) {
            earlier = true;
            break;
        }
    }
    t.goTo(mine);
    if (earlier) {
        // The append's lock is still ours.
        t.deleteRecord();
        t.commit();
        t.setOrder(keepOrder);
        return CodeReservation::Exists;
    }
    t.setOrder(keepOrder);
    // Restoring the order comes first, and then the table is set on the reserved record again.
    t.goTo(mine);
    recno = mine;
    return CodeReservation::Reserved;
}

void saveRecord(xbase::Table& t) { t.commit(); }

void deleteRecord(xbase::Table& t)
{
    t.deleteRecord();
    t.commit();
}

} // namespace pemk::engine
