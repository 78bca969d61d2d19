/*
 * Serves the handheld page and its JSON API through cpp-httplib, over plain HTTP or TLS. start
 * lists the page's files, loads the batch keys, builds the server with a thread pool and binds;
 * run then blocks in the listen loop until stop. A pre-routing hook refuses climbing paths,
 * demands a session cookie for /api/ (sign-in aside) and a CSRF header for changes; each handler
 * then checks its command permission. Sessions, sign-in throttles per address, batches in flight
 * and the holding step each have a mutex of their own, and each worker thread keeps its own book
 * connection.
 */
#include "scanserver.h"

#include "commandids.h"
#include "commandtable.h"
#include "dmpublic.h"
#include "gbk.h"
#include "holdingarea.h"
#include "itemhistorystore.h"
#include "logincheck.h"
#include "permissionlist.h"
#include "scankeys.h"
#include "uploadarchive.h"

#include <httplib.h>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QSqlQuery>
#include <QTemporaryFile>
#include <QUrl>

#include <cstdio>
#include <thread>

using namespace Qt::StringLiterals;
using Clock = std::chrono::steady_clock;

namespace {

// The only purposes a batch may carry; scans refuses any other text.
const QStringList kPurposes = {u"导入条码"_s, u"盘点"_s};
// A barcode column of the book holds 50 characters.
constexpr int kBarcodeLength = 50;
// The longest device name kept, in characters; a longer one is cut, not refused.
constexpr int kDeviceLength = 40;

// Writes one time-stamped line to stderr and flushes it at once, so lines from worker threads
// reach the log as they happen.
void log(const QString &text) {
    const QByteArray line =
        (QDateTime::currentDateTime().toString(u"yyyy-MM-dd HH:mm:ss "_s) + u"scanserve: "_s + text + u'\n')
            .toUtf8();
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

// Every JSON answer is marked no-store, so a browser caches neither session details nor batch
// results.
void answer(httplib::Response &res, int status, const QJsonObject &body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(QJsonDocument(body).toJson(QJsonDocument::Compact).toStdString(),
                    "application/json; charset=utf-8");
}

// An error goes out as a JSON object whose only member is error.
void refuse(httplib::Response &res, int status, const QString &why) {
    answer(res, status, QJsonObject{{u"error"_s, why}});
}

// A missing parameter gives an empty string, which the handlers treat as an empty barcode or,
// after toLongLong, as place 0.
QString param(const httplib::Request &req, const char *name) {
    return req.has_param(name) ? QString::fromStdString(req.get_param_value(name)) : QString();
}

// Takes 32 bytes from the system generator, filled as eight 32-bit words, and returns them as 64
// hex characters. Both session ids and CSRF tokens are made here.
std::string randomToken() {
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return bytes.toHex().toStdString();
}

// Compares without leaking through its time how much of the two agrees.
bool sameToken(const std::string &a, const std::string &b) {
    // An empty header value never matches. Equal lengths always run the whole loop, OR-ing every
    // byte difference, so a mismatch in the first byte takes as long as one in the last.
    if (a.size() != b.size() || a.empty())
        return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

// Splits the Cookie header on ';', trims leading blanks from each part and returns the value after
// the first "name=". For "a=1; sid=ab" and name sid, the parts are "a=1" and " sid=ab"; the second
// trims to "sid=ab" and gives "ab". A missing cookie gives an empty string.
std::string cookieValue(const httplib::Request &req, const std::string &name) {
    const std::string header = req.get_header_value("Cookie");
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string::npos)
            end = header.size();
        std::string part = header.substr(pos, end - pos);
        const size_t first = part.find_first_not_of(' ');
        part = first == std::string::npos ? std::string() : part.substr(first);
        // Comparing the name together with '=' keeps a cookie named "sidx" from matching "sid".
        if (part.compare(0, name.size() + 1, name + "=") == 0)
            return part.substr(name.size() + 1);
        pos = end + 1;
    }
    return {};
}

// Picks the Content-Type from the suffix, ignoring case; an unlisted suffix goes out as
// octet-stream.
QString contentType(const QString &file) {
    const QString suffix = QFileInfo(file).suffix().toLower();
    if (suffix == u"html")
        return u"text/html; charset=utf-8"_s;
    if (suffix == u"css")
        return u"text/css; charset=utf-8"_s;
    if (suffix == u"js" || suffix == u"mjs")
        return u"text/javascript; charset=utf-8"_s;
    if (suffix == u"svg")
        return u"image/svg+xml"_s;
    if (suffix == u"png")
        return u"image/png"_s;
    if (suffix == u"json" || suffix == u"webmanifest")
        return u"application/json"_s;
    return u"application/octet-stream"_s;
}

QJsonObject eventJson(const ItemEvent &e) {
    return {{u"kind"_s, ItemHistoryStore::kindText(e.kind)},
            {u"date"_s, e.date},
            {u"number"_s, e.number},
            {u"place"_s, e.place},
            {u"party"_s, e.party},
            {u"quantity"_s, e.quantity}};
}

} // namespace

