/*
 * A small FTP client driven by a state number that reply codes move on, and one-shot
 * support-server operations built on it. Each command sets nStatus to a waiting state, sends one
 * line on the control socket, then pumps the event loop in waitUntil until onRead, through
 * applyReply and the kExpect table, moves nStatus to that command's ok or bad state. Transfers
 * first open a data connection: active through a listener on the control connection's local
 * address, or passive to the control peer. onDataRead and onDataClosed then fill the listing
 * buffer or the download file while the control reply confirms the end. FTPPUT, FTPGET, FTPDIR,
 * FTPDEL and FTPFSIZE each build a fresh client that logs to a file in the current directory,
 * connect, run their command, send QUIT and end.
 */
#include "exchange/ftp.h"

#include "base/codepage.h"
#include "core/app.h"
#include "kit/controls.h"
#include "kit/messages.h"
#include "kit/progress.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTime>
#include <QTimer>

#include <cmath>
#include <limits>

namespace pemk::exchange {

namespace {

// Upload block: Stor reads this many bytes per round and stops after a shorter read, so a
// 25000-byte file goes as 10240, 10240 and 4520.
constexpr qint64 kBlock = 10240;

// Each row pairs the decimal text of a state with its name; CODEDESC finds a row by comparing that
// text.
const char* const kStateNames[][2] = {
    {"0", "ST_CLOSED"},      {"1", "ST_CONNECTING"},  {"2", "ST_CONNECTED"},   {"3", "ST_CONNECTERR"},
    {"4", "ST_DOCWD"},       {"5", "ST_DONECWD"},     {"6", "ST_CWDERROR"},    {"7", "ST_DOTYPE"},
    {"8", "ST_TYPEOK"},      {"9", "ST_TYPEBAD"},     {"10", "ST_DOPORT"},     {"11", "ST_PORTOK"},
    {"12", "ST_PORTBAD"},    {"13", "ST_DOSTOR"},     {"14", "ST_STOROK"},     {"15", "ST_STORBAD"},
    {"16", "ST_STORDONE"},   {"17", "ST_DOPASV"},     {"18", "ST_PASVOK"},     {"19", "ST_PASVBAD"},
    {"20", "ST_DOQUIT"},     {"21", "ST_QUITOK"},     {"22", "ST_QUITBAD"},    {"23", "ST_DODIR"},
    {"24", "ST_DIROK"},      {"25", "ST_DIRBAD"},     {"26", "ST_DIRDONE"},    {"27", "ST_DOPWD"},
    {"28", "ST_DONEPWD"},    {"29", "ST_PWDERROR"},   {"30", "ST_DORENFROM"},  {"31", "ST_RENFROMOK"},
    {"32", "ST_RENFROMBAD"}, {"33", "ST_DORENTO"},    {"34", "ST_RENTOOK"},    {"35", "ST_RENTOBAD"},
    {"36", "ST_DODELETE"},   {"37", "ST_DELETEOK"},   {"38", "ST_DELETEBAD"},  {"39", "ST_DOMKDIR"},
    {"40", "ST_MKDIROK"},    {"41", "ST_MKDIRBAD"},   {"42", "ST_DORETR"},     {"43", "ST_RETROK"},
    {"44", "ST_RETRBAD"},    {"45", "ST_RETRDONE"},   {"46", "ST_DOABOR"},     {"47", "ST_ABOROK"},
    {"48", "ST_ABORBAD"},    {"49", "ST_DORMDIR"},    {"50", "ST_RMDIROK"},    {"51", "ST_RMDIRBAD"},
};

// The states that wait for one reply: the code that moves them on and where to.
struct Expectation {
    int state;
    // Only this exact three-character code counts as success; any other code, including other
    // positive ones, leads to the bad state.
    const char* code;
    int ok;
    int bad;
};
// applyReply takes the first row whose state matches. The states ST_STOROK, ST_DIROK and ST_RETROK
// wait for the closing 226 after the preliminary 150, so each transfer walks two rows. The
// ST_DIRRECEIVED row accepts the 226 of a listing whose data connection closed first.
constexpr Expectation kExpect[] = {
    {ST_DOCWD, "250", ST_DONECWD, ST_CWDERROR},        {ST_DOTYPE, "200", ST_TYPEOK, ST_TYPEBAD},
    {ST_DOPORT, "200", ST_PORTOK, ST_PORTBAD},         {ST_DOSTOR, "150", ST_STOROK, ST_STORBAD},
    {ST_STOROK, "226", ST_STORDONE, ST_STORBAD},       {ST_DOPASV, "227", ST_PASVOK, ST_PASVBAD},
    {ST_DOQUIT, "221", ST_QUITOK, ST_QUITBAD},         {ST_DODIR, "150", ST_DIROK, ST_DIRBAD},
    {ST_DIROK, "226", ST_DIRDONE, ST_DIRBAD},          {ST_DIRRECEIVED, "226", ST_DIRDONE, ST_DIRBAD},
    {ST_DOPWD, "257", ST_DONEPWD, ST_PWDERROR},        {ST_DORENFROM, "350", ST_RENFROMOK, ST_RENFROMBAD},
    {ST_DORENTO, "250", ST_RENTOOK, ST_RENTOBAD},      {ST_DODELETE, "250", ST_DELETEOK, ST_DELETEBAD},
    {ST_DOMKDIR, "257", ST_MKDIROK, ST_MKDIRBAD},      {ST_DORETR, "150", ST_RETROK, ST_RETRBAD},
    {ST_RETROK, "226", ST_RETRDONE, ST_RETRBAD},       {ST_DOABOR, "225", ST_ABOROK, ST_ABORBAD},
    {ST_DORMDIR, "250", ST_RMDIROK, ST_RMDIRBAD},
};

// A CR, LF or NUL in an argument would end the command line early or add a second command, so
// arguments are checked before they are sent.
bool holdsLineBreak(const QString& s)
{
    return s.contains(QLatin1Char('\r')) || s.contains(QLatin1Char('\n')) || s.contains(QChar(0));
}

QString twoDecimals(double v)
{
    // Used only for the seconds figure of the upload log line.
    return QString::number(v, 'f', 2);
}

// The IPv4 value of an address (a mapped IPv6 address included); 0 when none.
quint32 ipv4(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v = a.toIPv4Address(&ok);
    return ok ? v : 0;
}

} // namespace

QString CODEDESC(int state)
{
    // A linear search on the text form: state 7 gives "ST_DOTYPE".
    const QString key = QString::number(state);
    for (const auto& row : kStateNames)
        if (key == QLatin1String(row[0]))
            return QString::fromLatin1(row[1]);
    // Unknown states give a placeholder padded with blanks.
    return QStringLiteral("N/A          ");
}

QString NTRIM(double value)
{
    // Fifteen significant digits with trailing zeros dropped: 2.50 gives "2.5" and 100.0 gives
    // "100".
    return QString::number(value, 'g', 15).trimmed();
}

FtpHooks& ftpHooks()
{
    // A single function-local instance shared by every client and operation; it supplies the
    // time-out, the port and the status callback.
    static FtpHooks hooks;
    return hooks;
}

void LogFile(const QString& file, const QString& text)
{
    QFile f(file);
    // A log that cannot be opened for appending is skipped without notice.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Append))
        return;
    const QDateTime now = QDateTime::currentDateTime();
    // The line holds the date as day/month/four-digit year, the time as hours:minutes:seconds, the
    // text, a tab and CRLF.
    const QString line = now.date().toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char(' ') +
                         now.time().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(": ") + text +
                         QStringLiteral("\t\r\n");
    const std::string bytes = base::toCp1252(line);
    f.write(bytes.data(), qint64(bytes.size()));
}

// ---------------------------------------------------------------------------
// The client

qFTPClient::qFTPClient(QString server, int port, DumpFn dump, AbortCheck abort, QString user, QString pass)
    : timeoutMs(ftpHooks().timeoutMs), cServer(std::move(server)), cUser(std::move(user)), cPass(std::move(pass)),
      nPort(port), bDump(std::move(dump)), bAbort(std::move(abort))
{
    // The timer is started and stopped by waitUntil and has no slot. Its ticks only wake the
    // blocking event loop, so the abort check and the time-out run at least every 20 ms even when
    // no socket event comes.
    tick_ = new QTimer(this);
    tick_->setInterval(20);
}

qFTPClient::~qFTPClient()
{
    // Closes any data connection and listener and drops the control socket without sending QUIT.
    End();
}

void qFTPClient::Dump(const QString& text)
{
    if (bDump)
        bDump(text);
}

bool qFTPClient::aborting() const
{
    // With no abort callback the client never aborts.
    return bAbort && bAbort();
}

// Returns true when done() holds. It returns false when the server closed, when the abort callback
// fires, or when nothing moved for timeoutMs.
bool qFTPClient::waitUntil(const std::function<bool()>& done)
{
    QElapsedTimer quiet;
    quiet.start();
    // Starting at -1 makes the first pass always restart the quiet clock.
    qint64 seen = -1;
    tick_->start();
    bool ok = true;
    while (!done()) {
        if (lClosed || aborting()) {
            ok = false;
            break;
        }
        // Any bytes in either direction count as life: the time-out is for a silent peer.
        const qint64 activity = nRetrBRead + acAllReply.size() + cDirBuffer.size() +
                                (oTrnSocket ? oTrnSocket->bytesToWrite() : 0);
        // Any change counts, down as well as up: an upload's bytesToWrite falls as it drains.
        if (activity != seen) {
            seen = activity;
            quiet.restart();
        }
        if (quiet.elapsed() >= timeoutMs) {
            // timedOut is left set for the caller; this method never clears it.
            timedOut = true;
            Dump(QStringLiteral("E:Time-out waiting for the server in state ") + QString::number(nStatus));
            ok = false;
            break;
        }
        // Blocks until some event comes, the 20 ms tick at the latest.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        kit::processEvents();
    }
    tick_->stop();
    return ok;
}

void qFTPClient::DoWait(int state)
{
    // Returns once nStatus leaves `state`, whatever it became; callers compare the result with
    // their own ok state.
    waitUntil([&] { return nStatus != state; });
    // An abort noticed during any other wait sends ABOR. While ABOR itself is awaited this step is
    // skipped, which keeps Abort from calling itself.
    if (state != ST_DOABOR && aborting())
        Abort();
}

bool qFTPClient::safeArgument(const QString& arg)
{
    if (!holdsLineBreak(arg))
        return true;
    Dump(QStringLiteral("E:Argument refused: it holds a line break or a NUL character"));
    return false;
}

bool qFTPClient::send(const QString& command)
{
    if (!safeArgument(command))
        return false;
    // A closed control socket fails the command without a wait, and nStatus keeps the waiting
    // state the caller set.
    if (!oSocket || oSocket->state() != QAbstractSocket::ConnectedState)
        return false;
    // The password line is logged masked.
    Dump(command.startsWith(QStringLiteral("PASS ")) ? QStringLiteral("S:PASS *****") : QStringLiteral("S:") + command);
    // Encoded in the tables' code page and ended by CRLF. The write is buffered and goes out as
    // the following wait runs the event loop.
    const std::string bytes = base::toCp1252(command) + "\r\n";
    oSocket->write(bytes.data(), qint64(bytes.size()));
    return true;
}

QHostAddress qFTPClient::controlPeer() const
{
    // The server's IPv4 address: the target of passive data connections and the only address the
    // listener accepts.
    return oSocket ? QHostAddress(ipv4(oSocket->peerAddress())) : QHostAddress();
}

void qFTPClient::End()
{
    endData();
    if (oSocket) {
        // Signals are cut first, so a disconnected signal that abort may emit does not run onClose
        // on a socket being deleted.
        QObject::disconnect(oSocket, nullptr, this, nullptr);
        oSocket->abort();
        delete oSocket;
        oSocket = nullptr;
    }
}

bool qFTPClient::Connect()
{
    // Reset for each attempt.
    lResolved = false;
    lClosed = false;
    QHostAddress address;
    const QString name = cServer.trimmed();
    // A name that starts with a digit is taken as a literal address; one that does not parse has
    // no IPv4 value and fails.
    if (!name.isEmpty() && name.at(0).isDigit()) {
        address = QHostAddress(name);
        lResolved = ipv4(address) != 0;
    } else if (!name.isEmpty()) {
        struct Lookup {
            bool answered = false;
            QHostInfo info;
        };
        // The answer lives in a shared object, so the lambda's copy keeps it valid even when the
        // answer comes after a time-out.
        auto lookup = std::make_shared<Lookup>();
        const int id = QHostInfo::lookupHost(name, this, [lookup](const QHostInfo& i) {
            lookup->info = i;
            lookup->answered = true;
        });
        if (!waitUntil([&] { return lookup->answered; }))
            QHostInfo::abortHostLookup(id);
        // The first IPv4 address of the answer is used; a host with IPv6 addresses only fails.
        if (lookup->answered && lookup->info.error() == QHostInfo::NoError)
            for (const QHostAddress& a : lookup->info.addresses())
                if (ipv4(a) != 0) {
                    address = QHostAddress(ipv4(a));
                    lResolved = true;
                    break;
                }
    }
    if (!lResolved)
        return false;
    // Account and password go into command lines: refused before anything is sent.
    if (!safeArgument(cUser) || !safeArgument(cPass))
        return false;
    cServerIP = address.toString();

    oSocket = new QTcpSocket(this);
    connect(oSocket, &QTcpSocket::connected, this, [this] {
        // A connection with no peer address is treated as a failed one.
        if (oSocket->peerAddress().isNull()) {
            lConnected = false;
            nStatus = ST_CONNECTERR;
        }
    });
    connect(oSocket, &QTcpSocket::readyRead, this, &qFTPClient::onRead);
    connect(oSocket, &QTcpSocket::disconnected, this, &qFTPClient::onClose);
    connect(oSocket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        // Socket errors matter here only while connecting; later ones surface as onClose or as a
        // wait that times out.
        if (nStatus == ST_CONNECTING && oSocket->state() != QAbstractSocket::ConnectedState) {
            lConnected = false;
            nStatus = ST_CONNECTERR;
        }
    });
    nStatus = ST_CONNECTING;
    oSocket->connectToHost(address, quint16(nPort));
    // Only the login sequence in applyReply sets ST_CONNECTED, so true means the server accepted
    // the login with 230.
    DoWait(ST_CONNECTING);
    return nStatus == ST_CONNECTED;
}

