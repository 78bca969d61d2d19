#pragma once

#include "gbk.h"
#include "passwordstore.h"
#include "recbook.h"
#include "testbook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <memory>

// The scan server as a process over a test's book, and a plain HTTP client that sends exactly
// the bytes it is given (a browser or a URL class would tidy a path such as "/../").
namespace scanfixture {

using namespace Qt::StringLiterals;

struct Reply {
    int status = 0;
    QByteArray head; // status line and headers
    QByteArray body;
    QByteArray header(const QByteArray &name) const {
        for (const QByteArray &line : head.split('\n')) {
            const int colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// One request on a connection of its own. `body` is sent as it is, `extra` lines are added
// to the headers ("Cookie: ...").
inline Reply http(int port, const QByteArray &method, const QByteArray &path, const QByteArray &body = {},
                  const QList<QByteArray> &extra = {}) {
    QTcpSocket socket;
    socket.connectToHost(u"127.0.0.1"_s, quint16(port));
    Reply r;
    if (!socket.waitForConnected(5000))
        return r;
    QByteArray request = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) +
                         "\r\nConnection: close\r\n";
    for (const QByteArray &line : extra)
        request += line + "\r\n";
    if (!body.isEmpty() || method == "POST")
        request +=
            "Content-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n";
    request += "\r\n";
    socket.write(request);
    // A large body goes in pieces; the server may answer and close before it has all of it.
    for (qsizetype sent = 0; sent < body.size() && socket.state() == QAbstractSocket::ConnectedState;) {
        const qsizetype n = std::min<qsizetype>(256 * 1024, body.size() - sent);
        socket.write(body.constData() + sent, n);
        sent += n;
        socket.waitForBytesWritten(5000);
    }
    QByteArray all;
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 20000) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(2000) &&
            socket.state() != QAbstractSocket::ConnectedState)
            break;
        all += socket.readAll();
        if (socket.state() != QAbstractSocket::ConnectedState && socket.bytesAvailable() == 0)
            break;
    }
    all += socket.readAll();
    const int end = all.indexOf("\r\n\r\n");
    if (end < 0)
        return r;
    r.head = all.left(end);
    r.body = all.mid(end + 4);
    const QList<QByteArray> first = r.head.left(r.head.indexOf("\r\n")).split(' ');
    r.status = first.size() > 1 ? first.at(1).toInt() : 0;
    return r;
}

// Config.ini of the book's program folder naming it "b1"; a server book's password goes to the
// file store under `configHome`, as the book dialog keeps it.
inline bool configure(TestBook &book, const QString &configHome) {
    RecBook b;
    b.BookNo = u"b1"_s;
    b.Company = u"测试公司"_s;
    b.StartDate = u"2026-01-01"_s;
    b.SvrName = u"."_s;
    b.SvrDB = book.dbName();
    if (book.isPostgres()) {
        b.SvrName = testsupport::pgServer();
        b.SvrUser = testsupport::pgUser();
        PasswordStore store(PasswordStore::Backend::File, configHome + u"Invenza/bookpasswords"_s);
        if (!store.write(u"b1"_s,
                         testsupport::pgPassword().isEmpty() ? u"unused"_s : testsupport::pgPassword()))
            return false;
    }
    book.home().writeFile(u"Config.ini"_s, kit::Gbk::encode(QString(b.toLine() + u"\r\n"_s)));
    return true;
}

inline bool exec(TestBook &book, const QString &sql, const QVariantList &values = {}) {
    QSqlQuery q = book.dm()->storeQuery();
    QString error;
    if (!book.dm()->run(q, sql, values, &error)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(error));
        return false;
    }
    return true;
}

// The accounts, the warehouse and the items the tests use: clerk may scan and look up, scanner
// only scan, viewer only look up. Returns the warehouse's ID, 0 on failure.
inline qint64 seed(TestBook &book) {
    const bool ok =
        exec(book, u"INSERT INTO tabPower (Acct, Pwd, Qx) VALUES ('clerk', 'secret', '301,410,'), "
                   "('scanner', 'scan', '301,'), ('viewer', 'view', '410,')"_s) &&
        exec(book, u"INSERT INTO tabPlace (PlaceNo, PlaceName) VALUES ('W9', '九号仓'), ('W8', '八号仓')"_s);
    if (!ok)
        return 0;
    QSqlQuery q = book.dm()->storeQuery();
    QString error;
    if (!book.dm()->run(q, u"SELECT ID FROM tabPlace WHERE PlaceNo = 'W9'"_s, {}, &error) || !q.next())
        return 0;
    return q.value(0).toLongLong();
}

