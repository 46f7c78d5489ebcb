// The file-transfer client against a scripted server on 127.0.0.1: the command
// sequence, the bytes, the protocol log, reply framing, data connections in both
// modes, the refusals, time-outs and the support upload of the error reports.
#include "exchange/ftp.h"
#include "exchange/supportupload.h"

#include "base/settings.h"
#include "core/app.h"
#include "core/netcheck.h"
#include "kit/scripted.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <gtest/gtest.h>
#include <utility>
#include <zip.h>

using namespace pemk;
using pemk::test::readAll;

namespace {

// A file-transfer server that answers from a script of its own, on 127.0.0.1, in the
// test's thread (the client's waits run its events).
class FakeFtp : public QObject {
public:
    // Written in one piece as soon as a control connection is accepted, unless greetingParts is
    // set or the server is silent.
    QByteArray greeting = "220 Servidor pronto\r\n";
    // Part i is written 30*i ms after the accept (0, 30, 60 ms), so the client can get a reply cut
    // inside a line and must join the reads.
    QList<QByteArray> greetingParts;  // when set: written one after another, 30 ms apart
    // A silent server still counts the connection and keeps it in ctl_, but sets no readyRead
    // handler and writes no greeting, so the client waits until its time-out or a cancel.
    bool silent = false;              // accepts, never answers
    bool refuseLogin = false;
    // A reply that does not start with "150" is written at once and no data connection is waited
    // for. A "150" reply is held back until the data connection is open.
    QByteArray storReply = "150 Opening data connection\r\n";
    // "%1" and "%2" in the text are replaced with the high and low byte of the passive listener's
    // port.
    QByteArray pasvReply;             // when set, the PASV answer (the port part is filled in)
    // With this set, nothing is said before the transfer. Once the data socket has closed, "150"
    // and "226" go out in a single write, so the client has to split one read into two replies.
    bool retrOneRead = false;         // data first, then "150" and "226" in one write
    // A RETR for a name not in this map answers "550" and opens no data connection.
    QMap<QString, QByteArray> files;  // served by RETR, listed by LIST
    QByteArray listing;
    // Receives the host and port parsed from PORT, plus the function that writes "200". This lets
    // a test delay the reply or act on the client's data port first.
    std::function<void(const QHostAddress&, quint16, std::function<void()>)> onPort;  // before "200"

    // Each CRLF-ended line the client sent, in arrival order, recorded before it is answered.
    QStringList commands;
    // Bytes received for each STOR name. They are appended as they arrive and again on disconnect,
    // so nothing read late is lost.
    QMap<QString, QByteArray> stored;
    // Counts accepted control connections, silent ones included. A test can check it to see that
    // no connection was made at all.
    int connections = 0;

    FakeFtp()
    {
        // Port 0 lets the system pick a free port; port() reports it to the client under test.
        server_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection. ctl_ ends up holding the most recent one.
            while (QTcpSocket* s = server_.nextPendingConnection()) {
                ++connections;
                ctl_ = s;
                if (silent)
                    continue;
                // Control bytes are buffered in onControl, because a command can arrive split or
                // several to a read.
                connect(s, &QTcpSocket::readyRead, this, [this, s] { onControl(s); });
                if (!greetingParts.isEmpty()) {
                    for (int i = 0; i < greetingParts.size(); ++i)
                        QTimer::singleShot(30 * i, s, [s, part = greetingParts[i]] { s->write(part); });
                } else {
                    s->write(greeting);
                }
            }
        });
        // Client connections to the passive listener go to takeData. It either runs a transfer
        // that is already waiting or keeps the socket until one asks for it.
        connect(&pasv_, &QTcpServer::newConnection, this, [this] {
            if (QTcpSocket* s = pasv_.nextPendingConnection())
                takeData(s);
        });
    }
    quint16 port() const { return server_.serverPort(); }

