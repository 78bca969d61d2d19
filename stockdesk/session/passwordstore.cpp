/*
 * Keeps book passwords by key, either in a desktop secret service reached through QtKeychain or in
 * an owner-only text file of base64 pairs. Each of write, read and remove clears error_ on entry
 * and uses the keychain only when that backend is chosen and the build has keychain support. Each
 * falls back to the file when the keychain refuses, and leaves the last failure in error_.
 * Whenever the file changes, fileWrite rewrites it whole from the list loadEntries read, through
 * QSaveFile, so a failed save leaves the previous file as it was.
 */
#include "passwordstore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QSaveFile>

#ifdef SD_HAVE_KEYCHAIN
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <qt6keychain/keychain.h>
#endif

namespace {

const char kFolder[] = "Invenza";
const char kFileName[] = "bookpasswords";
// Written as the first line of each save; loadEntries skips it because it starts with '#'.
const char kHeader[] = "# stockdesk book passwords: base64 entries, readable by its owner only\n";

using Entries = QList<std::pair<QString, QString>>;

// Reads the entries of the file; a missing file is an empty store. Lines that do not decode are
// skipped rather than failing the whole store.
bool loadEntries(const QString &path, Entries *entries, QString *error) {
    // Cleared first so that an early return never leaves entries from an earlier call.
    entries->clear();
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("无法读取口令文件 %1: %2").arg(path, f.errorString());
        return false;
    }
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (QByteArray line : lines) {
        // A line saved with CRLF endings still decodes.
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype space = line.indexOf(' ');
        // A line needs a space after at least one character; for example, " abc" (space at 0) or a
        // line with no space is skipped, as is the header.
        if (line.startsWith('#') || space <= 0)
            continue;
        // Only the first space splits the line, so a second space lands in the password part and
        // makes its strict base64 decode fail.
        const QByteArray parts[2] = {line.left(space), line.mid(space + 1)};
        const auto key = QByteArray::fromBase64Encoding(parts[0], QByteArray::AbortOnBase64DecodingErrors);
        const auto pass = QByteArray::fromBase64Encoding(parts[1], QByteArray::AbortOnBase64DecodingErrors);
        // A line that fails to decode is dropped on its own; the rest of the store still loads.
        if (!key || !pass)
            continue;
        entries->append({QString::fromUtf8(*key), QString::fromUtf8(*pass)});
    }
    return true;
}

} // namespace

#ifdef SD_HAVE_KEYCHAIN

namespace {

const char kService[] = "Invenza";

// Runs a keychain job to its end on a local event loop.
bool runJob(QKeychain::Job &job, QString *error) {
    // The job lives on the caller's stack, so it must not delete itself when it finishes.
    job.setAutoDelete(false);
    // Keeps the keychain library from storing in plain text by itself; this class has its own file
    // fallback.
    job.setInsecureFallback(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    // Blocks until finished fires, while other events keep being processed in this nested loop.
    loop.exec();
    // EntryNotFound leaves no error text, yet the call still returns false: keychainRead then
    // yields nothing and keychainRemove counts it as success.
    if (job.error() != QKeychain::NoError && job.error() != QKeychain::EntryNotFound)
        *error = job.errorString();
    return job.error() == QKeychain::NoError;
}

bool keychainWrite(const QString &key, const QString &password, QString *error) {
    QKeychain::WritePasswordJob job(QString::fromLatin1(kService));
    job.setKey(key);
    job.setTextData(password);
    return runJob(job, error);
}

std::optional<QString> keychainRead(const QString &key, QString *error) {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kService));
    job.setKey(key);
    if (runJob(job, error))
        return job.textData();
    return std::nullopt;
}

bool keychainRemove(const QString &key, QString *error) {
    QKeychain::DeletePasswordJob job(QString::fromLatin1(kService));
    job.setKey(key);
    return runJob(job, error) || job.error() == QKeychain::EntryNotFound;
}

} // namespace

