#pragma once
// Field descriptors and the error type shared by the table and index code.
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

namespace pemk::xbase {

struct FieldDef {
    std::string name;  // upper case, at most 10 characters
    char type = 'C';   // 'C' text, 'N' number, 'D' date (yyyymmdd), 'L' logical (read only)
    int length = 0;    // width in bytes
    int decimals = 0;  // for 'N'
    int offset = 0;    // byte offset in the record buffer; byte 0 is the deleted flag, so the first field is at 1
};

using FieldList = std::vector<FieldDef>;

// Any failure of the engine that is not an expected "in use" condition.
class XbaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file the system would not read or write (a full disk, an I/O error): error() is the
// system's error number.
class IoError : public XbaseError {
public:
    IoError(const std::string& what, int error) : XbaseError(what), error_(error) {}
    int error() const { return error_; }

private:
    int error_;
};

// A file the system would not open or read (an I/O error): file() is its path, error() the
// system's error number. Nothing of the file was changed on the way.
class ReadFailed : public IoError {
public:
    ReadFailed(const std::string& file, int error)
        : IoError("cannot read " + (file.empty() ? std::string("index file") : file) + ": " + std::strerror(error),
                  error),
          file_(file)
    {
    }
    // Empty when the index code, which has no name for its file, failed to read it.
    const std::string& file() const { return file_; }

private:
    std::string file_;
};

// A table file that cannot be read as a whole table: a header that is no table header or
// does not fit its fields, or a file shorter than the records its header counts. what() is
// the message shown to the user ("Arquivo danificado: <file>"); detail() says what is wrong.
class TornTable : public XbaseError {
public:
    TornTable(const std::string& file, const std::string& detail)
        : XbaseError("Arquivo danificado: " + file), file_(file), detail_(detail)
    {
    }
    const std::string& file() const { return file_; }
    const std::string& detail() const { return detail_; }

private:
    std::string file_;
    std::string detail_;
};

// An index file whose contents cannot be trusted; callers treat the index as missing.
class CdxFormatError : public XbaseError {
public:
    using XbaseError::XbaseError;
};

// An index file found damaged while a table open here used it: table() is that table's path.
// It counts as missing: whoever catches it makes it anew or leaves it to the index check.
class IndexDamaged : public CdxFormatError {
public:
    IndexDamaged(const std::string& table, const std::string& what) : CdxFormatError(what), table_(table) {}
    const std::string& table() const { return table_; }

private:
    std::string table_;
};

// An index file that another process left half-written (it stopped in the middle of a
// change), met through a table open here.
class IndexInterrupted : public IndexDamaged {
public:
    using IndexDamaged::IndexDamaged;
};

} // namespace pemk::xbase
