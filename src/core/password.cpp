#include "core/password.h"

#include "core/tables.h"
#include "engine/records.h"
#include "xbase/table.h"

#include <sodium.h>

#include <stdexcept>

namespace pemk::core {

namespace {

void initSodium()
{
    static const int rc = sodium_init();
    if (rc < 0)
        throw std::runtime_error("libsodium could not be initialised");
}

QString rightTrimmed(const QString& s)
{
    qsizetype n = s.size();
    while (n > 0 && s.at(n - 1) == QLatin1Char(' '))
        --n;
    return s.left(n);
}

QString storedField(const xbase::Table& emp, const char* name)
{
    if (emp.fieldPos(name) == 0)
        return {};
    return fieldText(emp, name).trimmed();
}

} // namespace

QString normalizeCompanyPassword(const QString& typed)
{
    return rightTrimmed(typed.toUpper());
}

QString hashCompanyPassword(const QString& typed)
{
    const QByteArray clear = normalizeCompanyPassword(typed).toUtf8();
    if (clear.isEmpty())
        return {};
    initSodium();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), static_cast<unsigned long long>(clear.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("password hashing ran out of memory");
    return QString::fromLatin1(out);
}

bool companyHasPassword(const QString& storedHash, const QString& storedClear)
{
    return !storedHash.trimmed().isEmpty() || !storedClear.trimmed().isEmpty();
}

bool verifyCompanyPassword(const QString& typed, const QString& storedHash, const QString& storedClear)
{
    const QByteArray clear = normalizeCompanyPassword(typed).toUtf8();
    const QByteArray hash = storedHash.trimmed().toLatin1();
    initSodium();
    if (!hash.isEmpty()) {
        // The record is NUL-terminated by QByteArray.
        return crypto_pwhash_str_verify(hash.constData(), clear.constData(),
                                        static_cast<unsigned long long>(clear.size())) == 0;
    }
    const QByteArray old = rightTrimmed(storedClear).toUtf8();
    if (old.trimmed().isEmpty())
        return true;
    if (old.size() != clear.size())
        return false;
    return sodium_memcmp(old.constData(), clear.constData(), static_cast<size_t>(old.size())) == 0;
}

bool companyHasPassword(const xbase::Table& emp)
{
    using engine::Company;
    return companyHasPassword(storedField(emp, engine::fieldName(Company::SENHAHS)),
                              storedField(emp, engine::fieldName(Company::SENHAEM)));
}

bool verifyCompanyPassword(const xbase::Table& emp, const QString& typed)
{
    using engine::Company;
    const char* clear = engine::fieldName(Company::SENHAEM);
    return verifyCompanyPassword(typed, storedField(emp, engine::fieldName(Company::SENHAHS)),
                                 emp.fieldPos(clear) ? fieldText(emp, clear) : QString());
}

} // namespace pemk::core