ScanServer::ScanServer(const Options &options) : options_(options) {}

ScanServer::~ScanServer() = default;

std::chrono::milliseconds ScanServer::signInPause(int failures) {
    // Zero or negative counts give no pause.
    if (failures <= 0)
        return std::chrono::milliseconds(0);
    // 1 s after the first failure, doubling up to a minute.
    const int shift = std::min(failures - 1, 6);
    // The shift stops at 6 and 1000 << 6 is 64000, so the minute cap is reached at 7 failures. For
    // example, 3 failures give 4000 ms and 10 give 60000.
    return std::min(std::chrono::milliseconds(1000LL << shift), std::chrono::milliseconds(60000));
}

// Builds the map of URL path to disk file that serveStatic alone consults. It fails when the
// folder is missing or has no index.html.
bool ScanServer::loadWebFiles(QString *error) {
    webFiles_.clear();
    const QDir root(options_.webFolder);
    if (options_.webFolder.isEmpty() || !root.exists()) {
        *error = QStringLiteral("找不到网页文件夹 %1").arg(options_.webFolder);
        return false;
    }
    QDirIterator it(root.absolutePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        // A file folder/js/app.js is listed as /js/app.js, subfolders included.
        webFiles_.insert(u'/' + root.relativeFilePath(file), file);
    }
    if (!webFiles_.contains(u"/index.html"_s)) {
        *error = QStringLiteral("网页文件夹 %1 中没有 index.html").arg(options_.webFolder);
        return false;
    }
    // "/" becomes a second name for /index.html.
    webFiles_.insert(u"/"_s, webFiles_.value(u"/index.html"_s));
    return true;
}

// Order matters. The web files and the keys are loaded before any socket is bound, so a failure
// leaves nothing listening. The routes are set before binding.
bool ScanServer::start(QString *error) {
    if (!loadWebFiles(error))
        return false;
    keys_ = std::make_unique<ScanKeys>(options_.keysFile);
    if (!keys_->load(error))
        return false;
    // An SSLServer that cannot use the certificate and key reports is_valid false, and start fails
    // before binding.
    if (tls()) {
        auto ssl = std::make_unique<httplib::SSLServer>(QFile::encodeName(options_.certFile).constData(),
                                                        QFile::encodeName(options_.keyFile).constData());
        if (!ssl->is_valid()) {
            *error = QStringLiteral("不能使用证书 %1 和密钥 %2").arg(options_.certFile, options_.keyFile);
            return false;
        }
        server_ = std::move(ssl);
    } else {
        server_ = std::make_unique<httplib::Server>();
    }
    // At least 4 worker threads, whatever options_.threads says. Each worker opens its own book
    // connection on first use (see db).
    const int threads = std::max(4, options_.threads);
    server_->new_task_queue = [threads] { return new httplib::ThreadPool(size_t(threads)); };
    // The library refuses a body over bodyLimit with status 413, which the error handler turns
    // into a JSON error.
    server_->set_payload_max_length(options_.bodyLimit);
    // Small answers go out at once, not held back for the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    // A keep-alive connection closes after 1000 requests or 5 idle seconds, and a read waits at
    // most 30 seconds.
    server_->set_keep_alive_max_count(1000);
    server_->set_keep_alive_timeout(5);
    server_->set_read_timeout(30);
    routes();
    // Port 0 asks the system for a free port and keeps the one it got; any other port is kept as
    // given. port_ is what main prints for its starter.
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(options_.host.toStdString());
        if (port_ <= 0) {
            *error = QStringLiteral("不能在 %1 上监听").arg(options_.host);
            return false;
        }
    } else {
        if (!server_->bind_to_port(options_.host.toStdString(), options_.port)) {
            *error = QStringLiteral("不能在 %1 端口 %2 上监听").arg(options_.host).arg(options_.port);
            return false;
        }
        port_ = options_.port;
    }
    return true;
}

