// scanserve: the handhelds' server of one book. Phones and warehouse PDAs open its page over the
// warehouse's Wi-Fi, sign in with the book's accounts and send their scans into the holding area.
//
//     scanserve --book <code> [--port 8080] [--host 0.0.0.0] [--cert file --key file]
#include "admincommands.h"
#include "dmpublic.h"
#include "programfolder.h"
#include "scanserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

void say(const QString &text) {
    const QByteArray line =
        (QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss "_s) + u"scanserve: "_s + text + u'\n')
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// The page's files: beside the program in a build or a copied folder, else where the package
// puts them.
QString defaultWebFolder() {
    const QString beside = QCoreApplication::applicationDirPath() + u"/scanserve-web"_s;
    if (QFileInfo::exists(beside + u"/index.html"_s))
        return beside;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u"/../share/stockdesk/scanserve-web"_s);
}

} // namespace

int main(int argc, char **argv) {
    // SIGTERM and SIGINT are taken by one thread of their own (sigwait); every other thread,
    // started after this, has them blocked.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(u"scanserve"_s);
    QCommandLineParser parser;
    parser.setApplicationDescription(u"无线扫描服务：手机和手持终端通过浏览器扫描条码到帐套"_s);
    parser.addHelpOption();
    const QCommandLineOption bookOption(u"book"_s, u"Config.ini 中的帐套代号"_s, u"code"_s);
    const QCommandLineOption portOption(u"port"_s, u"端口（默认 8080，0 为任一空闲端口）"_s, u"port"_s,
                                        u"8080"_s);
    const QCommandLineOption hostOption(u"host"_s, u"监听地址（默认 0.0.0.0）"_s, u"address"_s, u"0.0.0.0"_s);
    const QCommandLineOption certOption(u"cert"_s, u"TLS 证书文件（PEM）"_s, u"file"_s);
    const QCommandLineOption keyOption(u"key"_s, u"TLS 私钥文件（PEM）"_s, u"file"_s);
    const QCommandLineOption webOption(u"web"_s, u"网页文件夹"_s, u"folder"_s);
    parser.addOptions({bookOption, portOption, hostOption, certOption, keyOption, webOption});
    parser.process(app);

    const QString code = parser.value(bookOption).trimmed();
    bool portOk = false;
    const int port = parser.value(portOption).toInt(&portOk);
    if (code.isEmpty() || !portOk || port < 0 || port > 65535 ||
        parser.isSet(certOption) != parser.isSet(keyOption)) {
        std::fputs(qPrintable(parser.helpText()), stderr);
        std::fputs(parser.isSet(certOption) != parser.isSet(keyOption) ? "--cert 和 --key 须一起给出\n"
                                                                       : "须给出 --book 和有效的 --port\n",
                   stderr);
        return 64;
    }

    // The book is opened as the desk opens it (and upgraded the same way), once, to know it
    // can be reached; the workers then open connections of their own with its connection string.
    QString connString;
    {
        TdmPublic dm;
        QString why;
        if (!AdminCommands::openBook(code, dm, &why)) {
            say(why);
            return 2;
        }
        connString = dm.ConnString;
        dm.CloseDB();
    }

    ScanServer::Options options;
    options.bookCode = code;
    options.connString = connString;
    options.host = parser.value(hostOption);
    options.port = port;
    options.certFile = parser.value(certOption);
    options.keyFile = parser.value(keyOption);
    options.webFolder = parser.isSet(webOption) ? parser.value(webOption) : defaultWebFolder();
    options.keysFile = kit::ProgramFolder::filePath(u"Uploads/scanserve-keys-"_s + code + u".txt"_s);
    options.answerDelayMs = qEnvironmentVariableIntValue("SCANSERVE_TEST_ANSWER_DELAY_MS");

    ScanServer server(options);
    QString why;
    if (!server.start(&why)) {
        say(why);
        return 2;
    }
    const QString scheme = server.tls() ? u"https"_s : u"http"_s;
    const QString shown = options.host == u"0.0.0.0" ? TdmPublic::findLocalIP() : options.host;
    say(QStringLiteral("帐套 %1，地址 %2://%3:%4/").arg(code, scheme, shown).arg(server.port()));
    if (!server.tls())
        say(u"未使用证书：以明文 HTTP 在局域网上服务，密码和条码不加密传输。用 --cert 和 --key 启用 HTTPS。"_s);
    // The line a starter waits for.
    std::printf("listening %d\n", server.port());
    std::fflush(stdout);

    std::thread watcher([&server, stopSignals] {
        int signal = 0;
        sigwait(&stopSignals, &signal);
        say(QStringLiteral("收到信号 %1，停止服务").arg(signal));
        server.stop();
    });
    const bool ok = server.run();
    if (!ok) {
        // Listening ended without a signal: let the watcher go too.
        pthread_kill(watcher.native_handle(), SIGTERM);
    }
    watcher.join();
    say(u"已停止"_s);
    return ok ? 0 : 2;
}
