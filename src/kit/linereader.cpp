#include "kit/linereader.h"

#include "base/codepage.h"

namespace pemk::kit {

namespace {
constexpr qint64 kChunk = 64 * 1024;
constexpr char kDosEnd = '\x1A';
} // namespace

bool LineReader::open(const QString& path)
{
    close();
    file_.setFileName(path);
    if (!file_.open(QIODevice::ReadOnly))
        return false;
    eof_ = false;
    return true;
}

void LineReader::close()
{
    if (file_.isOpen())
        file_.close();
    buf_.clear();
    pos_ = 0;
    eof_ = true;
    lines_ = 0;
}

bool LineReader::fill()
{
    if (eof_)
        return false;
    // Drop what has been read before taking more.
    buf_.erase(0, pos_);
    pos_ = 0;
    const size_t had = buf_.size();
    buf_.resize(had + size_t(kChunk));
    const qint64 n = file_.read(buf_.data() + had, kChunk);
    buf_.resize(had + size_t(std::max<qint64>(n, 0)));
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    return true;
}

bool LineReader::atEnd()
{
    if (!file_.isOpen())
        return true;
    // Enough in the buffer to tell a lone end mark from a line that starts with one.
    while (buf_.size() - pos_ < 2 && fill()) {
    }
    const size_t left = buf_.size() - pos_;
    return left == 0 || (left == 1 && eof_ && buf_[pos_] == kDosEnd);
}

std::optional<std::string> LineReader::readBytes()
{
    if (atEnd())
        return std::nullopt;
    size_t scanned = pos_;
    for (;;) {
        const size_t lf = buf_.find('\n', scanned);
        if (lf != std::string::npos) {
            size_t end = lf;
            if (end > pos_ && buf_[end - 1] == '\r')
                --end;
            std::string line = buf_.substr(pos_, end - pos_);
            pos_ = lf + 1;
            ++lines_;
            return line;
        }
        scanned = buf_.size();
        const size_t start = pos_;
        if (!fill()) {
            // The last line, without a line end (less a final end mark).
            std::string line = buf_.substr(pos_);
            if (!line.empty() && line.back() == kDosEnd)
                line.pop_back();
            pos_ = buf_.size();
            ++lines_;
            return line;
        }
        scanned -= start;  // fill() moved the unread bytes to the front
    }
}

std::optional<QString> LineReader::readLine()
{
    const auto bytes = readBytes();
    if (!bytes)
        return std::nullopt;
    return base::fromCp1252(*bytes);
}

} // namespace pemk::kit
