/*
 * TDosPrn gathers a text page in cBuffer, positioning by row and column with padding blanks and
 * line breaks. It writes the buffer to a file descriptor at each page end, or at each ZeraBuffer
 * call when lZeraBfr is set. New creates a uniquely named file from a port name in the temporary
 * folder, and NewOnFile truncates a given path. Both go through reset and openFile. Write errors
 * set LastError and failed_, which stay set until the next reset. End flushes the last page and
 * closes the file; a file New created that is never ended is deleted by reset.
 */
#include "reports/tdosprn.h"

#include "base/codepage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace pemk::reports {

namespace {

// This is the block size for PrintFile. A read shorter than this ends the copy.
constexpr std::size_t kCopyBlock = 2048;

// Numeric value of a byte-code piece as the xBase VAL() reads it: leading blanks
// skipped, an optional sign, the leading digits; anything else counts 0.
int pieceValue(QStringView s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char(' '))
        ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == QLatin1Char('-') || s[i] == QLatin1Char('+'))) {
        negative = s[i] == QLatin1Char('-');
        ++i;
    }
    int v = 0;
    for (; i < s.size() && s[i] >= QLatin1Char('0') && s[i] <= QLatin1Char('9'); ++i)
        v = (v * 10 + (s[i].unicode() - '0')) % 100000;
    return negative ? -v : v;
}

// The port name as a file name: its last path component in upper case, ".PRN"
// when it has no dot, and nothing but letters, digits, "_", "-" and ".".
QString portFileName(const QString& port)
{
    QString name = port.trimmed().toUpper();
    // Either slash counts as a separator, so "\\SRV\LPT1" and "/dev/lpt1" both keep only their
    // last part.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    // "lpt 1:" becomes "LPT 1:.PRN" here, and then "LPT_1_.PRN" after the loop below.
    if (!name.contains(QLatin1Char('.')))
        name += QStringLiteral(".PRN");
    for (QChar& ch : name) {
        const bool ok = (ch >= QLatin1Char('A') && ch <= QLatin1Char('Z'))
                        || (ch >= QLatin1Char('0') && ch <= QLatin1Char('9')) || ch == QLatin1Char('_')
                        || ch == QLatin1Char('-') || ch == QLatin1Char('.');
        if (!ok)
            ch = QLatin1Char('_');
    }
    // A name that is only an extension, such as ".X", becomes "PRN.X" so the file name is not
    // hidden.
    if (name.startsWith(QLatin1Char('.')))
        name.prepend(QStringLiteral("PRN"));
    return name;
}

} // namespace

QString TDosPrn::Code::text() const
{
    if (const int* n = std::get_if<int>(&v_))
        return QString::number(*n);
    return std::get<QString>(v_);
}

TDosPrn::~TDosPrn() { reset(); }

void TDosPrn::reset()
{
    // End sets hDC to -1 before it closes, so only a stream that was never ended reaches this
    // removal.
    if (hDC >= 0) {
        ::close(hDC);
        // A run's own file that was never finished is shown to nobody.
        if (ownFile_)
            QFile::remove(cPort);
    }
    hDC = -1;
    lZeraBfr = false;
    LastError = 0;
    cPort.clear();
    // The control sequences are comma-separated piece lists that CodeBytes turns into bytes.
    cCompress = QStringLiteral("15");
    cNormal = QStringLiteral("18");
    cFormFeed = QStringLiteral("12");
    cBuffer.clear();
    nRow = 0;
    nCol = 0;
    nLeftMargin = 0;
    nTopMargin = 0;
    lAnsiToOem = true;
    ImpUSB = false;
    ImpCOM = false;
    opened_ = false;
    failed_ = false;
    ownFile_ = false;
}

bool TDosPrn::openFile(const QString& path, int uniqueSuffix)
{
    QByteArray name = QFile::encodeName(path);
    int fd = -1;
    if (uniqueSuffix >= 0) {
        // the name ends in "XXXXXX" followed by uniqueSuffix characters
        fd = ::mkostemps(name.data(), uniqueSuffix, O_CLOEXEC);
    } else {
        do
            fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        while (fd < 0 && errno == EINTR);
    }
    hDC = fd;
    if (fd < 0) {
        LastError = errno;
        cPort = path;
        return false;
    }
    // cPort gets the generated name, not the pattern. On failure above, it keeps the requested
    // path.
    cPort = QFile::decodeName(name);
    opened_ = true;
    return true;
}

bool TDosPrn::New(const QString& port, const QString& folder)
{
    reset();
    const QString name = portFileName(port);
    // portFileName always leaves a dot, so dot is never negative. "tela.prn" gives TELA-XXXXXX.PRN
    // with a suffix of 4.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const QString dir = folder.isEmpty() ? DIRTEMPDOWINDOWS() : folder;
    const QString ext = name.mid(dot);  // plain ASCII after portFileName
    const QString path = QDir(dir).filePath(name.left(dot) + QStringLiteral("-XXXXXX") + ext);
    // ownFile_ is set only when the file was created, so reset never deletes a file it did not
    // make.
    ownFile_ = openFile(path, int(ext.size()));
    return ownFile_;
}

bool TDosPrn::NewOnFile(const QString& path)
{
    reset();
    return openFile(path, -1);
}