void qFTPClient::onClose()
{
    Dump(QStringLiteral("I:Server closed down"));
    lClosed = true;
    // lClosed ends every running waitUntil with false, and the data socket is aborted as well.
    nStatus = ST_CLOSED;
    if (oSocket)
        oSocket->close();
    if (oTrnSocket)
        oTrnSocket->abort();
}

void qFTPClient::onRead()
{
    // Bytes gather across reads, and only complete CRLF-ended lines leave the buffer.
    cBuffer += oSocket->readAll();
    for (;;) {
        const qsizetype at = cBuffer.indexOf("\r\n");
        // On abort, splitting stops and the rest stays buffered.
        if (at < 0 || aborting())
            break;
        const QString line = base::fromCp1252(std::string_view(cBuffer.constData(), size_t(at)));
        cBuffer.remove(0, at + 2);
        // acReply holds lines not yet matched to a reply; acAllReply keeps every line for the
        // exception log and counts as activity.
        acReply << line;
        acAllReply << line;
    }
    // Each complete reply in order of arrival: its last line begins with the first
    // line's code and a blank.
    while (!acReply.isEmpty()) {
        const QString code = acReply.first().left(3);
        qsizetype last = -1;
        for (qsizetype i = 0; i < acReply.size(); ++i) {
            const QString& l = acReply[i];
            // In "230-Welcome", "230-Rules", "230 Logged in", the third line closes the reply: it
            // is the first line with the code followed by a blank or nothing.
            if (l.startsWith(code) && (l.size() == 3 || l.at(3) == QLatin1Char(' '))) {
                last = i;
                break;
            }
        }
        // A reply whose last line has not come yet waits for the next read.
        if (last < 0)
            break;
        const QString state = QString::number(nStatus);
        for (qsizetype i = 0; i <= last; ++i)
            Dump(QStringLiteral("R:") + state + QLatin1Char(':') + acReply[i]);
        // cReply keeps the closing line, which Pwd and Pasv parse.
        cReply = acReply[last];
        acReply.remove(0, last + 1);
        // Called once per complete reply, so a 150 and a 226 arriving together advance the state
        // twice, in order.
        applyReply(code);
    }
}