// Blocks in the listen loop until stop() is called from another thread or listening fails. It is
// false when no server was built.
bool ScanServer::run() {
    return server_ && server_->listen_after_bind();
}

// main's signal thread calls this while run() blocks in another thread.
void ScanServer::stop() {
    if (server_)
        server_->stop();
}

void ScanServer::routes() {
    httplib::Server &s = *server_;
    // Before any route: /api/ needs a session (whether the path exists or not), a change needs
    // the session's CSRF token, and no path may climb out of the page's folder.
    s.set_pre_routing_handler([this](const httplib::Request &req, httplib::Response &res) {
        using R = httplib::Server::HandlerResponse;
        // These headers go on every answer, files and API alike, because this hook runs before any
        // route.
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("X-Frame-Options", "DENY");
        res.set_header("Referrer-Policy", "no-referrer");
        // Any "..", backslash or NUL anywhere in the path is refused, even inside a name such as
        // "a..b.js".
        if (req.path.find("..") != std::string::npos || req.path.find('\\') != std::string::npos ||
            req.path.find('\0') != std::string::npos) {
            refuse(res, 400, u"路径无效"_s);
            return R::Handled;
        }
        // Paths outside /api/ go on to the routes untouched. /api/signin is the one API path that
        // needs no session.
        if (req.path.rfind("/api/", 0) != 0)
            return R::Unhandled;
        if (req.path == "/api/signin")
            return R::Unhandled;
        Session session;
        if (!sessionOf(req, &session)) {
            refuse(res, 401, u"请先登录"_s);
            return R::Handled;
        }
        // GET and HEAD pass as reads. Every other method must repeat the session's CSRF token in
        // the X-CSRF-Token header.
        if (req.method != "GET" && req.method != "HEAD" &&
            !sameToken(req.get_header_value("X-CSRF-Token"), session.csrf)) {
            refuse(res, 403, u"请求缺少有效的安全令牌，请刷新页面后重试"_s);
            return R::Handled;
        }
        return R::Unhandled;
    });
    // Runs for error statuses. A body a handler already wrote is left as it is, so only the
    // library's bare 413 and 404 get texts here, and a 404 on an API path gets JSON.
    s.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            refuse(res, 413, u"请求内容过大"_s);
        else if (res.status == 404 && req.path.rfind("/api/", 0) == 0)
            refuse(res, 404, u"没有这个接口"_s);
        else if (res.status == 404)
            res.set_content("404 Not Found", "text/plain; charset=utf-8");
    });

    // The specific API routes come first, then the catch-all GET for files. A GET of an unknown
    // /api/ path falls to serveStatic, finds no file and ends as the API 404 above.
    s.Post("/api/signin", [this](const auto &req, auto &res) { signIn(req, res); });
    s.Get("/api/session", [this](const auto &req, auto &res) { sessionInfo(req, res); });
    s.Post("/api/signout", [this](const auto &req, auto &res) { signOut(req, res); });
    s.Get("/api/places", [this](const auto &req, auto &res) { places(req, res); });
    s.Get("/api/check", [this](const auto &req, auto &res) { check(req, res); });
    s.Post("/api/scans", [this](const auto &req, auto &res) { scans(req, res); });
    s.Get("/api/item", [this](const auto &req, auto &res) { item(req, res); });
    s.Get(R"(/.*)", [this](const auto &req, auto &res) { serveStatic(req, res); });
}

void ScanServer::serveStatic(const httplib::Request &req, httplib::Response &res) {
    // Only the files listed at start: a path that is not one of them is not looked up on disk.
    const QString file = webFiles_.value(QString::fromStdString(req.path));
    // A path missing from the map gives an empty file name. Status 404 with no body leaves the
    // text to the error handler.
    if (file.isEmpty()) {
        res.status = 404;
        return;
    }
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        res.status = 404;
        return;
    }
    // no-cache lets the browser keep a copy but makes it revalidate each time. The policy allows
    // scripts, styles and connections from this server only, and forbids framing.
    res.set_header("Cache-Control", "no-cache");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' data: blob:; media-src 'self' blob:; "
                   "style-src 'self'; script-src 'self'; connect-src 'self'; frame-ancestors 'none'");
    // The whole file is read into memory for each request.
    res.set_content(f.readAll().toStdString(), contentType(file).toStdString());
}

