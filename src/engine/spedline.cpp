/*
 * Builds the pipe-delimited records of the tax authority's files and writes such a file in two
 * passes of one generator. A SpedRecord grows its line field by field through fixed(), which every
 * other field method ends in after cleaning or formatting its value, and a sink takes whole
 * records. writeSpedFile runs the generator into a CountingSink, then into a WritingSink on a
 * FileHandover temporary, and commits only when the written line count equals the counted one. The
 * refusal functions format the messages used when a company, account, amount or file keeps a file
 * from being made.
 */
#include "engine/spedline.h"

#include "base/codepage.h"
#include "base/picture.h"
#include "engine/filehandover.h"
#include "engine/notices.h"
#include "xbase/osfile.h"
#include "xbase/path.h"
#include "xbase/table.h"

#include <QFileInfo>

#include <cerrno>

#include <cstdio>
#include <cstring>

namespace pemk::engine {

namespace {

// Only the blank character is stripped; tabs and other whitespace stay, though text() has already
// made control bytes blanks through spedClean.
std::string_view trimBlanks(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

} // namespace

std::string spedClean(std::string_view stored)
{
    std::string out(stored);
    // Bytes are tested as unsigned so Windows-1252 letters above 0x7F are kept; each byte below
    // 0x20, DEL and '|' becomes one blank, so the stored width does not change.
    for (char& c : out) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '|')
            c = ' ';
    }
    return out;
}

std::string spedAmount(base::Money m)
{
    std::int64_t cents = m.cents();
    const bool negative = cents < 0;
    // Magnitude as unsigned, so the most negative value is safe too.
    std::uint64_t mag = negative ? std::uint64_t(0) - std::uint64_t(cents) : std::uint64_t(cents);
    char buf[32];
    // Example: -300 cents gives magnitude 300, printed as "3" and "00", so "-3,00"; 123450 gives
    // "1234,50"; %02llu writes one cent as "0,01".
    std::snprintf(buf, sizeof buf, "%s%llu,%02llu", negative ? "-" : "",
                  static_cast<unsigned long long>(mag / 100), static_cast<unsigned long long>(mag % 100));
    return buf;
}

std::string spedDate(const base::Date& d)
{
    // A null date still fills the eight characters of ddmmyyyy.
    if (d.isNull())
        return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d%02d%04d", d.day(), d.month(), d.year());
    return buf;
}

SpedRecord::SpedRecord(std::string_view type) : type_(type)
{
    line_.reserve(96);
    // The line opens as "|type|", and each field adds its value and a closing "|", so one field
    // "G" after type I010 gives "|I010|G|"; fields_ starts at 1 because the type counts as a
    // field.
    line_ += '|';
    line_ += type_;
    line_ += '|';
}

SpedRecord& SpedRecord::fixed(std::string_view value)
{
    // The value is appended unchanged, so text from the tables must come through text() or
    // stored() for any '|' in it to be blanked.
    line_ += value;
    line_ += '|';
    ++fields_;
    return *this;
}

SpedRecord& SpedRecord::text(std::string_view stored)
{
    // Cleaning comes before trimming, so a control byte at either edge, once made a blank, is
    // trimmed as well.
    return fixed(trimBlanks(spedClean(stored)));
}

SpedRecord& SpedRecord::stored(std::string_view stored)
{
    return fixed(spedClean(stored));
}

SpedRecord& SpedRecord::empty()
{
    return fixed({});
}

SpedRecord& SpedRecord::date(const base::Date& d)
{
    return fixed(spedDate(d));
}

SpedRecord& SpedRecord::amount(base::Money m)
{
    return fixed(spedAmount(m));
}

SpedRecord& SpedRecord::number(std::int64_t n)
{
    return fixed(std::to_string(n));
}

void CountingSink::put(const SpedRecord& r)
{
    // Keyed by the full record type; blockLines groups these keys by their first character.
    ++counts_[r.type()];
    ++total_;
}

std::int64_t CountingSink::count(const std::string& type) const
{
    const auto it = counts_.find(type);
    return it == counts_.end() ? 0 : it->second;
}

WritingSink::~WritingSink()
{
    // The result of this last flush is lost, which is why writeSpedFile calls flush() itself and
    // checks it.
    flush();
}

void WritingSink::put(const SpedRecord& r)
{
    buffer_ += r.line();
    ++total_;
    // Lines go out once 64 KiB (65536 bytes) have built up, which bounds the memory a large file
    // needs.
    if (buffer_.size() >= (1u << 16))
        flush();
}