void qFTPClient::applyReply(const QString& code)
{
    // 220 sends USER, 331 sends PASS, and 230 completes the login, also straight after USER. Any
    // other code, 530 among them, fails the connection.
    if (nStatus == ST_CONNECTING) {
        if (code == QLatin1String("220")) {
            lSentUser = true;
            send(QStringLiteral("USER ") + cUser.trimmed());
        } else if (code == QLatin1String("331")) {
            send(QStringLiteral("PASS ") + cPass.trimmed());
        } else if (code == QLatin1String("230")) {
            lConnected = true;
            nStatus = ST_CONNECTED;
        } else {
            nStatus = ST_CONNECTERR;
        }
        return;
    }
    // With nStatus at ST_DOCWD, a reply "250" gives ST_DONECWD and "550" gives ST_CWDERROR.
    for (const Expectation& e : kExpect) {
        if (e.state != nStatus)
            continue;
        nStatus = code == QLatin1String(e.code) ? e.ok : e.bad;
        // Marks the closing 226, so Dir can wait for both that reply and the data close.
        if (nStatus == ST_STORDONE || nStatus == ST_DIRDONE || nStatus == ST_RETRDONE)
            transferReplied_ = true;
        if (nStatus == ST_STOROK)
            lSendFile = true;
        if (nStatus == ST_QUITOK)
            lConnected = false;
        return;
    }
    // A 530 in a state with no expectation only clears lConnected; nStatus stays as it was.
    if (code == QLatin1String("530")) {
        lConnected = false;
        return;
    }
    // Any other reply in such a state changes nothing and is only logged.
    logException(code);
}

