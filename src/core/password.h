#pragma once
// The company's opening password. The register keeps an Argon2id hash record
// (libsodium's self-describing text form) in SENHAHS; SENHAEM may still hold a clear
// password of the earlier form, which opens the company until the record is next saved.
// Passwords are compared as typed upper-cased with trailing blanks removed.
#include <QString>

namespace pemk::xbase { class Table; }

namespace pemk::core {

// The typed text as it is hashed and compared: upper-cased, trailing blanks removed.
QString normalizeCompanyPassword(const QString& typed);

// The hash record of a password (empty text for an empty password). Each call uses a
// new random salt. Throws std::runtime_error when the hashing runs out of memory.
QString hashCompanyPassword(const QString& typed);

// True when the typed text matches: the hash record when there is one, otherwise the
// clear value of the earlier form; with neither, any text matches (no password).
bool verifyCompanyPassword(const QString& typed, const QString& storedHash, const QString& storedClear);

bool companyHasPassword(const QString& storedHash, const QString& storedClear);

// The same on the current record of the company register (SEMPRE09); a register
// without the SENHAHS field is read as having no hash.
bool companyHasPassword(const xbase::Table& emp);
bool verifyCompanyPassword(const xbase::Table& emp, const QString& typed);

} // namespace pemk::core