private:
    // Handles each complete CRLF line in the buffer. A trailing partial line stays in buffer_ for
    // the next read.
    void onControl(QTcpSocket* s)
    {
        buffer_ += s->readAll();
        for (;;) {
            const qsizetype at = buffer_.indexOf("\r\n");
            if (at < 0)
                return;
            const QString line = QString::fromLatin1(buffer_.left(at));
            // Drops the line and its two-byte CRLF.
            buffer_.remove(0, at + 2);
            commands << line;
            handle(s, line);
        }
    }

    void handle(QTcpSocket* s, const QString& line)
    {
        // The verb is the first space-separated word, upper-cased. The argument is everything
        // after the first space and may itself hold spaces.
        const QString verb = line.section(QLatin1Char(' '), 0, 0).toUpper();
        const QString arg = line.section(QLatin1Char(' '), 1);
        if (verb == "USER") {
            s->write("331 Password required\r\n");
        } else if (verb == "PASS") {
            s->write(refuseLogin ? "530 Login incorrect\r\n" : "230 Logged in\r\n");
        } else if (verb == "TYPE") {
            s->write("200 Type set\r\n");
        } else if (verb == "PORT") {
            const QStringList n = arg.split(QLatin1Char(','));
            dataHost_ = QHostAddress(n.mid(0, 4).join(QLatin1Char('.')));
            dataPort_ = quint16(n.value(4).toInt() * 256 + n.value(5).toInt());
            // The next transfer connects out to the client instead of waiting on the passive
            // listener.
            passive_ = false;
            auto ok = [s] { s->write("200 PORT command successful\r\n"); };
            if (onPort)
                onPort(dataHost_, dataPort_, ok);
            else
                ok();
        } else if (verb == "PASV") {
            passive_ = true;
            // The listener starts on the first PASV and is reused for later ones, so every PASV
            // names the same port.
            if (!pasv_.isListening())
                pasv_.listen(QHostAddress(QStringLiteral("127.0.0.1")), 0);
            const quint16 p = pasv_.serverPort();
            // The address named is not the server's: the client must not use it.
            QByteArray r = pasvReply.isEmpty() ? QByteArray("227 Entering Passive Mode (10,9,8,7,%1,%2)\r\n") : pasvReply;
            // For example, port 50000 fills in as "195,80", since 50000/256 = 195 and 50000%256 =
            // 80.
            r.replace("%1", QByteArray::number(p / 256)).replace("%2", QByteArray::number(p % 256));
            s->write(r);
        } else if (verb == "STOR") {
            // Only one name is kept, so the data handlers below assume a single STOR runs at a
            // time.
            storName_ = arg;
            if (!storReply.startsWith("150")) {
                s->write(storReply);
                return;
            }
            // "150" is written only once the data connection exists, so the client sees it after
            // connecting.
            withData([this, s](QTcpSocket* d) {
                s->write(storReply);
                // "226" is written on the data socket's disconnect, after the last bytes were
                // read. It therefore always follows the complete upload.
                connect(d, &QTcpSocket::readyRead, this, [this, d] { stored[storName_] += d->readAll(); });
                connect(d, &QTcpSocket::disconnected, this, [this, s, d] {
                    stored[storName_] += d->readAll();
                    s->write("226 Transfer complete\r\n");
                });
            });
        } else if (verb == "RETR") {
            if (!files.contains(arg)) {
                s->write("550 No such file\r\n");
                return;
            }
            // The RETR reply is framed by sendData, either normally or in a single write when
            // retrOneRead is set.
            sendData(s, files.value(arg), retrOneRead);
        } else if (verb == "LIST") {
            sendData(s, listing, false);
        } else if (verb == "CWD" || verb == "DELE") {
            s->write("250 OK\r\n");
        } else if (verb == "ABOR") {
            s->write("225 ABOR command successful\r\n");
        } else if (verb == "QUIT") {
            s->write("221 Goodbye\r\n");
            // The control connection is closed after the goodbye is written.
            s->disconnectFromHost();
        } else {
            // Any other verb is answered "502", so an unexpected command shows up in the client's
            // log and in commands.
            s->write("502 Command not implemented\r\n");
        }
    }

    // Runs fn with the data connection once it is open: connected to the client's
    // PORT, or accepted on the passive listener.
    void withData(std::function<void(QTcpSocket*)> fn)
    {
        // In passive mode, a socket the client already opened is used and cleared by exchange, so
        // it serves one transfer only. Otherwise fn waits in pendingData_ until takeData runs it.
        if (passive_) {
            if (QTcpSocket* d = std::exchange(data_, nullptr))
                fn(d);
            else
                pendingData_ = std::move(fn);
            return;
        }
        // In active mode the server connects to the address from the last PORT, and fn runs once
        // that connection is made.
        auto* d = new QTcpSocket(this);
        connect(d, &QTcpSocket::connected, this, [d, fn] { fn(d); });
        d->connectToHost(dataHost_, dataPort_);
    }
    void takeData(QTcpSocket* d)
    {
        // The waiting transfer is moved out before it runs, so it runs exactly once.
        if (pendingData_) {
            auto fn = std::move(pendingData_);
            pendingData_ = nullptr;
            fn(d);
        } else {
            // No transfer is waiting yet, so the socket is parked for the next withData.
            data_ = d;
        }
    }
    void sendData(QTcpSocket* s, QByteArray bytes, bool oneRead)
    {
        // In the usual framing, "150" precedes the data connection. With oneRead, both replies
        // come after it.
        if (!oneRead)
            s->write("150 Opening data connection\r\n");
        withData([s, bytes, oneRead](QTcpSocket* d) {
            // The control socket is the context object, so the handler goes with it. "226" is
            // written only after the data socket has closed.
            QObject::connect(d, &QTcpSocket::disconnected, s, [s, oneRead] {
                s->write(oneRead ? "150 Opening data connection\r\n226 Transfer complete\r\n" : "226 Transfer complete\r\n");
            });
            // The bytes are written and the close is requested at once. Qt flushes pending writes
            // before the socket closes.
            d->write(bytes);
            d->disconnectFromHost();
        });
    }

    QTcpServer server_, pasv_;
    QTcpSocket* ctl_ = nullptr;
    // Client socket accepted on the passive listener before any transfer asked for it.
    QTcpSocket* data_ = nullptr;
    // Transfer waiting for the client's passive connection; empty when none is waiting.
    std::function<void(QTcpSocket*)> pendingData_;
    // Unfinished control line carried between reads.
    QByteArray buffer_;
    // Target of active-mode data connections, taken from the last PORT.
    QHostAddress dataHost_;
    quint16 dataPort_ = 0;
    bool passive_ = false;
    QString storName_;
};

