/*
 * Keeps the list of account books in the program folder's config file, and their passwords in the
 * password store. load() reads the raw lines through readLines() and turns each GBK-decoded line
 * into a RecBook. appendBook() and removeBook() re-read the raw byte lines, change one line and
 * write the whole list back through writeLines(), then call load() so books() matches the file.
 * status_ is set by readLines(), and each public change clears error_ first, so errorString()
 * speaks of the last call. A password is kept under its book code: it is written before the line,
 * and removed only when no line names that code any more.
 */
#include "bookconfig.h"

#include "connectionstring.h"
#include "gbk.h"
#include "programfolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {

// The data module finds the parts of a connection string by their names; a part whose text holds
// another part's name would be read back differently than it was given.
bool readsBackAsGiven(const ConnectionString &cs) {
    // Formats the parts as a string and parses them back. If any of the four parts comes back
    // changed, a value holds text such as ";User ID=" that parse() takes for a boundary.
    const ConnectionString back = ConnectionString::parse(cs.toString());
    return back.password == cs.password && back.user == cs.user && back.database == cs.database &&
           back.server == cs.server;
}

} // namespace

BookConfig::BookConfig(PasswordStore store) : store_(std::move(store)) {}

QString BookConfig::filePath() {
    return kit::ProgramFolder::filePath(QStringLiteral("Config.ini"));
}

QList<QByteArray> BookConfig::splitLines(const QByteArray &bytes) {
    QList<QByteArray> lines;
    // Each pass scans to the next CR or LF and takes the bytes before it as a line. For example
    // "a\n\nb" gives "a", "" and "b".
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && bytes[i] != '\r' && bytes[i] != '\n')
            ++i;
        lines << bytes.mid(start, i - start);
        // A CR is stepped over before an LF, so CR LF counts as one break; an LF followed by a CR
        // counts as two.
        if (i < n && bytes[i] == '\r')
            ++i;
        if (i < n && bytes[i] == '\n')
            ++i;
        start = i;
    }
    return lines;
}