void qFTPClient::logException(const QString& code)
{
    // The log gets the code, the state and then every line the server has sent in this session.
    Dump(QStringLiteral("E:Unknown exception on cmd ") + code + QStringLiteral(" status ") + QString::number(nStatus));
    Dump(QStringLiteral("E:All replys from server follow..."));
    Dump(QStringLiteral(" "));
    for (const QString& l : acAllReply)
        Dump(QStringLiteral("E:") + l);
}

// ---- simple commands

bool qFTPClient::Cd(const QString& dir)
{
    if (!safeArgument(dir))
        return false;
    nStatus = ST_DOCWD;
    if (!send(QStringLiteral("CWD ") + dir))
        return false;
    DoWait(ST_DOCWD);
    return nStatus == ST_DONECWD;
}

QString qFTPClient::Pwd()
{
    nStatus = ST_DOPWD;
    if (!send(QStringLiteral("PWD")))
        return {};
    DoWait(ST_DOPWD);
    // The text between the first two double quotes of the closing line, whatever its code: `257
    // "/pub" is current` gives "/pub". It is empty when no pair is found.
    const qsizetype a = cReply.indexOf(QLatin1Char('"'));
    const qsizetype b = a < 0 ? -1 : cReply.indexOf(QLatin1Char('"'), a + 1);
    return b < 0 ? QString() : cReply.mid(a + 1, b - a - 1);
}

bool qFTPClient::XfrType(const QString& type)
{
    if (!safeArgument(type))
        return false;
    nStatus = ST_DOTYPE;
    if (!send(QStringLiteral("TYPE ") + type))
        return false;
    // "I" is the image (binary) type that Stor and Retr set before transferring.
    DoWait(ST_DOTYPE);
    return nStatus == ST_TYPEOK;
}

bool qFTPClient::Quit()
{
    nStatus = ST_DOQUIT;
    // Returns true even when the reply is refused or never comes.
    if (send(QStringLiteral("QUIT")))
        DoWait(ST_DOQUIT);
    return true;
}

bool qFTPClient::Del(const QString& file)
{
    // An empty name is refused before anything is sent.
    if (file.isEmpty() || !safeArgument(file))
        return false;
    nStatus = ST_DODELETE;
    if (!send(QStringLiteral("DELE ") + file))
        return false;
    DoWait(ST_DODELETE);
    return nStatus == ST_DELETEOK;
}

bool qFTPClient::Rename(const QString& from, const QString& to)
{
    if (from.isEmpty() || to.isEmpty() || !safeArgument(from) || !safeArgument(to))
        return false;
    nStatus = ST_DORENFROM;
    if (!send(QStringLiteral("RNFR ") + from))
        return false;
    DoWait(ST_DORENFROM);
    // RNTO is sent only after the server accepted RNFR with 350.
    if (nStatus != ST_RENFROMOK)
        return false;
    nStatus = ST_DORENTO;
    if (!send(QStringLiteral("RNTO ") + to))
        return false;
    DoWait(ST_DORENTO);
    return nStatus == ST_RENTOOK;
}

bool qFTPClient::MkDir(const QString& dir)
{
    if (!safeArgument(dir))
        return false;
    nStatus = ST_DOMKDIR;
    if (!send(QStringLiteral("MKD ") + dir))
        return false;
    DoWait(ST_DOMKDIR);
    return nStatus == ST_MKDIROK;
}

bool qFTPClient::RmDir(const QString& dir)
{
    if (!safeArgument(dir))
        return false;
    nStatus = ST_DORMDIR;
    if (!send(QStringLiteral("RMD ") + dir))
        return false;
    DoWait(ST_DORMDIR);
    return nStatus == ST_RMDIROK;
}

bool qFTPClient::Abort()
{
    nStatus = ST_DOABOR;
    if (!send(QStringLiteral("ABOR")))
        return false;
    DoWait(ST_DOABOR);
    // Success needs exactly 225.
    return nStatus == ST_ABOROK;
}

// ---- data connections

QString qFTPClient::Port()
{
    // The listener takes the control connection's own local address, so it is
    // reachable from the server only (and from nowhere else the machine faces).
    const quint32 local = oSocket ? ipv4(oSocket->localAddress()) : 0;
    if (local == 0)
        return {};
    listener_ = new QTcpServer(this);
    // Port 0 lets the system choose a free port, read back just below.
    if (!listener_->listen(QHostAddress(local), 0)) {
        delete listener_;
        listener_ = nullptr;
        return {};
    }
    connect(listener_, &QTcpServer::newConnection, this, &qFTPClient::onDataAccepted);
    const int port = listener_->serverPort();
    // Four address bytes, then the port split into high and low byte: port 50000 goes as 195,80.
    return QStringLiteral("PORT %1,%2,%3,%4,%5,%6")
        .arg((local >> 24) & 0xFF)
        .arg((local >> 16) & 0xFF)
        .arg((local >> 8) & 0xFF)
        .arg(local & 0xFF)
        .arg(port / 256)
        .arg(port % 256);
}