// Byte i is (7*i + i/251) mod 256, so i=1 gives 7 and i=251 gives 1758 mod 256 = 222. The i/251
// term breaks the 256-byte period of 7*i, so data misplaced by a multiple of 256 still compares
// unequal.
QByteArray pattern(int n)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 7 + i / 251) & 0xFF);
    return b;
}

// Truncates first, so a shorter write leaves no old tail. On open failure the ASSERT returns from
// this function only.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// The text of each log line, without its date, time and the tab at its end.
QStringList logLines(const QString& path)
{
    // Lines are split on CRLF, and empty pieces such as the one after the final CRLF are skipped.
    QStringList out;
    const QString text = QString::fromLatin1(readAll(path));
    for (const QString& l : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // "dd/mm/yyyy hh:mm:ss: " is 21 characters.
        QString rest = l.mid(21);
        // The tab that ends every log line is dropped so lines compare by text alone.
        if (rest.endsWith(QLatin1Char('\t')))
            rest.chop(1);
        out << rest;
    }
    return out;
}

// Keeps only each command's first word, for comparing sequences without arguments.
QStringList verbs(const QStringList& commands)
{
    QStringList out;
    for (const QString& c : commands)
        out << c.section(QLatin1Char(' '), 0, 0);
    return out;
}

// Used both as the login and as the string that must never appear in the log file.
const QString kPassword = QStringLiteral("s3gr3d0!");

class Ftp : public ::testing::Test {
protected:
    // The current directory is switched to the temporary one, because the client's logs
    // (putftp.txt, getftp.txt, dirftp.txt) are read from there.
    void SetUp() override
    {
        saved_ = QDir::currentPath();
        QDir::setCurrent(dir_.path());
        // Both hook sets are saved here and restored in TearDown, so a test's changes to port,
        // time-out or network settings do not leak into the next test.
        savedHooks_ = exchange::ftpHooks();
        savedNet_ = core::netHooks();
        // Points the client at the fake server's port with a 5 s time-out, long enough for the
        // loopback transfers.
        exchange::ftpHooks().port = server.port();
        exchange::ftpHooks().timeoutMs = 5000;
        // App is reset first so the server, user and password below are the only account state the
        // client sees.
        core::App::reset();
        auto& a = core::App::get();
        a.CSERVER = QStringLiteral("127.0.0.1");
        a.CUSER = QStringLiteral("suporte");
        a.CPASSWORD = kPassword;
    }
    // The support server's account as App holds it now.
    static exchange::FtpAccount account()
    {
        const auto& a = core::App::get();
        return {a.CSERVER, a.CUSER, a.CPASSWORD};
    }
    void TearDown() override
    {
        QDir::setCurrent(saved_);
        exchange::ftpHooks() = savedHooks_;
        core::netHooks() = savedNet_;
        core::App::reset();
    }
    QString file(const QString& name) const { return dir_.file(name); }