// Looks up the sid cookie under sessionsMutex_ and removes a session idle longer than
// sessionIdleMinutes. Otherwise it refreshes lastSeen and hands back a copy, so callers use it
// without the lock. When token is given, it receives the sid, which signOut needs.
bool ScanServer::sessionOf(const httplib::Request &req, Session *session, std::string *token) {
    const std::string sid = cookieValue(req, "sid");
    if (sid.empty())
        return false;
    std::lock_guard lock(sessionsMutex_);
    const auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return false;
    const auto now = Clock::now();
    if (now - it->second.lastSeen > std::chrono::minutes(options_.sessionIdleMinutes)) {
        sessions_.erase(it);
        return false;
    }
    it->second.lastSeen = now;
    *session = it->second;
    if (token)
        *token = sid;
    return true;
}

// A command missing from the table is refused. One with an empty code is open to every signed-in
// account. Otherwise the session's qx must list the code.
bool ScanServer::may(const Session &session, const QString &commandId) const {
    const ShellCommand *c = CommandTable::find(commandId);
    return c && (c->code.isEmpty() || PermissionList::parse(session.qx).contains(c->code));
}

TdmPublic *ScanServer::db(QString *error) {
    // One connection a worker thread: the book's connections are not shared between threads.
    thread_local std::unique_ptr<TdmPublic> dm;
    // The connection is made on a thread's first request and reused for as long as the thread
    // lives. A failed connect stores nothing, so the next request on that thread tries again.
    if (!dm) {
        auto fresh = std::make_unique<TdmPublic>();
        if (!fresh->ConnectDB(options_.connString)) {
            *error = fresh->lastError();
            return nullptr;
        }
        dm = std::move(fresh);
    }
    return dm.get();
}

// Checks in order: the throttle by address, the origin, the body, then the password under
// signInMutex_. Only then does a failure count, or a success clear the address.
void ScanServer::signIn(const httplib::Request &req, httplib::Response &res) {
    const std::string address = req.remote_addr;
    {
        std::lock_guard lock(throttleMutex_);
        const auto it = throttle_.find(address);
        if (it != throttle_.end() && Clock::now() < it->second.until) {
            // Seconds left, rounded down, plus one. A remaining 0.4 s is told as 1 and 2.0 s as 3,
            // so a client that waits as told never comes back early.
            const auto wait =
                std::chrono::duration_cast<std::chrono::seconds>(it->second.until - Clock::now()).count() + 1;
            res.set_header("Retry-After", std::to_string(wait));
            refuse(res, 429, QStringLiteral("登录失败次数过多，请 %1 秒后再试").arg(wait));
            return;
        }
    }
    // A sign-in from a page of another site is refused (the browser names the page it came from).
    const std::string origin = req.get_header_value("Origin");
    if (!origin.empty()) {
        const QUrl url(QString::fromStdString(origin));
        const QString host = QString::fromStdString(req.get_header_value("Host"));
        if (url.authority() != host) {
            refuse(res, 403, u"来源不符，拒绝登录"_s);
            return;
        }
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body), &parseError);
    if (!doc.isObject()) {
        refuse(res, 400, u"请求格式错误"_s);
        return;
    }
    const QJsonObject body = doc.object();
    const QString account = body.value(u"account"_s).toString().trimmed();
    const QString password = body.value(u"password"_s).toString();
    // Runs of blanks in the device name are folded to one and the name is cut to 40 characters. An
    // empty name later becomes the client's address.
    QString device = body.value(u"device"_s).toString().simplified().left(kDeviceLength);
    if (account.isEmpty()) {
        refuse(res, 400, u"请输入用户名"_s);
        return;
    }
    QString error;
    TdmPublic *dm = db(&error);
    if (!dm) {
        refuse(res, 503, u"无法连接帐套数据库："_s + error);
        return;
    }
    LoginCheck::Result r;
    {
        // One check at a time: the first sign-in of an account may rewrite its stored password,
        // and an embedded book takes one writer.
        std::lock_guard lock(signInMutex_);
        r = LoginCheck::check(*dm, account, password);
    }
    if (!r.error.isEmpty()) {
        refuse(res, 503, u"无法检查用户：" + r.error);
        return;
    }
    // Each failure raises the count and pushes the pause further out. The count is kept per
    // address, not per account, and stays until a sign-in from that address succeeds.
    if (!r.ok) {
        int failures = 0;
        {
            std::lock_guard lock(throttleMutex_);
            Throttle &t = throttle_[address];
            failures = ++t.failures;
            t.until = Clock::now() + signInPause(t.failures);
        }
        log(QStringLiteral("登录失败：用户 %1，地址 %2（第 %3 次）")
                .arg(account, QString::fromStdString(address))
                .arg(failures));
        refuse(res, 401, u"用户名或密码错误"_s);
        return;
    }
    {
        std::lock_guard lock(throttleMutex_);
        throttle_.erase(address);
    }
    // The session keeps the qx read at sign-in, and may() parses this copy. A change to the
    // account's permissions shows only after the next sign-in.
    Session session;
    session.account = account;
    session.qx = r.qx;
    session.device = device.isEmpty() ? QString::fromStdString(address) : device;
    session.csrf = randomToken();
    session.lastSeen = Clock::now();
    // The sid and the CSRF token are separate random values. The cookie carries the sid, and the
    // page must send the token back in a header.
    const std::string sid = randomToken();
    {
        std::lock_guard lock(sessionsMutex_);
        // Sessions left idle past their time go when a new one comes.
        const auto now = Clock::now();
        for (auto it = sessions_.begin(); it != sessions_.end();)
            it = now - it->second.lastSeen > std::chrono::minutes(options_.sessionIdleMinutes)
                     ? sessions_.erase(it)
                     : std::next(it);
        sessions_[sid] = session;
    }
    // HttpOnly keeps the sid from page scripts and SameSite=Strict keeps other sites' requests
    // from carrying it. Secure is added only under TLS, and the browser then sends the cookie over
    // HTTPS only.
    std::string cookie = "sid=" + sid + "; Path=/; HttpOnly; SameSite=Strict";
    if (tls())
        cookie += "; Secure";
    res.set_header("Set-Cookie", cookie);
    log(QStringLiteral("登录：用户 %1，设备 %2，地址 %3")
            .arg(account, session.device, QString::fromStdString(address)));
    // The request still carries no cookie: answer from the session just made.
    answer(res, 200,
           QJsonObject{{u"account"_s, session.account},
                       {u"csrf"_s, QString::fromStdString(session.csrf)},
                       {u"device"_s, session.device},
                       {u"book"_s, options_.bookCode},
                       {u"tls"_s, tls()},
                       {u"mayScan"_s, may(session, CommandId::Copy)},
                       {u"mayLookUp"_s, may(session, CommandId::ItemHistory)}});
}

