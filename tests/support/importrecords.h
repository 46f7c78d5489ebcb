#pragma once
// Records of the fixed-width files the entry import reads (127 bytes each).
#include <QByteArray>

namespace pemk::test {

// One record: date parts, debit and credit reduced codes, amount, complement.
inline QByteArray importRecord(const char* yyyy, const char* mm, const char* dd, const char* debit,
                               const char* credit, const char* amount, const char* text)
{
    QByteArray r(127, ' ');
    const auto put = [&](int from, const QByteArray& v) { r.replace(from - 1, v.size(), v); };
    put(1, yyyy);
    put(5, mm);
    put(7, dd);
    put(14, QByteArray(debit).leftJustified(6, ' '));
    put(31, QByteArray(credit).leftJustified(6, ' '));
    put(48, QByteArray(amount).rightJustified(14, ' '));
    put(65, QByteArray(text).leftJustified(50, ' ', true));
    return r;
}

} // namespace pemk::test