bool PasswordStore::keychainAvailable() {
    // Decided once: no session bus, or nobody owning a secret service name on it, means the file.
    static const bool available = [] {
        // Without an application object or a session bus address, no D-Bus call is attempted and
        // the file is used.
        if (!QCoreApplication::instance() || qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            return false;
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return false;
        for (const char *name : {"org.freedesktop.secrets", "org.kde.kwalletd6", "org.kde.kwalletd5"}) {
            QDBusMessage msg = QDBusMessage::createMethodCall(
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
            msg << QString::fromLatin1(name);
            // Each name is probed for at most 500 ms, so the first call costs at most about 1.5 s
            // in all.
            const QDBusMessage reply = bus.call(msg, QDBus::Block, 500);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().constFirst().toBool())
                return true;
        }
        return false;
    }();
    return available;
}

#else

bool PasswordStore::keychainAvailable() {
    return false;
}

#endif

PasswordStore::PasswordStore() : PasswordStore(keychainAvailable() ? Backend::Keychain : Backend::File) {}

PasswordStore::PasswordStore(Backend backend, const QString &filePath)
    : backend_(backend), filePath_(filePath) {
#ifndef SD_HAVE_KEYCHAIN
    // Without keychain support the requested backend is overridden, so backend() reports File and
    // every call uses the file.
    backend_ = Backend::File;
#endif
}

QString PasswordStore::fallbackNotice() const {
    // Returns empty for the keychain backend, even when a keychain write later fell back to the
    // file.
    if (backend_ != Backend::File)
        return {};
    return QStringLiteral(
               "本机没有运行受保护的口令存储（桌面的密钥环服务），帐套的服务器口令保存在文件 %1 中。"
               "该文件只有您本人的帐户能读写（权限 0600，所在文件夹 0700）；口令在文件中没有加密，"
               "请不要把它复制给别人。")
        .arg(QDir::toNativeSeparators(filePath_));
}

QString PasswordStore::defaultFilePath() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules require.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + u'/' + QLatin1String(kFolder) + u'/' + QLatin1String(kFileName);
}

bool PasswordStore::write(const QString &key, const QString &password) {
    error_.clear();
#ifdef SD_HAVE_KEYCHAIN
    // A keychain that refuses falls back to the owner-only file, which read() also looks at.
    if (backend_ == Backend::Keychain && keychainWrite(key, password, &error_)) {
        fileWrite(key, std::nullopt); // drop an older file entry that would otherwise linger
        // A failing file cleanup does not fail a write the keychain accepted.
        error_.clear();
        return true;
    }
    // The keychain's failure text is dropped, so error_ describes only the file write that
    // follows.
    error_.clear();
#endif
    return fileWrite(key, password);
}

std::optional<QString> PasswordStore::read(const QString &key) const {
    error_.clear();
#ifdef SD_HAVE_KEYCHAIN
    if (backend_ == Backend::Keychain) {
        // A keychain miss, whether EntryNotFound or a failure, falls through to the file, so
        // passwords saved there while the keychain refused are still found.
        if (auto pass = keychainRead(key, &error_))
            return pass;
    }
#endif
    return fileRead(key);
}

bool PasswordStore::remove(const QString &key) {
    error_.clear();
    bool ok = true;
#ifdef SD_HAVE_KEYCHAIN
    if (backend_ == Backend::Keychain)
        ok = keychainRemove(key, &error_);
#endif
    // The file entry is removed with either backend. The keychain's error is restored only when
    // the file step left none, and ok needs both steps to succeed.
    const QString keychainError = error_;
    // fileWrite stands first in the && so that it still runs when the keychain step failed.
    ok = fileWrite(key, std::nullopt) && ok;
    if (error_.isEmpty())
        error_ = keychainError;
    return ok;
}

std::optional<QString> PasswordStore::fileRead(const QString &key) const {
    Entries entries;
    // An unreadable file gives nothing with error_ set; a missing file gives nothing with error_
    // empty.
    if (!loadEntries(filePath_, &entries, &error_))
        return std::nullopt;
    for (const auto &[k, v] : entries) {
        if (k == key)
            return v;
    }
    return std::nullopt;
}

bool PasswordStore::fileWrite(const QString &key, const std::optional<QString> &password) {
    Entries entries;
    // An unreadable store is left as it is rather than replaced by one holding a single entry.
    if (!loadEntries(filePath_, &entries, &error_))
        return false;
    // The count before removal lets a remove of an absent key return without touching the disk or
    // the folder.
    const qsizetype before = entries.size();
    entries.removeIf([&](const auto &e) { return e.first == key; });
    if (password)
        entries.append({key, *password});
    else if (entries.size() == before)
        return true; // nothing to remove

    const QString folder = QFileInfo(filePath_).absolutePath();
    if (!QDir().mkpath(folder)) {
        error_ = QStringLiteral("无法创建文件夹 %1").arg(folder);
        return false;
    }
    // Narrows the folder to 0700 on every save, including a folder that already existed; the
    // result is not checked.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    QByteArray bytes(kHeader);
    for (const auto &[k, v] : entries)
        bytes += k.toUtf8().toBase64() + ' ' + v.toUtf8().toBase64() + '\n';

    QSaveFile f(filePath_);
    // Owner-only from the first byte written: the temporary file gets its mode before any secret.
    // Unbuffered and checked against the size on disk: a short write must not replace the store.
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) ||
        !f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        f.write(bytes) != bytes.size() || f.size() != bytes.size() || !f.commit()) {
        error_ = QStringLiteral("无法写入口令文件 %1: %2").arg(filePath_, f.errorString());
        // Discards the temporary file, so the store on disk stays as it was before this save.
        f.cancelWriting();
        return false;
    }
    return true;
}