    // The script backend is installed for the whole test by scope. Messages and dialogs therefore
    // land in script unless a test installs another backend.
    FakeFtp server;
    kit::ScriptBackend script;
    kit::ScopedBackend scope{script};

private:
    test::TempDir dir_;
    QString saved_;
    exchange::FtpHooks savedHooks_;
    core::NetHooks savedNet_;
};

// True when any message shown through the backend has exactly this text.
bool saidConnectionFailed(const kit::ScriptBackend& s)
{
    for (const auto& r : s.messages())
        if (r.text == QStringLiteral("Falha de Conexão"))
            return true;
    return false;
}

TEST_F(Ftp, UploadSendsTheCommandSequenceTheBytesAndLogsWithoutThePassword)
{
    const QByteArray bytes = pattern(25000);
    writeFile(file("dados.bin"), bytes);

    ASSERT_TRUE(exchange::FTPPUTFILE(file("dados.bin"), QStringLiteral("erros/dados.bin")));

    // Exactly six commands: login, binary type, one active data port, the store and the quit.
    ASSERT_EQ(server.commands.size(), 6) << server.commands.join('|').toStdString();
    EXPECT_EQ(server.commands[0], "USER suporte");
    EXPECT_EQ(server.commands[1], "PASS " + kPassword);
    EXPECT_EQ(server.commands[2], "TYPE I");
    // The client offers its data port on the control connection's local address, here 127,0,0,1.
    EXPECT_TRUE(QRegularExpression("^PORT 127,0,0,1,\\d{1,3},\\d{1,3}$").match(server.commands[3]).hasMatch())
        << server.commands[3].toStdString();
    EXPECT_EQ(server.commands[4], "STOR erros/dados.bin");
    EXPECT_EQ(server.commands[5], "QUIT");
    EXPECT_EQ(server.stored.value("erros/dados.bin"), bytes);

    const QByteArray raw = readAll(file("putftp.txt"));
    EXPECT_FALSE(raw.contains(kPassword.toLatin1()));
    const QStringList log = logLines(file("putftp.txt"));
    const QStringList expectedInOrder = {
        "R:1:220 Servidor pronto", "S:USER suporte", "R:1:331 Password required", "S:PASS *****",
        "R:1:230 Logged in", "S:TYPE I", "R:7:200 Type set", "S:" + server.commands[3],
        "R:10:200 PORT command successful", "S:STOR erros/dados.bin", "R:13:150 Opening data connection",
        "I:Store data connection established", "I:Waiting for acknowledgement ", "I:Store socket closed",
        "R:14:226 Transfer complete", "S:QUIT", "R:20:221 Goodbye"};
    // Each expected line must be found after the previous match. Order is enforced while other log
    // lines may fall in between.
    qsizetype from = 0;
    for (const QString& want : expectedInOrder) {
        const qsizetype at = log.indexOf(want, from);
        ASSERT_GE(at, 0) << "missing in order: " << want.toStdString() << "\n" << log.join('\n').toStdString();
        from = at + 1;
    }
    // Exactly one listening line and one bytes-sent line with a two-decimal duration.
    EXPECT_TRUE(log.filter(QRegularExpression("^I:Listening on port \\d+$")).size() == 1);
    EXPECT_TRUE(log.filter(QRegularExpression("^I:25000 bytes of file sent in \\d+\\.\\d\\d seconds\\. Closing socket$")).size() == 1);
    // The line format of the log file itself.
    EXPECT_TRUE(QRegularExpression("^\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d: R:1:220 Servidor pronto\t\r\n")
                    .match(QString::fromLatin1(raw))
                    .hasMatch());
    // The first backend record must be the upload's progress dialog.
    ASSERT_FALSE(script.records().empty());
    EXPECT_EQ(script.records().front().toLine(), "dialog \"Uploading\" \"\"");
}

