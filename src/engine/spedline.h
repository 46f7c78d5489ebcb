#pragma once
// Records of the tax authority's pipe-delimited files (the ECD accounting file,
// the FCONT file): one record per line, "|" + fields joined by "|" + "|" and CR LF.
//
// Text is kept as the tables store it (Windows-1252 bytes). A "|", CR, LF or other
// control character inside a text field is written as a blank, so no field can split
// a record. Dates are ddmmyyyy, amounts have a decimal comma and no thousands mark.
//
// A file is written by one record generator run twice: into a CountingSink, whose
// counts the lines that carry them need, then into a WritingSink. Both see the same
// records, so a count written can never disagree with the lines.
#include "base/date.h"
#include "base/money.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

namespace pemk::engine {

class SpedRecord {
public:
    explicit SpedRecord(std::string_view type);

    // Text without leading and trailing blanks.
    SpedRecord& text(std::string_view stored);
    // Text at its stored width (blanks kept).
    SpedRecord& stored(std::string_view stored);
    // A fixed value of the program (codes, indicators), written as given.
    SpedRecord& fixed(std::string_view value);
    SpedRecord& empty();
    // ddmmyyyy; the blank date gives eight blanks.
    SpedRecord& date(const base::Date& d);
    // "1234,50", "-3,00", "0,00".
    SpedRecord& amount(base::Money m);
    // The amount without its sign (for fields followed by a D/C indicator).
    SpedRecord& absAmount(base::Money m) { return amount(m.abs()); }
    SpedRecord& number(std::int64_t n);

    const std::string& type() const { return type_; }
    int fieldCount() const { return fields_; }
    // The whole line, CR LF included.
    std::string line() const { return line_ + "\r\n"; }

private:
    std::string type_;
    std::string line_;
    int fields_ = 1;
};

// "1234,50": two decimals, decimal comma, a leading "-" for a negative amount.
std::string spedAmount(base::Money m);
// ddmmyyyy; eight blanks for the blank date.
std::string spedDate(const base::Date& d);
// Control characters and "|" made blanks.
std::string spedClean(std::string_view stored);

class SpedSink {
public:
    virtual ~SpedSink() = default;
    virtual void put(const SpedRecord& r) = 0;
    // Lines taken so far.
    virtual std::int64_t lines() const = 0;
};

// Counts lines per record type and in all.
class CountingSink : public SpedSink {
public:
    void put(const SpedRecord& r) override;
    std::int64_t lines() const override { return total_; }
    std::int64_t count(const std::string& type) const;
    // The lines of the records whose type begins with `block` ('I' for block I).
    std::int64_t blockLines(char block) const;
    const std::map<std::string, std::int64_t>& counts() const { return counts_; }

private:
    std::map<std::string, std::int64_t> counts_;
    std::int64_t total_ = 0;
};

class FileHandover;

// Writes the lines to a file (buffered); ok() turns false at the first failed write.
class WritingSink : public SpedSink {
public:
    explicit WritingSink(FileHandover& out) : out_(out) {}
    ~WritingSink() override;
    void put(const SpedRecord& r) override;
    std::int64_t lines() const override { return total_; }
    // Writes what is buffered; false when a write failed (now or before).
    bool flush();
    bool ok() const { return ok_; }

private:
    FileHandover& out_;
    std::string buffer_;
    std::int64_t total_ = 0;
    bool ok_ = true;
};

class Notices;

// What refuses the file of a company whose CNPJ or name is blank: no file names no
// taxpayer. The message names the field of the companies register.
QString blankCnpjRefusal();
QString blankNameRefusal();

// What refuses the file when an entry line names an account the chart does not hold: the
// account's reduced code as stored, the entry's number and the month ("mm").
QString unknownAccountRefusal(std::string_view reduced, std::string_view entry, const QString& mm);

// What refuses the file when an entry line carries a negative amount (the authority takes
// none there): the amount as the screens show it ("-1.000,00"), the entry's number and
// the month ("mm").
QString negativeAmountRefusal(base::Money amount, std::string_view entry, const QString& mm);

// What refuses the file when a table it reads by its index was just opened without it
// although its index file is there: the index file could not be opened, with the system's
// reason (that of the file layer's last failed call). Empty when no index file is on disk.
QString unopenedIndexRefusal(const std::string& tablePath);
// The same for a file the system would not read as the table was opened (xbase::ReadFailed):
// the file named, with the reason given.
QString unreadFileRefusal(const std::string& file, int error);

// Says that the file at `path` was not made ("o Arquivo … não foi gerado !!!"), with the
// system's reason for the error number `error` when there is one.
void spedNotWritten(Notices& notices, const QString& path, int error = 0);

// Writes the file `name` in `folder` by running `generate` twice, first into a counting
// sink (counts null), then into the file with those counts; the file replaces an older
// one of that name only when whole and on the disk. When it cannot be written, nothing of
// it is left, it says so (spedNotWritten) and returns an empty path; otherwise returns
// the file's path.
QString writeSpedFile(const QString& folder, const QString& name, Notices& notices,
                      const std::function<void(const CountingSink* counts, SpedSink& out)>& generate);

} // namespace pemk::engine
