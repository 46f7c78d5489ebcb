#pragma once
// The file-transfer client and its operations against the support server.
//
// qFTPClient speaks the file-transfer protocol over Qt sockets: a control connection
// whose replies drive a state machine, and one data connection per transfer, active
// (PORT, the default) or passive (PASV). Every transfer uses image type "I". Each
// step sends one command and waits, processing events, until the reply moves the
// state on; the wait ends as well when the server closes the connection, when the
// abort callback says so (the progress dialog's Cancel) or when the time-out runs out.
//
// Every command, reply line and event is handed to the dump callback as a log line
// ("S:" sent, "R:<state>:" received, "I:" events, "E:" exceptions); the password is
// always logged as "S:PASS *****".
//
// Guards the protocol itself does not give:
// - an argument holding CR, LF or NUL is refused before anything is sent;
// - the active-mode listener is bound to the control connection's local address and
//   takes a data connection only from the control connection's peer;
// - the address in a PASV reply is ignored: the data connection goes to the control
//   connection's peer at the port the reply gives;
// - every wait ends after the time-out (ftpHooks().timeoutMs);
// - an upload whose local file cannot be read fails before STOR;
// - a download is written to a temporary file beside the target and renamed into
//   place only when the server confirmed the whole transfer.
//
// The operations (FTPPUT, FTPGET, FTPFSIZE, FTPDIR, FTPDEL and the two with a progress
// dialog) connect to the configured support server (App's CSERVER, CUSER, CPASSWORD),
// write their protocol log into a text file of the working folder and report a
// refused transfer as a failure.
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace pemk::kit {
class Meter;
}

namespace pemk::exchange {

// The client's states; the values are those written in the log lines.
enum FtpState : int {
    ST_CLOSED = 0,
    ST_CONNECTING = 1,
    ST_CONNECTED = 2,
    ST_CONNECTERR = 3,
    ST_DOCWD = 4,
    ST_DONECWD = 5,
    ST_CWDERROR = 6,
    ST_DOTYPE = 7,
    ST_TYPEOK = 8,
    ST_TYPEBAD = 9,
    ST_DOPORT = 10,
    ST_PORTOK = 11,
    ST_PORTBAD = 12,
    ST_DOSTOR = 13,
    ST_STOROK = 14,
    ST_STORBAD = 15,
    ST_STORDONE = 16,
    ST_DOPASV = 17,
    ST_PASVOK = 18,
    ST_PASVBAD = 19,
    ST_DOQUIT = 20,
    ST_QUITOK = 21,
    ST_QUITBAD = 22,
    ST_DODIR = 23,
    ST_DIROK = 24,
    ST_DIRBAD = 25,
    ST_DIRDONE = 26,
    ST_DOPWD = 27,
    ST_DONEPWD = 28,
    ST_PWDERROR = 29,
    ST_DORENFROM = 30,
    ST_RENFROMOK = 31,
    ST_RENFROMBAD = 32,
    ST_DORENTO = 33,
    ST_RENTOOK = 34,
    ST_RENTOBAD = 35,
    ST_DODELETE = 36,
    ST_DELETEOK = 37,
    ST_DELETEBAD = 38,
    ST_DOMKDIR = 39,
    ST_MKDIROK = 40,
    ST_MKDIRBAD = 41,
    ST_DORETR = 42,
    ST_RETROK = 43,
    ST_RETRBAD = 44,
    ST_RETRDONE = 45,
    ST_DOABOR = 46,
    ST_ABOROK = 47,
    ST_ABORBAD = 48,
    ST_DORMDIR = 49,
    ST_RMDIROK = 50,
    ST_RMDIRBAD = 51,
    ST_DIRRECEIVED = 126,  // the listing's data connection closed
};

// The state's name ("N/A          " for a value without one).
QString CODEDESC(int state);
// A number as text without blanks.
QString NTRIM(double value);

// What the operations and the waits take from outside; tests replace them.
struct FtpHooks {
    int port = 21;            // control port of the operations
    int timeoutMs = 30000;    // longest wait for one reply, connection or block of data
    // Receives the operations' status texts (INFSTAT); none by default.
    std::function<void(const QString&)> status;
};
FtpHooks& ftpHooks();

// Appends one line to a log file: "dd/mm/yyyy hh:mm:ss: " + text + TAB + CR LF.
void LogFile(const QString& file, const QString& text);

class qFTPClient : public QObject {
public:
    using DumpFn = std::function<void(const QString&)>;
    using AbortCheck = std::function<bool()>;
    using Progress = std::function<void(double percent)>;