bool qFTPClient::Pasv()
{
    nStatus = ST_DOPASV;
    if (!send(QStringLiteral("PASV")))
        return false;
    DoWait(ST_DOPASV);
    if (nStatus != ST_PASVOK)
        return false;
    lPassive = true;
    // Reset, so a reply without six numbers leaves 0 and fails.
    nDataPort = 0;
    // "227 Entering Passive Mode (10,0,0,1,4,1)" gives port 4*256+1 = 1025.
    static const QRegularExpression six(
        QStringLiteral("\\((\\d+),(\\d+),(\\d+),(\\d+),(\\d+),(\\d+)\\)"));
    const QRegularExpressionMatch m = six.match(cReply);
    if (m.hasMatch()) {
        // The address the reply names is not used: the data connection goes to the
        // server the control connection reached.
        cDataIP = QStringList{m.captured(1), m.captured(2), m.captured(3), m.captured(4)}.join(QLatin1Char('.'));
        const int hi = m.captured(5).toInt(), lo = m.captured(6).toInt();
        // A byte above 255 leaves no port.
        if (hi >= 0 && hi < 256 && lo >= 0 && lo < 256)
            nDataPort = hi * 256 + lo;
    }
    Dump(QStringLiteral("I: Server has opened connection on port ") + QString::number(nDataPort));
    return nDataPort > 0;
}

bool qFTPClient::openData(DataUse use)
{
    // Any earlier data connection or listener is closed, and the per-transfer flags start clear.
    endData();
    dataUse_ = use;
    dataOpen_ = false;
    dataClosed_ = false;
    transferReplied_ = false;
    if (!lPassive) {
        const QString command = Port();
        if (command.isEmpty()) {
            Dump(QStringLiteral("E:No local address for the data connection"));
            return false;
        }
        Dump(QStringLiteral("I:Listening on port ") + QString::number(listener_->serverPort()));
        nStatus = ST_DOPORT;
        if (!send(command))
            return false;
        DoWait(ST_DOPORT);
        if (nStatus != ST_PORTOK) {
            // Only a listing logs the refusal.
            if (use == DataUse::Dir)
                Dump(QStringLiteral("737:PORT command refused for the listing"));
            endData();
            return false;
        }
        // In active mode the server connects only after the transfer command; onDataAccepted takes
        // that connection.
        return true;
    }
    if (!Pasv()) {
        // A refused PASV opens no data connection; the transfer command goes all the
        // same and the server's refusal fails the transfer.
        if (nStatus == ST_PASVBAD)
            return true;
        if (nStatus == ST_PASVOK && use == DataUse::Dir)
            Dump(QStringLiteral("751:PASV reply gave no data port"));
        return false;
    }
    // The connection goes to the control peer on the port the reply named.
    const QHostAddress peer = controlPeer();
    auto* s = new QTcpSocket(this);
    oTrnSocket = s;
    connect(s, &QTcpSocket::connected, this, [this, s] {
        // A connected signal from a socket that has since been replaced is ignored.
        if (s == oTrnSocket)
            attachData(s);
    });
    connect(s, &QTcpSocket::readyRead, this, &qFTPClient::onDataRead);
    connect(s, &QTcpSocket::disconnected, this, &qFTPClient::onDataClosed);
    connect(s, &QTcpSocket::errorOccurred, this, [this, s](QAbstractSocket::SocketError) {
        // An error before opening marks the connection closed, so waitDataConnection stops
        // waiting.
        if (s == oTrnSocket && !dataOpen_)
            dataClosed_ = true;
    });
    Dump(QStringLiteral("I:Connecting on ip:port ") + peer.toString() + QLatin1Char(':') + QString::number(nDataPort));
    s->connectToHost(peer, quint16(nDataPort));
    // The connection proceeds while the caller sends the transfer command.
    return true;
}

void qFTPClient::onDataAccepted()
{
    // Takes every pending connection.
    while (QTcpSocket* s = listener_ ? listener_->nextPendingConnection() : nullptr) {
        const quint32 from = ipv4(s->peerAddress());
        // A second connection, or one from any address other than the control peer, is refused.
        if (oTrnSocket || from == 0 || from != ipv4(controlPeer())) {
            Dump(QStringLiteral("I:Data connection from ") + s->peerAddress().toString() + QStringLiteral(" refused"));
            s->abort();
            s->deleteLater();
            continue;
        }
        // The accepted socket is a child of the listener; reparenting keeps it alive when endData
        // deletes the listener.
        s->setParent(this);
        oTrnSocket = s;
        connect(s, &QTcpSocket::readyRead, this, &qFTPClient::onDataRead);
        connect(s, &QTcpSocket::disconnected, this, &qFTPClient::onDataClosed);
        attachData(s);
        // Bytes that came before readyRead was connected are read now instead of waiting for the
        // next signal.
        if (s->bytesAvailable() > 0)
            onDataRead();
    }
}

void qFTPClient::attachData(QTcpSocket* s)
{
    // Runs once per connection, for whichever of the two paths reports it first.
    if (s != oTrnSocket || dataOpen_)
        return;
    dataOpen_ = true;
    if (dataUse_ == DataUse::Dir)
        Dump(QStringLiteral("I:Dir data connection established"));
    else if (dataUse_ == DataUse::Retr)
        Dump(QStringLiteral("I:Retr data connection established"));
}