bool WritingSink::flush()
{
    // After one failed write no further write is tried; the buffer is still cleared so later puts
    // do not pile up, and ok_ stays false.
    if (!buffer_.empty() && ok_) {
        ok_ = out_.write(buffer_.data(), buffer_.size());
    }
    buffer_.clear();
    return ok_;
}

std::int64_t CountingSink::blockLines(char block) const
{
    std::int64_t n = 0;
    // Example: types I010 twice, I050 once and J900 once give blockLines('I') = 3; an empty type
    // never matches.
    for (const auto& [type, count] : counts_)
        if (!type.empty() && type[0] == block)
            n += count;
    return n;
}

namespace {

QString blankFieldRefusal(const QString& field)
{
    return QStringLiteral("Atenção no cadastro da empresa o campo ") + field
           + QStringLiteral(" está em branco, preenchimento obrigatorio !!");
}

} // namespace

QString blankCnpjRefusal() { return blankFieldRefusal(QStringLiteral("CNPJ")); }

QString blankNameRefusal() { return blankFieldRefusal(QStringLiteral("Razão Social")); }

QString unknownAccountRefusal(std::string_view reduced, std::string_view entry, const QString& mm)
{
    return QStringLiteral("O codigo reduzido da conta não foi localizado ") + base::fromCp1252(reduced)
           + QStringLiteral(" Lançamento:") + base::fromCp1252(trimBlanks(entry)) + QStringLiteral(" Mês:") + mm;
}

QString negativeAmountRefusal(base::Money amount, std::string_view entry, const QString& mm)
{
    return QStringLiteral("O valor do lançamento está negativo ")
           + base::transform(amount, u"@E 9,999,999,999,999,999.99").trimmed() + QStringLiteral(" Lançamento:")
           + base::fromCp1252(trimBlanks(entry)) + QStringLiteral(" Mês:") + mm;
}

QString unopenedIndexRefusal(const std::string& tablePath)
{
    const std::string index = xbase::Table::indexPath(tablePath);
    // With no index file on disk nothing failed to open, and the empty text tells the caller there
    // is no refusal.
    if (!xbase::fileExists(index))
        return {};
    // An error number of 0 falls back to EIO so the message always carries a reason.
    const int error = xbase::os::lastError();
    return QStringLiteral("Não foi possível abrir o arquivo ") + QFileInfo(QString::fromStdString(index)).fileName()
           + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error ? error : EIO))
           + QStringLiteral("); nenhum arquivo foi gerado.");
}

QString unreadFileRefusal(const std::string& file, int error)
{
    return QStringLiteral("Não foi possível abrir o arquivo ") + QFileInfo(QString::fromStdString(file)).fileName()
           + QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error ? error : EIO))
           + QStringLiteral("); nenhum arquivo foi gerado.");
}

void spedNotWritten(Notices& notices, const QString& path, int error)
{
    QString text = QStringLiteral("o Arquivo ") + path + QStringLiteral(" não foi gerado !!!");
    if (error != 0)
        text += QStringLiteral(" (") + QString::fromLocal8Bit(std::strerror(error)) + QStringLiteral(")");
    notices.alert(text, QStringLiteral("Atenção"));
}

QString writeSpedFile(const QString& folder, const QString& name, Notices& notices,
                      const std::function<void(const CountingSink* counts, SpedSink& out)>& generate)
{
    QString error;
    auto file = FileHandover::begin(folder, name, &error);
    if (!file) {
        spedNotWritten(notices, error);
        return {};
    }
    CountingSink counts;
    // The first pass gets null counts, so a generator must not rely on them there; the second gets
    // the first pass's totals for the count records it writes.
    generate(nullptr, counts);
    WritingSink writer(*file);
    generate(&counts, writer);
    // A failed write, or records that differ between the two passes, makes the file not whole; the
    // temporary is then abandoned and the older file stays.
    const bool whole = writer.flush() && writer.lines() == counts.lines();
    if (!whole)
        file->abandon();
    // Commit is only tried for a whole file; a failed commit is told with the handover's own error
    // number.
    if (!whole || !file->commit(&error)) {
        spedNotWritten(notices, file->finalPath(), file->error());
        return {};
    }
    return file->finalPath();
}

} // namespace pemk::engine
