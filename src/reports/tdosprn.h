#pragma once
// The text printer stream: the byte stream of the matrix-printer road of the
// reports. A report places texts at character rows and columns, sends printer
// control bytes between them and ends pages; the stream writes each finished
// page to its output file exactly as it is later copied to the printer: code
// page 850 text, CR LF between rows, the pitch bytes 0x0F / 0x12 where the
// report sends them and a form feed 0x0C at the end of every page.
//
// The output file is created per run under a unique name (two stations printing
// at once never share a file); fileName() gives it to the preview, which shows
// it and deletes it. Failures to create, write or close the file are recorded:
// End() returns false and Ok() stays false, so a report never presents a cut
// output as complete. Nothing is ever run through a shell.
#include <QString>
#include <QStringList>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace pemk::reports {

class TDosPrn {
public:
    // One argument of Command: a byte code as a number or as text ("27,64").
    class Code {
    public:
        Code(int n) : v_(n) {}
        Code(const char* s) : v_(QString::fromUtf8(s)) {}
        Code(const QString& s) : v_(s) {}
        QString text() const;

    private:
        std::variant<int, QString> v_;
    };

    TDosPrn() = default;
    ~TDosPrn();
    TDosPrn(const TDosPrn&) = delete;
    TDosPrn& operator=(const TDosPrn&) = delete;

    // Opens the stream on a new file. The port name gives the file's name: it is
    // upper-cased and gets ".PRN" when it has no dot ("tela.prn" and "TELA"
    // give TELA-xxxxxx.PRN, xxxxxx making the name unique). The file is created in
    // `folder`, or in DIRTEMPDOWINDOWS() when folder is empty. Returns false (hDC
    // negative, LastError set) when the file cannot be created; the stream then
    // stays usable but writes nothing.
    bool New(const QString& port = QStringLiteral("LPT1"), const QString& folder = {});
    // A stream destroyed before End erases the file New created: an unfinished
    // report is never shown.
    // Opens the stream on exactly this file (created or truncated), for a device
    // or a file the caller owns. Same result as New.
    bool NewOnFile(const QString& path);

    // Ends the last page when something was placed on it, closes the file.
    // True when the whole output reached the file.
    bool End();
    void StartPage() {}
    void EndPage();
    // Appends control bytes: the arguments joined with commas, each piece's
    // numeric value as one byte; the first empty piece ends the list.
    template <class... C>
        requires(sizeof...(C) >= 1 && sizeof...(C) <= 5 && (std::is_constructible_v<Code, const C&> && ...))
    void Command(const C&... codes)
    {
        appendCodes(QStringList{Code(codes).text()...}.join(QLatin1Char(',')));
    }
    void SetCoors(int row, int col);
    void NewLine();
    // Appends text; `convert` turns Windows-1252 into code page 850.
    void Write(const QString& text, bool convert = true);
    void Write(const char* text, bool convert = true) { Write(QString::fromUtf8(text), convert); }
    // Appends Windows-1252 bytes (converted to 850 when `convert`).
    void Write(std::string_view cp1252, bool convert = true);
    void Say(int row, int col, const QString& text);
    void Say(int row, int col, const QString& text, bool convert);
    void Say(int row, int col, const char* text) { Say(row, col, QString::fromUtf8(text)); }
    void Say(int row, int col, const char* text, bool convert)
    {
        Say(row, col, QString::fromUtf8(text), convert);
    }
    // Text in condensed pitch; the column advances by the length divided by 1.7.
    void SayCmp(int row, int col, const QString& text);
    void SayCmp(int row, int col, const QString& text, bool convert);
    void SayCmp(int row, int col, const char* text) { SayCmp(row, col, QString::fromUtf8(text)); }
    // With lZeraBfr set, writes the page built so far to the file now.
    void ZeraBuffer();
    // Copies a whole file to the output; false when it cannot be read or written.
    bool PrintFile(const QString& fileName);

    // The bytes a byte-code text stands for, as Command appends them
    // ("27,64" gives 1B 40; the first empty piece ends the list).
    static std::string CodeBytes(const QString& codes);

    // The file the stream writes (empty before New).
    QString fileName() const { return cPort; }
    // False once creating, writing or closing the output has failed.
    bool Ok() const { return opened_ && !failed_; }

    // Members, as the reports read and set them.
    bool lZeraBfr = false;         // no form feed at EndPage; ZeraBuffer writes early
    int LastError = 0;             // operating-system error of the last write or close
    QString cPort;                 // the output file
    QString cCompress = QStringLiteral("15");  // condensed pitch byte code(s)
    QString cNormal = QStringLiteral("18");    // normal pitch byte code(s)
    QString cFormFeed = QStringLiteral("12");  // page end byte code(s)
    std::string cBuffer;           // the page being built (code page 850 bytes)
    int hDC = -1;                  // output handle; negative when not open
    int nRow = 0;                  // current row of the page
    int nCol = 0;                  // current column of the row
    int nLeftMargin = 0;
    int nTopMargin = 0;
    bool lAnsiToOem = true;        // default conversion of Say and SayCmp
    bool ImpUSB = false;           // Windows printer road: not built, stays false
    bool ImpCOM = false;           // serial port road: not built, stays false

private:
    void appendCodes(const QString& joined);
    void reset();
    bool writeOut(std::string_view bytes);
    bool openFile(const QString& path, int uniqueSuffix);
    bool opened_ = false;
    bool failed_ = false;
    bool ownFile_ = false;  // created by New under a unique name
};

// The temporary folder: the variable TEMP without a trailing separator when it
// names an existing folder, else the system's temporary folder.
QString DIRTEMPDOWINDOWS();

} // namespace pemk::reports