TEST_F(Ftp, ProgressGoesByBlocksOfTheFileAndAnEmptyFileSendsOneEmptyBlock)
{
    struct Case {
        int size;
        std::vector<double> progress;
    };
    // Progress is reported per 10240-byte block. For 25000 bytes that is 10240/25000 = 40.96%,
    // 20480/25000 = 81.92%, then 100. An empty file reports 0.0 once, and 10240 bytes reports 100
    // twice.
    for (const Case& c : {Case{25000, {40.96, 81.92, 100.00}}, Case{0, {0.0}}, Case{10240, {100.0, 100.0}}}) {
        SCOPED_TRACE(c.size);
        writeFile(file("f.bin"), pattern(c.size));
        // The log callback and the fourth argument are left empty; only host, port, user and
        // password matter here.
        exchange::qFTPClient client("127.0.0.1", server.port(), {}, {}, "suporte", kPassword);
        ASSERT_TRUE(client.Connect());
        std::vector<double> seen;
        ASSERT_TRUE(client.Stor(file("f.bin"), "f.bin", [&](double p) { seen.push_back(p); }));
        EXPECT_EQ(seen, c.progress);
        EXPECT_EQ(server.stored.value("f.bin"), pattern(c.size));
        client.Quit();
        // Cleared so the next case's stored bytes are checked on their own.
        server.stored.clear();
    }
}

TEST_F(Ftp, AMultiLineGreetingIsOneReplyInOneReadOrSeveral)
{
    const QByteArray lines = "220-Bem-vindo\r\n220-Segunda linha\r\n220 Pronto\r\n";
    // The same three-line greeting comes either in one write or in three parts cut inside
    // "Bem-vindo" and between "220" and " Pronto".
    for (const QList<QByteArray>& parts :
         {QList<QByteArray>{lines}, QList<QByteArray>{"220-Bem-vi", "ndo\r\n220-Segunda linha\r\n220", " Pronto\r\n"}}) {
        FakeFtp s;
        s.greetingParts = parts;
        QStringList log;
        exchange::qFTPClient client("127.0.0.1", s.port(), [&](const QString& l) { log << l; }, {}, "suporte", kPassword);
        ASSERT_TRUE(client.Connect());
        // USER must be sent exactly once and only after the final "220 " line, whichever way the
        // greeting arrived.
        EXPECT_EQ(s.commands.filter(QRegularExpression("^USER")).size(), 1);
        EXPECT_EQ(s.commands.value(0), "USER suporte");
        EXPECT_EQ(log.mid(0, 4), (QStringList{"R:1:220-Bem-vindo", "R:1:220-Segunda linha", "R:1:220 Pronto", "S:USER suporte"}));
        client.Quit();
    }
}

TEST_F(Ftp, DownloadTakesTheSizeFromTheListingAndBothRepliesOfOneRead)
{
    const QByteArray bytes = pattern(25000);
    server.files["dados.bin"] = bytes;
    // The size is the column before the name in this listing line.
    server.listing = "12-14-26  09:30PM                25000 dados.bin\r\n";
    server.retrOneRead = true;
    writeFile(file("dados.bin"), "old contents");

    EXPECT_EQ(exchange::FTPFSIZE("dados.bin"), 25000);
    ASSERT_TRUE(exchange::FTPGETFILE("dados.bin", file("dados.bin")));
    EXPECT_EQ(readAll(file("dados.bin")), bytes);
    // After the download the directory holds dados.bin once and no other copy of it.
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files | QDir::Hidden).filter("dados.bin").size(), 1);
    const QStringList log = logLines(file("getftp.txt"));
    // The one write with "150" and "226" is logged as two replies.
    EXPECT_TRUE(log.contains("R:42:150 Opening data connection")) << log.join('\n').toStdString();
    EXPECT_TRUE(log.contains("R:43:226 Transfer complete"));
    const QStringList dirLog = logLines(file("dirftp.txt"));
    EXPECT_TRUE(dirLog.contains("I:Interpreting dir listing."));
    EXPECT_TRUE(script.messages().empty());
}