inline QStringList held(TestBook &book) {
    QSqlQuery q = book.dm()->storeQuery();
    QString error;
    QStringList out;
    if (!book.dm()->run(q, u"SELECT BarRecNo FROM tabGetTxt ORDER BY BarRecNo"_s, {}, &error))
        return {u"<"_s + error + u'>'};
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The running server of one book.
class Server {
public:
    Server(TestBook &book, const QString &configHome) : book_(book), configHome_(configHome) {}
    ~Server() { kill(); }

    bool start(const QStringList &extraArgs = {}, const QMap<QString, QString> &env = {}) {
        process_ = std::make_unique<QProcess>();
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert(u"STOCKDESK_HOME"_s, book_.home().path());
        e.insert(u"XDG_CONFIG_HOME"_s, configHome_);
        for (auto it = env.begin(); it != env.end(); ++it)
            e.insert(it.key(), it.value());
        process_->setProcessEnvironment(e);
        process_->setProcessChannelMode(QProcess::SeparateChannels);
        process_->start(testsupport::binDir() + u"/scanserve"_s,
                        QStringList{u"--book"_s, u"b1"_s, u"--port"_s, QString::number(port_), u"--host"_s,
                                    u"127.0.0.1"_s} +
                            extraArgs);
        if (!process_->waitForStarted(10000))
            return false;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 30000) {
            if (process_->canReadLine()) {
                const QByteArray line = process_->readLine().trimmed();
                if (line.startsWith("listening ")) {
                    port_ = line.mid(10).toInt();
                    return port_ > 0;
                }
            }
            if (process_->state() != QProcess::Running)
                break;
            process_->waitForReadyRead(200);
        }
        log_ += process_->readAllStandardError();
        return false;
    }
    // SIGTERM, as systemd stops it; the exit code, -1 when it did not end in time.
    int terminate() {
        if (!process_ || process_->state() != QProcess::Running)
            return -1;
        ::kill(pid_t(process_->processId()), SIGTERM);
        if (!process_->waitForFinished(10000)) {
            kill();
            return -1;
        }
        log_ += process_->readAllStandardError();
        return process_->exitStatus() == QProcess::NormalExit ? process_->exitCode() : -1;
    }
    void kill() {
        if (process_ && process_->state() == QProcess::Running) {
            process_->kill();
            process_->waitForFinished(5000);
        }
    }
    int port() const { return port_; }
    qint64 pid() const { return process_ ? process_->processId() : 0; }
    QString log() {
        if (process_)
            log_ += process_->readAllStandardError();
        return QString::fromUtf8(log_);
    }
    // Resident memory of the process in KiB.
    qint64 residentKiB() const {
        QFile f(u"/proc/%1/status"_s.arg(pid()));
        if (!f.open(QIODevice::ReadOnly))
            return -1;
        for (const QByteArray &line : f.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').value(0).toLongLong();
        return -1;
    }

private:
    TestBook &book_;
    QString configHome_;
    std::unique_ptr<QProcess> process_;
    QByteArray log_;
    int port_ = 0;
};

// A signed-in client: the session cookie and the CSRF token.
struct Client {
    QByteArray cookie;
    QByteArray csrf;
    QList<QByteArray> headers(bool withToken = true) const {
        QList<QByteArray> h{"Cookie: " + cookie};
        if (withToken)
            h << "X-CSRF-Token: " + csrf;
        return h;
    }
};

inline Reply signIn(int port, const QString &account, const QString &password, Client *client = nullptr) {
    const QByteArray body = "{\"account\":\"" + account.toUtf8() + "\",\"password\":\"" + password.toUtf8() +
                            "\",\"device\":\"PDA-7\"}";
    Reply r = http(port, "POST", "/api/signin", body);
    if (client && r.status == 200) {
        const QByteArray setCookie = r.header("Set-Cookie");
        client->cookie = setCookie.left(setCookie.indexOf(';'));
        const int at = r.body.indexOf("\"csrf\":\"");
        client->csrf = r.body.mid(at + 8, 64);
    }
    return r;
}

} // namespace scanfixture