// Gives the same fields as the sign-in answer, for a page that reloads while its cookie is still
// valid.
void ScanServer::sessionInfo(const httplib::Request &req, httplib::Response &res) {
    Session session;
    if (!sessionOf(req, &session)) {
        refuse(res, 401, u"请先登录"_s);
        return;
    }
    answer(res, 200,
           QJsonObject{{u"account"_s, session.account},
                       {u"csrf"_s, QString::fromStdString(session.csrf)},
                       {u"device"_s, session.device},
                       {u"book"_s, options_.bookCode},
                       {u"tls"_s, tls()},
                       {u"mayScan"_s, may(session, CommandId::Copy)},
                       {u"mayLookUp"_s, may(session, CommandId::ItemHistory)}});
}

// Removes the session and tells the browser to drop the cookie with Max-Age=0.
void ScanServer::signOut(const httplib::Request &req, httplib::Response &res) {
    std::string sid;
    Session session;
    if (sessionOf(req, &session, &sid)) {
        std::lock_guard lock(sessionsMutex_);
        sessions_.erase(sid);
    }
    res.set_header("Set-Cookie", "sid=; Path=/; HttpOnly; SameSite=Strict; Max-Age=0");
    answer(res, 200, QJsonObject{{u"ok"_s, true}});
}

