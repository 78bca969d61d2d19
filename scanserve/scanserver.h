#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

class ScanKeys;
class TdmPublic;

// The handhelds' server: the page under the web folder and a small JSON API over one book.
//
//     POST /api/signin    {account, password, device}      the book's own accounts
//     GET  /api/session                                    who is signed in, the CSRF token
//     POST /api/signout
//     GET  /api/places                                     the warehouses
//     GET  /api/check?code=&place=                         one scan checked against the book
//     POST /api/scans     {key, place, purpose, device, codes}   a batch held in tabGetTxt
//     GET  /api/item?code=                                 an item's product, place and movements
//
// Every /api/ path but the sign-in answers 401 without a session; every POST but the sign-in
// needs the session's token in X-CSRF-Token. Each worker thread has a connection of its own to
// the book; a batch is archived in Uploads/ before anything of it is held, and its idempotency
// key is kept in a file so that a resend after a lost answer (even across a restart) holds
// nothing twice and answers as the first time.
class ScanServer {
public:
    struct Options {
        QString bookCode;
        QString connString; // the book's connection, opened by every worker thread
        QString host = QStringLiteral("0.0.0.0");
        int port = 8080;
        QString certFile; // both set: HTTPS
        QString keyFile;
        QString webFolder;     // the page's own files; nothing else is served
        QString keysFile;      // the idempotency keys of the batches held
        QString archiveFolder; // empty: Uploads/ of the program folder
        int threads = 32;
        size_t bodyLimit = 2 * 1024 * 1024;
        int sessionIdleMinutes = 12 * 60;
        // Tests only: how long the answer to a held batch is held back (a lost answer).
        int answerDelayMs = 0;
    };

    explicit ScanServer(const Options &options);
    ~ScanServer();

    // Reads the page's folder and the kept keys and binds the port. False with `error`.
    bool start(QString *error);
    // Serves until stop(); returns false when the server could not listen.
    bool run();
    // Safe from any thread (the signal watcher).
    void stop();
    int port() const { return port_; }
    bool tls() const { return !options_.certFile.isEmpty(); }

    // What a failed sign-in from one address costs: the wait before the next attempt is taken.
    static std::chrono::milliseconds signInPause(int failures);

private:
    struct Session {
        QString account;
        QString qx;
        QString device;
        std::string csrf;
        std::chrono::steady_clock::time_point lastSeen;
    };
    struct Throttle {
        int failures = 0;
        std::chrono::steady_clock::time_point until;
    };

    void routes();
    bool loadWebFiles(QString *error);
    void serveStatic(const httplib::Request &req, httplib::Response &res);

    void signIn(const httplib::Request &req, httplib::Response &res);
    void sessionInfo(const httplib::Request &req, httplib::Response &res);
    void signOut(const httplib::Request &req, httplib::Response &res);
    void places(const httplib::Request &req, httplib::Response &res);
    void check(const httplib::Request &req, httplib::Response &res);
    void scans(const httplib::Request &req, httplib::Response &res);
    void item(const httplib::Request &req, httplib::Response &res);

    // The session of the request's cookie (touched), or false.
    bool sessionOf(const httplib::Request &req, Session *session, std::string *token = nullptr);
    bool may(const Session &session, const QString &commandId) const;
    // The book's connection of the calling thread, opened on first use; nullptr with `error`.
    TdmPublic *db(QString *error);

    Options options_;
    std::unique_ptr<httplib::Server> server_;
    std::unique_ptr<ScanKeys> keys_;
    int port_ = 0;
    QHash<QString, QString> webFiles_; // URL path -> file, listed once at start

    std::mutex sessionsMutex_;
    std::unordered_map<std::string, Session> sessions_;
    std::mutex throttleMutex_;
    std::map<std::string, Throttle> throttle_;
    std::mutex signInMutex_;
    std::mutex holdMutex_;
    // The keys of the batches being held now: a resend waits for its first sending to finish
    // and then finds its key; batches of other keys go on side by side.
    std::mutex batchMutex_;
    std::condition_variable batchDone_;
    std::set<QString> batchesInFlight_;
};