TEST_F(Ftp, TheListingDecidesTheSizeOrItsMessage)
{
    struct Case {
        QByteArray listing;
        qint64 size;
        QString message;
    };
    // An empty listing gives the Download message. Two lines give the Upload message and size 0. A
    // single LF-ended line gives its size, 7777, with no message.
    for (const Case& c : {Case{"", 0, "Não Encontrado Arquivos para o Download..."},
                          Case{"12-14-26  09:30PM                  123 a.bin\r\n"
                               "12-14-26  09:30PM                  456 b.bin\r\n",
                               0, "Não Encontrado Arquivos para o Upload..."},
                          Case{"12-14-26  09:30PM                 7777 a.bin\n", 7777, ""}}) {
        kit::ScriptBackend s;
        kit::ScopedBackend use(s);
        server.listing = c.listing;
        EXPECT_EQ(exchange::FTPFSIZE("a.bin"), c.size);
        if (c.message.isEmpty()) {
            EXPECT_TRUE(s.messages().empty());
        } else {
            ASSERT_EQ(s.messages().size(), 1u);
            EXPECT_EQ(s.messages()[0].title, "Atenção");
            EXPECT_EQ(s.messages()[0].text, c.message);
        }
    }
}

TEST_F(Ftp, AFailedDownloadKeepsTheExistingFile)
{
    writeFile(file("dados.bin"), "old contents");
    exchange::qFTPClient client("127.0.0.1", server.port(), {}, {}, "suporte", kPassword);
    ASSERT_TRUE(client.Connect());
    // The 550 for an unknown name makes Retr fail.
    EXPECT_FALSE(client.Retr("missing.bin", file("dados.bin")));
    client.Quit();
    EXPECT_EQ(readAll(file("dados.bin")), "old contents");
    // Hidden files are listed too, so any leftover partial download would show here.
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files | QDir::Hidden), QStringList{"dados.bin"});
}

TEST_F(Ftp, ALoginRefusalSaysConnectionFailedAndSendsNothingMore)
{
    server.refuseLogin = true;
    writeFile(file("a.bin"), "abc");
    // A "530" after PASS fails the upload. No TYPE, PORT, STOR or QUIT follows.
    EXPECT_FALSE(exchange::FTPPUTFILE(file("a.bin"), "a.bin"));
    EXPECT_EQ(verbs(server.commands), (QStringList{"USER", "PASS"}));
    EXPECT_TRUE(saidConnectionFailed(script));
}

TEST_F(Ftp, ASilentServerEndsInATimeOutAndCancelEndsTheWait)
{
    server.silent = true;
    writeFile(file("a.bin"), "abc");
    {
        // 300 ms bounds the wait for a greeting that never comes. The log names state 1 as the one
        // it timed out in.
        exchange::ftpHooks().timeoutMs = 300;
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(exchange::FTPPUTFILE(file("a.bin"), "a.bin"));
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_TRUE(saidConnectionFailed(script));
        EXPECT_TRUE(readAll(file("putftp.txt")).contains("E:Time-out waiting for the server in state 1"));
    }
    {
        // The progress dialog's Cancel, with a time-out far away.
        exchange::ftpHooks().timeoutMs = 60000;
        kit::ScriptBackend s;
        kit::ScopedBackend use(s);
        // The pressed Cancel must be consumed (pendingSteps 0) and must end the wait long before
        // the 60 s time-out.
        s.press("&Cancel");
        QElapsedTimer t;
        t.start();
        EXPECT_FALSE(exchange::FTPPUTFILE(file("a.bin"), "a.bin"));
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(s.pendingSteps(), 0u);
    }
    // The silent server never reads, so neither run recorded a command.
    EXPECT_TRUE(server.commands.isEmpty());
}

TEST_F(Ftp, LineBreaksInAnArgumentAreRefusedBeforeAnythingIsSent)
{
    writeFile(file("a.bin"), "abc");
    // A CR, LF or NUL in a remote name, or in the stored password, fails the call before any
    // connection sends a command.
    EXPECT_FALSE(exchange::FTPPUT(account(), file("a.bin"), "a.bin\r\nDELE outro.bin"));
    EXPECT_FALSE(exchange::FTPDEL("x", QString("a.bin") + QChar(0) + "b"));
    EXPECT_FALSE(exchange::FTPGET(account(), "a.bin\nDELE b", file("b.bin")));
    core::App::get().CPASSWORD = "abc\r\nDELE x";
    EXPECT_FALSE(exchange::FTPPUT(account(), file("a.bin"), "a.bin"));
    EXPECT_TRUE(server.commands.isEmpty()) << server.commands.join('|').toStdString();
    // The refused download did not create its local file.
    EXPECT_FALSE(QFileInfo::exists(file("b.bin")));
}