// Lists every warehouse, ordered by number and then by ID. Only the session is needed; no command
// permission is checked.
void ScanServer::places(const httplib::Request &req, httplib::Response &res) {
    Session session;
    if (!sessionOf(req, &session)) {
        refuse(res, 401, u"请先登录"_s);
        return;
    }
    QString error;
    TdmPublic *dm = db(&error);
    // Without a connection, q stays a blank query and the error text from db is what gets
    // answered.
    QSqlQuery q = dm ? dm->storeQuery() : QSqlQuery();
    if (!dm ||
        !dm->run(q, u"SELECT ID, PlaceNo, PlaceName FROM tabPlace ORDER BY PlaceNo, ID"_s, {}, &error)) {
        refuse(res, 503, u"读取仓库失败："_s + error);
        return;
    }
    QJsonArray list;
    while (q.next())
        list.append(QJsonObject{{u"id"_s, q.value(0).toLongLong()},
                                {u"number"_s, q.value(1).toString()},
                                {u"name"_s, q.value(2).toString()}});
    answer(res, 200, QJsonObject{{u"places"_s, list}});
}

void ScanServer::check(const httplib::Request &req, httplib::Response &res) {
    Session session;
    if (!sessionOf(req, &session)) {
        refuse(res, 401, u"请先登录"_s);
        return;
    }
    if (!may(session, CommandId::Copy)) {
        refuse(res, 403, u"没有导入条码的权限"_s);
        return;
    }
    // The barcode is cleaned before its length is checked, so the 50-character limit applies to
    // the cleaned form.
    const QString code = HoldingArea::cleanBarcode(param(req, "code"));
    if (code.isEmpty() || code.size() > kBarcodeLength) {
        refuse(res, 400,
               code.isEmpty() ? u"条码为空"_s : QStringLiteral("条码超过 %1 个字符").arg(kBarcodeLength));
        return;
    }
    // An absent or non-numeric place gives 0, so here is then false unless a stock row names place
    // 0.
    const qint64 place = param(req, "place").toLongLong();
    QString error;
    TdmPublic *dm = db(&error);
    QSqlQuery q = dm ? dm->storeQuery() : QSqlQuery();
    // One round trip: the product, the stock row with its warehouse, and whether it is held.
    const QString statement = u"SELECT p.ID, p.ProductName, s.PlaceID, pl.PlaceName, "
                              "(SELECT COUNT(*) FROM tabGetTxt g WHERE g.BarRecNo = ?) "
                              "FROM (SELECT 1 AS one) x "
                              "LEFT JOIN tabProduct p ON p.ProductNO = ? "
                              "LEFT JOIN tabStorage s ON s.BarRecNo = ? "
                              "LEFT JOIN tabPlace pl ON pl.ID = s.PlaceID LIMIT 1"_s;
    // The one-row FROM (SELECT 1) makes the query return a row even for a code unknown everywhere,
    // with NULLs in the joined columns. The code is bound three times, once for each '?'. A failed
    // query or a missing row answers 503.
    if (!dm || !dm->run(q, statement, {code, code, code}, &error) || !q.next()) {
        refuse(res, 503, u"检查条码失败："_s + error);
        return;
    }
    // registered comes from the product join and inStock from the stock join. held is true when
    // tabGetTxt already has any row for the code.
    const bool registered = !q.value(0).isNull();
    const bool inStock = !q.value(2).isNull();
    const bool here = inStock && q.value(2).toLongLong() == place;
    answer(res, 200,
           QJsonObject{{u"code"_s, code},
                       {u"registered"_s, registered},
                       {u"product"_s, q.value(1).toString()},
                       {u"inStock"_s, inStock},
                       {u"here"_s, here},
                       {u"placeName"_s, q.value(3).toString()},
                       {u"held"_s, q.value(4).toLongLong() > 0}});
}