bool BookConfig::readLines(QList<QByteArray> *lines) {
    lines->clear();
    const QString path = filePath();
    QFile f(path);
    // A missing file is no error: the lines stay empty, the status is Missing and the call
    // succeeds, so appendBook() can create the file.
    if (!QFileInfo::exists(path)) {
        status_ = Status::Missing;
        return true;
    }
    // A folder of that name fails with a message saying so; a file that will not open fails with
    // its open error.
    if (!QFileInfo(path).isFile() || !f.open(QIODevice::ReadOnly)) {
        status_ = Status::Failed;
        error_ = QStringLiteral("无法读取帐套配置文件 %1: %2")
                     .arg(QDir::toNativeSeparators(path),
                          QFileInfo(path).isDir() ? QStringLiteral("它是一个文件夹") : f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    // Checked after readAll(), so a read that breaks off partway never turns into a shorter book
    // list.
    if (f.error() != QFileDevice::NoError) {
        status_ = Status::Failed;
        error_ = QStringLiteral("无法读取帐套配置文件 %1: %2")
                     .arg(QDir::toNativeSeparators(path), f.errorString());
        return false;
    }
    *lines = splitLines(bytes);
    status_ = Status::Ok;
    return true;
}

BookConfig::Status BookConfig::load() {
    error_.clear();
    // Cleared first, so a Failed load leaves no books. Every line, whatever its content, adds one
    // entry, which keeps a book's index equal to its line position.
    books_.clear();
    QList<QByteArray> lines;
    if (readLines(&lines)) {
        for (const QByteArray &line : lines)
            books_ << RecBook::fromLine(kit::Gbk::decode(line));
    }
    return status_;
}

bool BookConfig::writeLines(const QList<QByteArray> &lines) {
    const QString path = filePath();
    // The read-only attribute is cleared first: the new file takes over the old one's mode.
    QFileInfo info(path);
    // Only when the owner write bit is off; both write bits are then added to the current
    // permissions.
    if (info.exists() && !(info.permissions() & QFileDevice::WriteOwner))
        QFile::setPermissions(path, info.permissions() | QFileDevice::WriteOwner | QFileDevice::WriteUser);

    QByteArray bytes;
    // Every line, the last one included, ends in CR LF, which splitLines() reads back as exactly
    // these lines.
    for (const QByteArray &line : lines)
        bytes += line + "\r\n";

    // Written beside the file and renamed over it, so a full disk leaves the old file whole.
    // Unbuffered and checked against the size on disk before the rename: a short write on a full
    // disk must fail here rather than replace the file with its first part.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || f.write(bytes) != bytes.size() ||
        f.size() != bytes.size() || !f.commit()) {
        error_ = QStringLiteral("无法写入帐套配置文件 %1: %2")
                     .arg(QDir::toNativeSeparators(path), f.errorString());
        // Drops the unfinished temporary file, so the file on disk stays as it was.
        f.cancelWriting();
        return false;
    }
    return true;
}

bool BookConfig::appendBook(const RecBook &book, const QString &password) {
    error_.clear();
    RecBook line = book;
    // The line never carries a password; the password goes only to the store.
    line.SvrPass.clear();
    if (book.BookNo.trimmed().isEmpty()) {
        error_ = QStringLiteral("帐套代号不能为空。");
        return false;
    }
    for (const QString &v :
         {line.BookNo, line.Company, line.StartDate, line.SvrName, line.SvrDB, line.SvrUser, line.fSvrDB}) {
        // A value holding a line break would split the line in two. A value that changes on a GBK
        // round trip would read back as a different book.
        if (v.contains(u'\r') || v.contains(u'\n') || kit::Gbk::decode(kit::Gbk::encode(v)) != v) {
            error_ = QStringLiteral("帐套信息“%1”含有不能写入帐套配置文件的字符。").arg(v);
            return false;
        }
    }

    // The password is checked too, since it is part of the string connectionString() later builds
    // from the same parts.
    if (!readsBackAsGiven(ConnectionString{password, line.SvrUser, line.SvrDB, line.SvrName})) {
        error_ = QStringLiteral("服务器、数据库、用户名或口令中含有连接串的关键字，不能使用。");
        return false;
    }

    QList<QByteArray> lines;
    // Re-read here rather than taken from books_, so changes to the file since the last load() are
    // kept and also count as duplicates.
    if (!readLines(&lines))
        return false;
    for (const QByteArray &l : lines) {
        // Codes are compared exactly as given, without trimming.
        if (RecBook::fromLine(kit::Gbk::decode(l)).BookNo == book.BookNo) {
            error_ = QStringLiteral("帐套代号已存在，请重新输入!");
            return false;
        }
    }

    // The password first: a line must never point at a password that was not kept.
    const std::optional<QString> previous = store_.read(book.BookNo);
    // An empty password removes any stored one, so a code used again cannot inherit an old
    // password.
    const bool stored = password.isEmpty() ? store_.remove(book.BookNo) : store_.write(book.BookNo, password);
    if (!stored) {
        error_ = store_.errorString();
        return false;
    }
    lines << kit::Gbk::encode(line.toLine());
    // When the file cannot be written, the store is put back: the earlier password is rewritten,
    // or the new one is removed if there was none.
    if (!writeLines(lines)) {
        if (previous)
            store_.write(book.BookNo, *previous);
        else
            store_.remove(book.BookNo);
        return false;
    }
    load();
    return true;
}

bool BookConfig::removeBook(int index, const std::optional<QString> &expectedBookNo) {
    error_.clear();
    QList<QByteArray> lines;
    if (!readLines(&lines))
        return false;
    if (index < 0 || index >= lines.size()) {
        error_ = QStringLiteral("帐套记录不存在。");
        return false;
    }
    const QString code = RecBook::fromLine(kit::Gbk::decode(lines[index])).BookNo;
    if (expectedBookNo && *expectedBookNo != code) {
        error_ = QStringLiteral("帐套配置文件已被修改，请重新选择要删除的帐套。");
        return false;
    }
    lines.removeAt(index);
    if (!writeLines(lines))
        return false;
    // An empty code counts as shared, so the store is never touched for it. Otherwise the password
    // stays while any remaining line names the same code.
    bool shared = code.isEmpty();
    for (const QByteArray &l : lines)
        shared = shared || RecBook::fromLine(kit::Gbk::decode(l)).BookNo == code;
    load();
    if (!shared && !store_.remove(code))
        error_ = store_.errorString(); // the line is gone all the same
    return true;
}

QString BookConfig::password(const RecBook &book) const {
    // A password in the line itself is returned as is. The store is asked only when the line has
    // none and has a book code, and a missing entry gives an empty password.
    if (!book.SvrPass.isEmpty() || book.BookNo.isEmpty())
        return book.SvrPass;
    return store_.read(book.BookNo).value_or(QString());
}

QString BookConfig::connectionString(const RecBook &book) const {
    const ConnectionString cs{password(book), book.SvrUser, book.SvrDB, book.SvrName};
    return readsBackAsGiven(cs) ? cs.toString() : QString();
}