void qFTPClient::onDataRead()
{
    if (!oTrnSocket)
        return;
    const QByteArray bytes = oTrnSocket->readAll();
    if (bytes.isEmpty())
        return;
    // Listing bytes go to cDirBuffer. Download bytes go to the target file and count in
    // nRetrBRead, which feeds the meter (clamped to int) and the activity check.
    if (dataUse_ == DataUse::Dir) {
        Dump(QStringLiteral("I:Dir data received"));
        cDirBuffer += bytes;
    } else if (dataUse_ == DataUse::Retr) {
        if (retrFile_)
            retrFile_->write(bytes);
        nRetrBRead += bytes.size();
        if (retrMeter_)
            retrMeter_->set(int(std::min<qint64>(nRetrBRead, std::numeric_limits<int>::max())));
    }
}

void qFTPClient::onDataClosed()
{
    // Guards against a second run: the disconnected signal and Stor's direct call can both come.
    if (!oTrnSocket || dataClosed_)
        return;
    // Bytes still waiting are read before the connection counts as closed.
    onDataRead();
    dataClosed_ = true;
    switch (dataUse_) {
    case DataUse::Stor:
        Dump(QStringLiteral("I:Store socket closed"));
        break;
    case DataUse::Dir:
        Dump(QStringLiteral("I:Dir Data Socket closed"));
        Dump(QStringLiteral("R:\r\n") + base::fromCp1252(std::string_view(cDirBuffer.constData(), size_t(cDirBuffer.size()))));
        // ST_DIRRECEIVED is taken only after the 150 or the 226 came, and kExpect still accepts a
        // 226 from it.
        if (nStatus == ST_DIROK || nStatus == ST_DIRDONE)
            nStatus = ST_DIRRECEIVED;
        break;
    case DataUse::Retr:
        Dump(QStringLiteral("I:Retr Data completed"));
        break;
    }
}

bool qFTPClient::waitDataConnection()
{
    // True only for a connection that opened and has not closed. A time-out or abort leaves both
    // flags false.
    return waitUntil([&] { return dataOpen_ || dataClosed_; }) && dataOpen_ && !dataClosed_;
}

void qFTPClient::endData()
{
    if (oTrnSocket) {
        QObject::disconnect(oTrnSocket, nullptr, this, nullptr);
        oTrnSocket->abort();
        // deleteLater because this can run inside a signal of that same socket.
        oTrnSocket->deleteLater();
        oTrnSocket = nullptr;
    }
    if (listener_) {
        QObject::disconnect(listener_, nullptr, this, nullptr);
        listener_->close();
        listener_->deleteLater();
        listener_ = nullptr;
    }
}

// ---- transfers

bool qFTPClient::Stor(const QString& localFile, const QString& remoteName, Progress progress)
{
    // Cleared here; applyReply sets it again when the server accepts STOR.
    lSendFile = false;
    QString remote = remoteName;
    if (remote.isEmpty()) {
        // Without a remote name the local base name is used, after either separator:
        // "C:\dir\a.txt" gives "a.txt". A name with no separator gives cut -1 and is kept whole.
        const qsizetype cut = std::max(localFile.lastIndexOf(QLatin1Char('\\')), localFile.lastIndexOf(QLatin1Char('/')));
        remote = localFile.mid(cut + 1);
    }
    if (!safeArgument(remote))
        return false;
    // A file that cannot be read fails the upload before the server is asked to store it.
    QFile file(localFile);
    if (!QFileInfo(localFile).isFile() || !file.open(QIODevice::ReadOnly)) {
        Dump(QStringLiteral("E:Local file cannot be read: ") + localFile);
        return false;
    }
    if (!XfrType(QStringLiteral("I")))
        return false;
    if (!openData(DataUse::Stor))
        return false;
    nStatus = ST_DOSTOR;
    bool ok = send(QStringLiteral("STOR ") + remote);
    if (ok) {
        DoWait(ST_DOSTOR);
        // Data is written only after the 150 and an open data connection; in active mode the
        // server connects only after STOR.
        if (nStatus == ST_STOROK && waitDataConnection()) {
            Dump(QStringLiteral("I:Store data connection established"));
            const qint64 size = file.size();
            qint64 sent = 0;
            QElapsedTimer clock;
            clock.start();
            for (;;) {
                const QByteArray block = file.read(kBlock);
                if (!block.isEmpty())
                    oTrnSocket->write(block);
                sent += block.size();
                // Each block waits until the socket buffer has drained, so only one block is held
                // in memory.
                const bool out = waitUntil([&] { return dataClosed_ || !oTrnSocket || oTrnSocket->bytesToWrite() == 0; });
                // Percent rounded to hundredths: 10240 of 30000 bytes gives 3413.33, rounded to
                // 3413, so 34.13.
                const double percent = size > 0 ? std::round(double(sent) * 10000.0 / double(size)) / 100.0 : 0.0;
                if (progress)
                    progress(percent);
                // A file whose size is a multiple of 10240 ends with one empty read, which sends
                // nothing and ends the loop.
                if (!out || block.size() < kBlock || dataClosed_ || aborting())
                    break;
            }
            file.close();
            Dump(QStringLiteral("I:") + QString::number(sent) + QStringLiteral(" bytes of file sent in ") +
                 twoDecimals(double(clock.elapsed()) / 1000.0) + QStringLiteral(" seconds. Closing socket"));
            Dump(QStringLiteral("I:Waiting for acknowledgement "));
            if (oTrnSocket && !dataClosed_) {
                // Closing the data connection marks the end of the file for the server, which
                // replies 226 after that.
                oTrnSocket->disconnectFromHost();
                waitUntil([&] { return dataClosed_ || !oTrnSocket || oTrnSocket->state() == QAbstractSocket::UnconnectedState; });
                // A socket that ended without the disconnected signal being handled is closed off
                // here.
                if (oTrnSocket && !dataClosed_ && oTrnSocket->state() == QAbstractSocket::UnconnectedState)
                    onDataClosed();
            }
        }
        // Waits for the 226 unless it came already.
        if (nStatus == ST_STOROK)
            DoWait(ST_STOROK);
        ok = nStatus == ST_STORDONE;
    }
    // Any failure while the server is still connected sends ABOR.
    if (!ok && !lClosed)
        Abort();
    endData();
    return ok;
}