// Checks in order: permission, JSON, key, purpose, the barcodes and the place. The key then
// decides between a replay and a new batch.
void ScanServer::scans(const httplib::Request &req, httplib::Response &res) {
    Session session;
    if (!sessionOf(req, &session)) {
        refuse(res, 401, u"请先登录"_s);
        return;
    }
    if (!may(session, CommandId::Copy)) {
        refuse(res, 403, u"没有导入条码的权限"_s);
        return;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(req.body));
    if (!doc.isObject()) {
        refuse(res, 400, u"请求格式错误"_s);
        return;
    }
    const QJsonObject body = doc.object();
    const QString key = body.value(u"key"_s).toString();
    if (!ScanKeys::isValidKey(key)) {
        refuse(res, 400, u"批次标识无效"_s);
        return;
    }
    const QString purpose = body.value(u"purpose"_s).toString();
    if (!kPurposes.contains(purpose)) {
        refuse(res, 400, u"扫描用途无效"_s);
        return;
    }
    const QJsonArray list = body.value(u"codes"_s).toArray();
    QStringList codes;
    for (const QJsonValue &v : list) {
        const QString code = HoldingArea::cleanBarcode(v.toString());
        if (code.isEmpty())
            continue;
        // A comma in a barcode refuses it just as an overlong one does. One bad barcode refuses
        // the whole batch, and the refusal shows at most 60 characters of it. Codes that clean to
        // empty are skipped.
        if (code.size() > kBarcodeLength || code.contains(u',')) {
            refuse(res, 400, QStringLiteral("条码 %1 无效，本批没有导入").arg(code.left(60)));
            return;
        }
        codes << code;
    }
    if (codes.isEmpty()) {
        refuse(res, 400, u"本批没有条码"_s);
        return;
    }
    QString device = body.value(u"device"_s).toString().simplified().left(kDeviceLength);
    if (device.isEmpty())
        device = session.device;
    // The place may arrive as a number or a numeric string. An ID with no warehouse row is refused
    // below.
    const qint64 placeId = body.value(u"place"_s).toVariant().toLongLong();

    // A resend waits for its first sending to finish and then finds its key.
    {
        std::unique_lock lock(batchMutex_);
        // Two sends of one key never run together. The second waits on batchDone_ until the
        // first's key leaves batchesInFlight_, then finds the stored answer. Different keys do not
        // wait on each other here.
        batchDone_.wait(lock, [&] { return !batchesInFlight_.contains(key); });
        batchesInFlight_.insert(key);
    }
    // Release takes the key out and wakes the waiters on every return below, refusals included, so
    // a refused batch can be sent again.
    struct Release {
        ScanServer *server;
        QString key;
        ~Release() {
            {
                std::lock_guard lock(server->batchMutex_);
                server->batchesInFlight_.erase(key);
            }
            server->batchDone_.notify_all();
        }
    } release{this, key};
    // A known key gets its stored answer with replay set to true, and the book is not touched.
    const QByteArray earlier = keys_->answer(key);
    if (!earlier.isEmpty()) {
        QJsonObject o = QJsonDocument::fromJson(earlier).object();
        o.insert(u"replay"_s, true);
        log(QStringLiteral("批次 %1 重发（用户 %2，设备 %3），已导入过，不再重复")
                .arg(key, session.account, device));
        answer(res, 200, o);
        return;
    }
    QString error;
    TdmPublic *dm = db(&error);
    if (!dm) {
        refuse(res, 503, u"无法连接帐套数据库："_s + error);
        return;
    }
    // The place is checked before anything is written. A failed query answers 503, an unknown ID
    // 400.
    QString placeName;
    {
        QSqlQuery q = dm->storeQuery();
        if (!dm->run(q, u"SELECT PlaceName FROM tabPlace WHERE ID = ?"_s, {placeId}, &error)) {
            refuse(res, 503, u"读取仓库失败："_s + error);
            return;
        }
        if (!q.next()) {
            refuse(res, 400, u"请选择仓库"_s);
            return;
        }
        placeName = q.value(0).toString();
    }

    // The batch is archived as a scan file before anything of it is held, and held from the
    // archived copy, as every import is.
    QTemporaryFile file(QDir::tempPath() + u"/scanserve-XXXXXX.txt"_s);
    // The barcodes are written one per line with CRLF endings, GBK-encoded, and flushed so the
    // archive copies a complete file. QTemporaryFile removes the file when it goes out of scope.
    if (!file.open() || file.write(kit::Gbk::encode(QString(codes.join(u"\r\n"_s) + u"\r\n"_s))) < 0 ||
        !file.flush()) {
        refuse(res, 500, u"不能写入临时文件："_s + file.errorString());
        return;
    }
    UploadArchive archive(options_.archiveFolder.isEmpty() ? UploadArchive::defaultFolder()
                                                           : options_.archiveFolder);
    UploadArchive::Entry entry;
    const QString source = QStringLiteral("无线扫描 %1 %2 %3").arg(device, purpose, placeName);
    // One batch is archived and held at a time: the archive names its files by the time and
    // appends its index, and the checks of the scans, which a clerk waits for, go first on the
    // book's connections while a batch, which nobody watches, waits its turn.
    std::lock_guard holdLock(holdMutex_);
    // Only Archived counts as success. Any other outcome refuses the batch before anything is
    // held.
    if (archive.archive(file.fileName(), UploadArchive::Kind::File, source, session.account, &entry) !=
        UploadArchive::Outcome::Archived) {
        log(u"存档失败："_s + archive.error());
        refuse(res, 500, u"扫描文件存档失败，没有导入："_s + archive.error());
        return;
    }
    QStringList archived;
    // The codes held are those read back from the archived entry, not the request's list, so count
    // reports what the archive holds.
    if (!UploadArchive::readBarcodes(entry, &archived, &error)) {
        refuse(res, 500, u"读取存档失败，没有导入："_s + error);
        return;
    }
    HoldingArea holding(*dm);
    int added = 0;
    int already = 0;
    // added counts codes newly held and already counts codes that were held before.
    if (!holding.addBarcodes(archived, &added, &already)) {
        log(u"暂存失败："_s + holding.error());
        refuse(res, 503, u"条码没有导入："_s + holding.error());
        return;
    }
    const QJsonObject result{{u"ok"_s, true},
                             {u"count"_s, int(archived.size())},
                             {u"added"_s, added},
                             {u"alreadyHeld"_s, already},
                             {u"archive"_s, entry.fileName},
                             {u"replay"_s, false}};
    // The key is stored only after holding succeeded, so every earlier refusal leaves a resend to
    // be tried afresh.
    if (!keys_->remember(key, QJsonDocument(result).toJson(QJsonDocument::Compact), &error))
        log(u"批次标识没有保存："_s + error);
    log(QStringLiteral("批次 %1：用户 %2，设备 %3，%4，%5 个条码，新增 %6，存档 %7")
            .arg(key, session.account, device, purpose)
            .arg(archived.size())
            .arg(added)
            .arg(entry.fileName));
    // The delay comes from an environment variable read in main. It holds back only the answer,
    // after the batch is held and its key stored.
    if (options_.answerDelayMs > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(options_.answerDelayMs));
    answer(res, 200, result);
}