TEST_F(Ftp, AnUnreadableFileFailsBeforeStorAndARefusedStoreIsAFailure)
{
    // A local file that cannot be read fails before any data port or STOR is sent.
    EXPECT_FALSE(exchange::FTPPUT(account(), file("missing.bin"), "missing.bin"));
    EXPECT_FALSE(server.commands.contains("STOR missing.bin"));
    EXPECT_FALSE(server.commands.filter(QRegularExpression("^(PORT|STOR)")).size() > 0);

    server.commands.clear();
    // A 553 on STOR fails the upload. No data connection opens, so nothing is stored.
    server.storReply = "553 Permission denied\r\n";
    writeFile(file("a.bin"), "abc");
    EXPECT_FALSE(exchange::FTPPUT(account(), file("a.bin"), "a.bin"));
    EXPECT_TRUE(server.commands.contains("STOR a.bin"));
    EXPECT_TRUE(server.stored.isEmpty());
}

TEST_F(Ftp, TheActiveListenerTakesOnlyTheControlPeer)
{
    // Another address of the machine connects to the data port first.
    QTcpSocket intruder;
    bool intruderClosed = false;
    QObject::connect(&intruder, &QTcpSocket::disconnected, [&] { intruderClosed = true; });
    QObject::connect(&intruder, &QTcpSocket::errorOccurred, [&] { intruderClosed = true; });
    server.onPort = [&](const QHostAddress& host, quint16 port, std::function<void()> ok) {
        EXPECT_EQ(host.toString(), "127.0.0.1");
        ASSERT_TRUE(intruder.bind(QHostAddress("127.0.0.2"), 0));
        QObject::connect(&intruder, &QTcpSocket::connected, [&intruder] { intruder.write("junk"); });
        intruder.connectToHost(host, port);
        // Answer only once the intruder was turned away.
        auto timer = new QTimer(&server);
        // The 10 ms timer polls until the intruder is closed or errored, then sends "200" so the
        // real transfer follows.
        QObject::connect(timer, &QTimer::timeout, [&intruderClosed, timer, ok] {
            if (intruderClosed) {
                timer->stop();
                timer->deleteLater();
                ok();
            }
        });
        timer->start(10);
    };
    const QByteArray bytes = pattern(30000);
    writeFile(file("a.bin"), bytes);
    ASSERT_TRUE(exchange::FTPPUT(account(), file("a.bin"), "a.bin"));
    EXPECT_TRUE(intruderClosed);
    // The refused connection received no file bytes.
    EXPECT_EQ(intruder.readAll(), QByteArray());
    EXPECT_EQ(server.stored.value("a.bin"), bytes);
    // The client logs the refused peer address.
    EXPECT_TRUE(readAll(file("putftp.txt")).contains("I:Data connection from 127.0.0.2 refused"));
}

TEST_F(Ftp, PassiveModeUsesTheControlPeerAndOnlyThePortOfTheReply)
{
    const QByteArray bytes = pattern(12345);
    writeFile(file("a.bin"), bytes);
    server.files["b.bin"] = pattern(777);
    server.listing = "12-14-26  09:30PM                  777 b.bin\r\n";
    QStringList log;
    exchange::qFTPClient client("127.0.0.1", server.port(), [&](const QString& l) { log << l; }, {}, "suporte", kPassword);
    // Passive mode makes each of the three transfers below ask PASV. That gives three PASV
    // commands and no PORT.
    client.lPassive = true;
    ASSERT_TRUE(client.Connect());
    ASSERT_TRUE(client.Stor(file("a.bin"), "a.bin"));
    ASSERT_TRUE(client.Dir("b.bin"));
    // acDir holds the listing lines without their CRLF.
    EXPECT_EQ(client.acDir, QStringList{"12-14-26  09:30PM                  777 b.bin"});
    ASSERT_TRUE(client.Retr("b.bin", file("b.bin")));
    client.Quit();
    EXPECT_EQ(server.stored.value("a.bin"), bytes);
    EXPECT_EQ(readAll(file("b.bin")), pattern(777));
    EXPECT_EQ(server.commands.filter("PASV").size(), 3);
    EXPECT_TRUE(server.commands.filter("PORT").isEmpty());
    EXPECT_FALSE(log.filter(QRegularExpression("^I:Connecting on ip:port 127\\.0\\.0\\.1:\\d+$")).isEmpty())
        << log.join('\n').toStdString();
    EXPECT_TRUE(log.filter("10.9.8.7").isEmpty());
}