bool qFTPClient::Retr(const QString& remoteFile, const QString& localFile, kit::Meter* meter)
{
    QString local = localFile;
    // Without a local name, the part after the last '/' is used: "pub/a.zip" gives "a.zip".
    if (local.isEmpty())
        local = remoteFile.mid(remoteFile.lastIndexOf(QLatin1Char('/')) + 1);
    if (!safeArgument(remoteFile))
        return false;
    // The bytes go to a temporary file beside the target, renamed over it only when the
    // server confirmed the whole transfer: a failed download leaves the old file.
    QSaveFile target(local);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    retrFile_ = &target;
    retrMeter_ = meter;
    // Clears the pointers on every return, so later data reads never write into a file that no
    // longer exists.
    struct Reset {
        qFTPClient& c;
        ~Reset()
        {
            c.retrFile_ = nullptr;
            c.retrMeter_ = nullptr;
        }
    } reset{*this};
    if (!XfrType(QStringLiteral("I")) || !openData(DataUse::Retr)) {
        target.cancelWriting();
        endData();
        return false;
    }
    nStatus = ST_DORETR;
    bool ok = send(QStringLiteral("RETR ") + remoteFile);
    if (ok) {
        // The first wait ends on the 150 and the second on the 226. After a refused 150 the second
        // returns at once.
        DoWait(ST_DORETR);
        DoWait(ST_RETROK);
        ok = nStatus == ST_RETRDONE;
        // Every byte is in only when the data connection has closed as well.
        if (ok)
            ok = waitUntil([&] { return dataClosed_; }) || dataClosed_;
        // A transfer whose data connection never opened fails even when the server confirmed it.
        if (ok && !dataOpen_)
            ok = false;
    }
    if (ok) {
        // commit renames the temporary file over the target; a failed rename fails the download.
        ok = target.commit();
    } else {
        target.cancelWriting();
        if (!lClosed)
            Abort();
    }
    endData();
    return ok;
}

bool qFTPClient::Dir(const QString& mask)
{
    // The previous listing is cleared even when this call fails.
    acDir.clear();
    cDirBuffer.clear();
    if (!safeArgument(mask))
        return false;
    if (!openData(DataUse::Dir))
        return false;
    nStatus = ST_DODIR;
    QString command = QStringLiteral("LIST ") + mask;
    // Trailing blanks are cut, so Dir with an empty mask sends a plain "LIST".
    while (command.endsWith(QLatin1Char(' ')))
        command.chop(1);
    if (!send(command)) {
        endData();
        return false;
    }
    DoWait(ST_DODIR);
    DoWait(ST_DIROK);
    // Here the listing is confirmed (ST_DIRDONE) or its data closed first (ST_DIRRECEIVED); any
    // other state means a refusal.
    if (nStatus == ST_DIRDONE || nStatus == ST_DIRRECEIVED) {
        // Complete when the data connection has closed and the server has confirmed.
        waitUntil([&] { return dataClosed_ && transferReplied_; });
        if (dataClosed_ && transferReplied_) {
            Dump(QStringLiteral("I:Interpreting dir listing."));
            const QString text = base::fromCp1252(std::string_view(cDirBuffer.constData(), size_t(cDirBuffer.size())));
            // Split on CRLF when the text holds one, else on LF.
            const QStringList lines =
                text.contains(QStringLiteral("\r\n")) ? text.split(QStringLiteral("\r\n")) : text.split(QLatin1Char('\n'));
            // Lines are kept trimmed, and blank ones are dropped.
            for (const QString& l : lines)
                if (!l.trimmed().isEmpty())
                    acDir << l.trimmed();
            endData();
            return true;
        }
        Dump(QStringLiteral("791:Listing did not complete"));
    } else {
        Dump(QStringLiteral("797:LIST command refused"));
    }
    if (!lClosed)
        Abort();
    endData();
    return false;
}

// ---------------------------------------------------------------------------
// The operations

namespace {

bool anyLineBreak(std::initializer_list<QString> args)
{
    for (const QString& a : args)
        if (holdsLineBreak(a))
            return true;
    return false;
}

// The support server's account as the program's settings gave it.
FtpAccount supportAccount(const core::App& a) { return {a.CSERVER, a.CUSER, a.CPASSWORD}; }

std::unique_ptr<qFTPClient> newClient(const FtpAccount& account, const QString& logName, bool eraseLog,
                                      qFTPClient::AbortCheck abort)
{
    // The log sits in the current directory; eraseLog starts it afresh.
    const QString log = QDir::current().filePath(logName);
    if (eraseLog)
        QFile::remove(log);
    // Without an account name the login is "anonymous".
    const QString user = account.user.isEmpty() ? QStringLiteral("anonymous") : account.user;
    // Each logged line opens, appends to and closes the log file.
    return std::make_unique<qFTPClient>(account.server, ftpHooks().port, [log](const QString& l) { LogFile(log, l); },
                                        std::move(abort), user, account.password);
}

bool connectClient(qFTPClient& c)
{
    INFSTAT(QStringLiteral("Conectando ao Servidor FTP..."));
    if (c.Connect())
        return true;
    kit::MsgInfo(QStringLiteral("Falha de Conexão"));
    return false;
}

// Arguments that would break a command line: nothing is sent at all.
bool refused(std::initializer_list<QString> args, const QString& logName, bool eraseLog)
{
    if (!anyLineBreak(args))
        return false;
    const QString log = QDir::current().filePath(logName);
    if (eraseLog)
        QFile::remove(log);
    LogFile(log, QStringLiteral("E:Argument refused: it holds a line break or a NUL character"));
    return true;
}

// Size of a remote file read from its listing line; 0 when not found.
qint64 remoteSize(const FtpAccount& account, const QString& remoteFile)
{
    const QString log = QStringLiteral("dirftp.txt");
    if (refused({remoteFile}, log, true))
        return 0;
    // A client of its own, logging to dirftp.txt.
    auto c = newClient(account, log, true, {});
    if (!connectClient(*c))
        return 0;
    INFSTAT(QStringLiteral("Verificando o Diretório") + remoteFile);
    c->Dir(remoteFile);
    qint64 size = 0;
    // Exactly one listing line is parsed. None, or more than one, gives 0 with a notice.
    if (c->acDir.size() > 1)
        kit::MsgInfo(QStringLiteral("Não Encontrado Arquivos para o Upload..."), QStringLiteral("Atenção"));
    else if (c->acDir.isEmpty())
        kit::MsgInfo(QStringLiteral("Não Encontrado Arquivos para o Download..."), QStringLiteral("Atenção"));
    else
        // A listing line in the MS-DOS style carries the size in its characters 19 to 38.
        size = c->acDir.first().mid(18, 20).trimmed().toLongLong();
    c->Quit();
    c->End();
    return size;
}

} // namespace

