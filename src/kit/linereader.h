#pragma once
// Reads a text file line by line, as the imports do: each line comes without
// its end (CR LF or LF; a CR alone stays part of the line), as its bytes or as
// Windows-1252 text. A last line without a line end is a line too; a Ctrl+Z
// as the very last byte of the file (the old DOS end mark) is not.
//
//   kit::LineReader in;
//   if (!in.open(path)) ...;
//   while (!in.atEnd()) { const QString line = *in.readLine(); ... }
#include <QFile>
#include <QString>
#include <optional>
#include <string>

namespace pemk::kit {

class LineReader {
public:
    LineReader() = default;
    explicit LineReader(const QString& path) { open(path); }

    // Opens the file for reading (closing one open before); false when it
    // cannot be read.
    bool open(const QString& path);
    bool isOpen() const { return file_.isOpen(); }
    void close();

    // True when no line is left, and when no file is open.
    bool atEnd();
    // The next line; nullopt at the end of the file.
    std::optional<std::string> readBytes();
    std::optional<QString> readLine();
    // Lines read so far.
    int lineNumber() const { return lines_; }

private:
    // Reads more of the file into the buffer; false when nothing was left.
    bool fill();

    QFile file_;
    std::string buf_;
    size_t pos_ = 0;
    bool eof_ = true;
    int lines_ = 0;
};

} // namespace pemk::kit