    // An empty password stays empty (the operations pass the configured one).
    qFTPClient(QString server, int port = 21, DumpFn bDump = {}, AbortCheck bAbort = {},
               QString user = QStringLiteral("anonymous"), QString pass = {});
    ~qFTPClient() override;

    void End();
    bool Connect();
    bool Cd(const QString& dir);
    QString Pwd();
    bool XfrType(const QString& type = QStringLiteral("I"));
    // Upload; the progress callback receives the percentage sent after each block.
    bool Stor(const QString& localFile, const QString& remoteName = {}, Progress progress = {});
    bool Dir(const QString& mask = {});
    bool Quit();
    bool Del(const QString& file = {});
    bool Rename(const QString& from = {}, const QString& to = {});
    bool MkDir(const QString& dir);
    bool RmDir(const QString& dir);
    // Download; the meter (when given) shows the bytes received.
    bool Retr(const QString& remoteFile, const QString& localFile = {}, kit::Meter* meter = nullptr);
    bool Abort();
    bool Pasv();
    void DoWait(int state);

    // Hands a log line to the dump callback.
    void Dump(const QString& text);

    // Read-only view of the client's data.
    int nStatus = ST_CLOSED;
    bool lConnected = false;
    bool lClosed = false;
    bool lPassive = false;
    QString cReply;                 // last line of the last complete reply
    QStringList acDir;              // lines of the last listing
    QStringList acAllReply;         // every reply line of the connection
    qint64 nRetrBRead = 0;          // bytes received by downloads
    bool timedOut = false;          // a wait ran out of time
    int timeoutMs;                  // from ftpHooks() at creation

private:
    enum class DataUse { Stor, Dir, Retr };

    bool send(const QString& command);
    bool safeArgument(const QString& arg);
    bool aborting() const;
    // Waits, processing events, until done() holds; false on time-out, server close
    // or abort.
    bool waitUntil(const std::function<bool()>& done);
    void onRead();
    void onClose();
    void applyReply(const QString& code);
    void logException(const QString& code);
    // Opens the transfer's data connection (listener or passive socket); false
    // when the transfer must fail.
    bool openData(DataUse use);
    QString Port();
    void onDataAccepted();
    void attachData(QTcpSocket* s);
    void onDataRead();
    void onDataClosed();
    bool waitDataConnection();
    void endData();
    QHostAddress controlPeer() const;

    QString cServer, cServerIP, cUser, cPass;
    int nPort;
    DumpFn bDump;
    AbortCheck bAbort;
    QByteArray cBuffer;
    QStringList acReply;
    QByteArray cDirBuffer;
    QString cDataIP;
    int nDataPort = 21;
    bool lResolved = false, lSentUser = false, lSendFile = false;

    QTcpSocket* oSocket = nullptr;
    QTcpServer* listener_ = nullptr;
    QTcpSocket* oTrnSocket = nullptr;
    QTimer* tick_ = nullptr;
    DataUse dataUse_ = DataUse::Stor;
    bool dataOpen_ = false, dataClosed_ = false, transferReplied_ = false;
    QSaveFile* retrFile_ = nullptr;
    kit::Meter* retrMeter_ = nullptr;
};

// The server and account the operations log into (an empty user logs in as "anonymous").
struct FtpAccount {
    QString server, user, password;
};

// The operations. Each connects to the server on ftpHooks().port with the account, logs
// into its file of the working folder and shows "Falha de Conexão" when it cannot
// connect and log in. The abort callback (the progress dialog's Cancel) ends any wait.
// The ones without an account (the driver's and the support upload's) take App's
// support server: CSERVER, CUSER and CPASSWORD.
bool FTPPUTFILE(const QString& localFile, const QString& remoteName, const QString& text = {},
                const QString& title = QStringLiteral("Uploading"));
bool FTPGETFILE(const QString& remoteFile, const QString& localFile, const QString& text = {},
                const QString& title = QStringLiteral("Downloading"));
bool FTPPUT(const FtpAccount& account, const QString& localFile, const QString& remoteName,
            kit::Meter* meter = nullptr, qFTPClient::AbortCheck abort = {});
bool FTPGET(const FtpAccount& account, const QString& remoteFile, const QString& localFile,
            kit::Meter* meter = nullptr, qFTPClient::AbortCheck abort = {});
// Size of a remote file read from its listing line; 0 when not found.
qint64 FTPFSIZE(const QString& remoteFile);
bool FTPDIR(const QString& folder);
bool FTPDEL(const QString& shownName, const QString& remoteFile);
// The status line of the operations.
void INFSTAT(const QString& text);

} // namespace pemk::exchange