// ---- The support upload of the error reports

class SupportUpload : public Ftp {
protected:
    void SetUp() override
    {
        Ftp::SetUp();
        auto& a = core::App::get();
        a.SIS = "PEMK";
        a.TVER = "05.2017.01";
        a.SRASOEMP = " Escritorio Modelo ";
        a.RESVER = 1024;
        a.RESVE2 = 768;
        // The connectivity host is given only while online is true, so a test clears it to
        // simulate no network.
        core::netHooks().setting = [this](const QString& key) {
            return key == QLatin1String(base::keys::WebConnectivityHost) && online ? QStringLiteral("127.0.0.1") : QString();
        };
        // Pauses return at once, keeping network checks fast.
        core::netHooks().pause = [](int) {};
        // USER is set and USERNAME cleared, so the user name in the note comes from USER.
        qputenv("USER", "joana");
        qunsetenv("USERNAME");
        writeFile(file("Err_0001.Log"), "primeiro erro");
        writeFile(file("Err_0002.Log"), "segundo erro");
        writeFile(file("TRACE.log"), "trace");
    }
    // Built from SIS, TVER, the trimmed company name and the user name, with no separator before
    // the user.
    QString noteName() const { return "PEMK 05.2017.01 Escritorio Modelojoana.txt"; }
    bool online = true;
};

TEST_F(SupportUpload, ReportsAreSentAsTheWrittenArchiveThenErasedAndTheNoteOnce)
{
    exchange::VERIFICA_ERRO();

    QStringList names = server.stored.keys();
    ASSERT_EQ(names.size(), 2) << names.join('|').toStdString();
    const QString archive = names.filter("erros/").value(0);
    // The archive name is the system, version and company followed by 12 digits and ".rar.zip".
    EXPECT_TRUE(QRegularExpression("^erros/PEMK 05\\.2017\\.01 Escritorio Modelo\\d{12}\\.rar\\.zip$").match(archive).hasMatch())
        << archive.toStdString();
    // What arrived is the ZIP archive of the two reports.
    writeFile(file("got.zip"), server.stored.value(archive));
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(file("got.zip")).constData(), ZIP_RDONLY, &err);
    ASSERT_NE(za, nullptr);
    // The archive holds the two Err logs only; TRACE.log is not in it.
    EXPECT_EQ(zip_get_num_entries(za, 0), 2);
    EXPECT_GE(zip_name_locate(za, "Err_0001.Log", 0), 0);
    EXPECT_GE(zip_name_locate(za, "Err_0002.Log", 0), 0);
    zip_discard(za);
    QFile::remove(file("got.zip"));

    // The note goes under dados/ holding the screen resolution from RESVER and RESVE2.
    EXPECT_EQ(server.stored.value("dados/" + noteName()), "RESOLUCAO : 1024 x 768\r\n");
    // After success only the note and the upload log remain. The reports and TRACE.log are gone.
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files),
              (QStringList{noteName(), "putftp.txt"}));

    // Nothing left to send: nothing is sent.
    server.stored.clear();
    server.commands.clear();
    // With no reports left, a second run connects without sending any command.
    exchange::VERIFICA_ERRO();
    EXPECT_TRUE(server.commands.isEmpty());
}

TEST_F(SupportUpload, AFailedUploadKeepsTheReports)
{
    // The refused STOR leaves the reports, TRACE.log and no local note in place.
    server.storReply = "553 Permission denied\r\n";
    exchange::VERIFICA_ERRO();
    // The reports stay, and so does nothing else: the note is tried again next time.
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files),
              (QStringList{"Err_0001.Log", "Err_0002.Log", "putftp.txt", "TRACE.log"}));
    EXPECT_TRUE(server.stored.isEmpty());
}

TEST_F(SupportUpload, WithoutNetworkNothingHappens)
{
    online = false;
    exchange::VERIFICA_ERRO();
    // Without a connectivity host no connection is made. Files and the stored password stay as
    // they were.
    EXPECT_EQ(server.connections, 0);
    EXPECT_EQ(QDir(QDir::currentPath()).entryList(QDir::Files),
              (QStringList{"Err_0001.Log", "Err_0002.Log", "TRACE.log"}));
    EXPECT_EQ(core::App::get().CPASSWORD, kPassword);
}

} // namespace