bool TDosPrn::writeOut(std::string_view bytes)
{
    if (bytes.empty())
        return true;
    if (hDC < 0) {
        LastError = EBADF;
        failed_ = true;
        return false;
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(hDC, bytes.data() + done, bytes.size() - done);
        // An interrupted write is retried, and a partial write continues from where it stopped.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write of zero bytes has no errno, so it is recorded as EIO.
            LastError = n < 0 ? errno : EIO;
            failed_ = true;
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

std::string TDosPrn::CodeBytes(const QString& codes)
{
    std::string bytes;
    const QStringList pieces = codes.split(QLatin1Char(','));
    for (const QString& piece : pieces) {
        // Parsing stops at the first empty piece: "1,2,,3" gives two bytes, and an empty string
        // gives none.
        if (piece.isEmpty())
            break;
        // Only the low byte of each value is kept.
        bytes += char(static_cast<unsigned char>(pieceValue(piece) & 0xFF));
    }
    return bytes;
}

void TDosPrn::appendCodes(const QString& joined)
{
    cBuffer += CodeBytes(joined);
}

void TDosPrn::EndPage()
{
    // With lZeraBfr set, no form feed is added; the page still ends as a flush of whatever is
    // buffered.
    if (!lZeraBfr)
        Command(cFormFeed);
    LastError = 0;
    writeOut(cBuffer);
    cBuffer.clear();
    nRow = 0;
    nCol = 0;
}

bool TDosPrn::End()
{
    // A page that never had anything placed on it is not ended, so no empty form feed is written.
    if (nRow + nCol != 0)
        EndPage();
    LastError = 0;
    if (hDC >= 0) {
        const int fd = hDC;
        hDC = -1;
        // An interrupted close is not counted as a failure.
        if (::close(fd) != 0 && errno != EINTR) {
            LastError = errno;
            failed_ = true;
        }
    }
    return Ok();
}

void TDosPrn::SetCoors(int row, int col)
{
    row += nTopMargin;
    col += nLeftMargin;
    // Going back to an earlier row, or left on the same row, cannot be done in a stream, so a new
    // page is started. Asking for row 3 after row 5 ends the page.
    if (nRow > row) {
        EndPage();
        StartPage();
    }
    if (row == nRow && col < nCol) {
        EndPage();
        StartPage();
    }
    while (nRow < row)
        NewLine();
    if (col > nCol) {
        // Columns are reached with blanks, since only forward movement is possible.
        cBuffer.append(std::size_t(col - nCol), ' ');
        nCol = col;
    }
}

void TDosPrn::NewLine()
{
    cBuffer += "\r\n";
    ++nRow;
    nCol = 0;
}

void TDosPrn::Write(const QString& text, bool convert)
{
    Write(std::string_view(base::toCp1252(text)), convert);
}

void TDosPrn::Write(std::string_view cp1252, bool convert)
{
    const std::size_t at = cBuffer.size();
    cBuffer += cp1252;
    if (convert)
        base::cp1252ToCp850InPlace(cBuffer.data() + at, cp1252.size());
    // One byte per character in code page 1252, so the column moves by the byte count.
    nCol += int(cp1252.size());
}

void TDosPrn::Say(int row, int col, const QString& text)
{
    Say(row, col, text, lAnsiToOem);
}

void TDosPrn::Say(int row, int col, const QString& text, bool convert)
{
    SetCoors(row, col);
    Write(text, convert);
}

void TDosPrn::SayCmp(int row, int col, const QString& text)
{
    SayCmp(row, col, text, lAnsiToOem);
}

void TDosPrn::SayCmp(int row, int col, const QString& text, bool convert)
{
    SetCoors(row, col);
    Command(cCompress);
    const std::string bytes = base::toCp1252(text);
    const std::size_t at = cBuffer.size();
    cBuffer += bytes;
    if (convert)
        base::cp1252ToCp850InPlace(cBuffer.data() + at, bytes.size());
    // condensed characters are 1/1.7 of a column wide; nearest whole, halves up
    const long long len = static_cast<long long>(bytes.size());
    // The width is len divided by 1.7, rounded half up: 17 bytes take 10 columns, and 10 bytes
    // take (200 + 17) / 34 = 6.
    nCol += int((20 * len + 17) / 34);
    Command(cNormal);
}

void TDosPrn::ZeraBuffer()
{
    LastError = 0;
    // Without lZeraBfr the buffer is kept until EndPage writes it.
    if (lZeraBfr) {
        writeOut(cBuffer);
        cBuffer.clear();
    }
}

bool TDosPrn::PrintFile(const QString& fileName)
{
    const QByteArray name = QFile::encodeName(fileName);
    int in;
    do
        in = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
    while (in < 0 && errno == EINTR);
    if (in < 0)
        return false;
    char block[kCopyBlock];
    bool ok = true;
    for (;;) {
        ssize_t got;
        do
            got = ::read(in, block, sizeof block);
        while (got < 0 && errno == EINTR);
        if (got < 0) {
            // what was copied so far is not the whole file
            LastError = errno;
            failed_ = true;
            ok = false;
            break;
        }
        // A zero-byte read writes nothing; writeOut returns true for it, and the short-read test
        // then ends the loop.
        if (!writeOut(std::string_view(block, std::size_t(got)))) {
            ok = false;
            break;
        }
        if (std::size_t(got) < kCopyBlock)
            break;
    }
    ::close(in);
    return ok;
}

QString DIRTEMPDOWINDOWS()
{
    QString temp = qEnvironmentVariable("TEMP").trimmed();
    // Trailing separators are dropped, but a lone "/" is kept as it is.
    while (temp.size() > 1 && (temp.endsWith(QLatin1Char('/')) || temp.endsWith(QLatin1Char('\\'))))
        temp.chop(1);
    if (!temp.isEmpty() && QFileInfo(temp).isDir())
        return temp;
    // If TEMP is unset or not a folder, Qt's temporary folder is used.
    return QDir::tempPath().trimmed();
}

} // namespace pemk::reports