// Needs the ItemHistory command. It looks the code up through ItemHistoryStore and answers the
// product, its stock state and its events.
void ScanServer::item(const httplib::Request &req, httplib::Response &res) {
    Session session;
    if (!sessionOf(req, &session)) {
        refuse(res, 401, u"请先登录"_s);
        return;
    }
    if (!may(session, CommandId::ItemHistory)) {
        refuse(res, 403, u"没有单品追溯的权限"_s);
        return;
    }
    const QString code = HoldingArea::cleanBarcode(param(req, "code"));
    if (code.isEmpty() || code.size() > kBarcodeLength) {
        refuse(res, 400,
               code.isEmpty() ? u"条码为空"_s : QStringLiteral("条码超过 %1 个字符").arg(kBarcodeLength));
        return;
    }
    QString error;
    TdmPublic *dm = db(&error);
    if (!dm) {
        refuse(res, 503, u"无法连接帐套数据库："_s + error);
        return;
    }
    ItemHistoryStore store(*dm);
    ItemHistory h;
    if (!store.lookUp(code, &h)) {
        refuse(res, 503, u"查询失败："_s + store.error());
        return;
    }
    // Walks h.events from the end and stops at 20, so at most the last 20 events go out, the last
    // in the list first.
    QJsonArray events;
    // The newest first, as a handheld's small screen wants them.
    for (qsizetype i = h.events.size() - 1; i >= 0 && events.size() < 20; --i)
        events.append(eventJson(h.events.at(i)));
    // A code that is not registered still answers 200, with registered false and the
    // not-registered text as its state.
    answer(res, 200,
           QJsonObject{{u"code"_s, code},
                       {u"registered"_s, h.registered},
                       {u"state"_s, h.registered ? ItemHistoryStore::stateText(h)
                                                 : ItemHistoryStore::notRegisteredText(code)},
                       {u"product"_s, QJsonObject{{u"barcode"_s, h.product.barcode},
                                                  {u"name"_s, h.product.name},
                                                  {u"specs"_s, h.product.specs},
                                                  {u"unit"_s, h.product.unit},
                                                  {u"color"_s, h.product.color},
                                                  {u"ply"_s, h.product.ply},
                                                  {u"typeNo"_s, h.product.typeNo},
                                                  {u"registeredOn"_s, h.product.registeredOn}}},
                       {u"inStock"_s, h.state.inStock},
                       {u"place"_s, h.state.place},
                       {u"since"_s, h.state.stockSince},
                       {u"reservedBy"_s, QJsonArray::fromStringList(h.state.reservedBy)},
                       {u"events"_s, events}});
}