void INFSTAT(const QString& text)
{
    if (ftpHooks().status)
        ftpHooks().status(text);
}

bool FTPPUT(const FtpAccount& account, const QString& localFile, const QString& remoteName, kit::Meter* meter,
            qFTPClient::AbortCheck abort)
{
    const QString log = QStringLiteral("putftp.txt");
    if (refused({localFile, remoteName}, log, true))
        return false;
    // The meter counts percent here, as the Stor callback reports it.
    if (meter)
        meter->setTotal(100);
    auto c = newClient(account, log, true, std::move(abort));
    if (!connectClient(*c))
        return false;
    INFSTAT(QStringLiteral("Transferindo Arquivo ") + localFile);
    // Each progress report moves the meter and pumps the interface's events.
    const bool ok = c->Stor(localFile, remoteName, [meter](double percent) {
        if (meter)
            meter->set(int(percent));
        kit::processEvents();
    });
    c->Quit();
    c->End();
    return ok;
}

bool FTPGET(const FtpAccount& account, const QString& remoteFile, const QString& localFile, kit::Meter* meter,
            qFTPClient::AbortCheck abort)
{
    const QString log = QStringLiteral("getftp.txt");
    if (refused({remoteFile, localFile}, log, true))
        return false;
    // The size comes from a separate connection and listing before the download's own login. The
    // download still runs when the size is 0.
    const qint64 size = remoteSize(account, remoteFile);
    // The meter counts bytes here, to match what onDataRead sets through nRetrBRead.
    if (meter)
        meter->setTotal(int(std::min<qint64>(size, std::numeric_limits<int>::max())));
    auto c = newClient(account, log, true, std::move(abort));
    if (!connectClient(*c))
        return false;
    INFSTAT(QStringLiteral("Recebendo Arquivo ") + remoteFile);
    const bool ok = c->Retr(remoteFile, localFile, meter);
    c->Quit();
    c->End();
    return ok;
}

qint64 FTPFSIZE(const QString& remoteFile) { return remoteSize(supportAccount(core::App::get()), remoteFile); }

bool FTPDIR(const QString& folder)
{
    const FtpAccount account = supportAccount(core::App::get());
    const QString log = QStringLiteral("putdir.txt");
    // This log is kept across calls.
    if (refused({folder}, log, false))
        return false;
    auto c = newClient(account, log, false, {});
    if (!connectClient(*c))
        return false;
    INFSTAT(QStringLiteral("Verificando o Diretório"));
    // Whether the directory change succeeded is not checked; the listing is of whatever directory
    // the server is in.
    c->Cd(folder);
    const bool ok = c->Dir();
    // Each listing line is shown in a message box of its own.
    for (const QString& line : c->acDir)
        kit::MsgInfo(line);
    c->Quit();
    c->End();
    return ok;
}

bool FTPDEL(const QString& shownName, const QString& remoteFile)
{
    const FtpAccount account = supportAccount(core::App::get());
    const QString log = QStringLiteral("getftp.txt");
    if (refused({remoteFile}, log, true))
        return false;
    auto c = newClient(account, log, true, {});
    if (!connectClient(*c))
        return false;
    INFSTAT(QStringLiteral("Deletando Arquivo ") + shownName);
    const bool ok = c->Del(remoteFile);
    c->Quit();
    c->End();
    return ok;
}

bool FTPPUTFILE(const QString& localFile, const QString& remoteName, const QString& text, const QString& title)
{
    const FtpAccount account = supportAccount(core::App::get());
    bool ok = false;
    kit::runProgress(
        [&](kit::Meter& meter, kit::Say&, kit::Dialog&, bool& cancel, kit::Button&) {
            // The dialog's cancel flag is polled by the abort callback in every wait, so
            // cancelling makes the running wait send ABOR.
            ok = FTPPUT(account, localFile, remoteName, &meter, [&cancel] { return cancel; });
        },
        text.isEmpty() ? localFile : text, title);
    return ok;
}

bool FTPGETFILE(const QString& remoteFile, const QString& localFile, const QString& text, const QString& title)
{
    const FtpAccount account = supportAccount(core::App::get());
    bool ok = false;
    kit::runProgress(
        [&](kit::Meter& meter, kit::Say&, kit::Dialog&, bool& cancel, kit::Button&) {
            ok = FTPGET(account, remoteFile, localFile, &meter, [&cancel] { return cancel; });
        },
        text.isEmpty() ? remoteFile : text, title);
    return ok;
}

} // namespace pemk::exchange
