#include "xlsreader.h"

#include <QElapsedTimer>
#include <QFile>
#include <QList>

#include <freexl.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// How long the child reading an .xls may take, and how much more address space than the
// program's own it may use.
constexpr int kChildSeconds = 60;
constexpr rlim_t kChildExtraBytes = rlim_t(1) << 30;

// The compound file (the container of an .xls) as FreeXL reads it. FreeXL trusts the file's
// numbers: sector numbers pointing past the end, stream sizes larger than their chains,
// directory names longer than an entry or records longer than its record buffer make it read
// or write outside its buffers. Everything FreeXL is going to follow is checked here first,
// on the same bytes and in the same order FreeXL takes them.
class CompoundFile {
public:
    CompoundFile(const uchar *data, qint64 size) : data_(data), size_(size) {}

    // Empty when FreeXL can be given the file, else what is wrong with it.
    QString fault() {
        if (size_ < 512 || std::memcmp(data_, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
            return QStringLiteral("not a compound file");
        const quint16 major = u16(26), byteOrder = u16(28), sectorShift = u16(30), miniShift = u16(32);
        if (byteOrder != 0xFFFE || miniShift != 6 || u32(56) != kMiniCutoff)
            return QStringLiteral("compound file header damaged");
        if (!((major == 3 && sectorShift == 9) || (major == 4 && sectorShift == 12)))
            return QStringLiteral("bad sector size (version %1, shift %2)").arg(major).arg(sectorShift);
        sector_ = quint32(1) << sectorShift;
        if (size_ < qint64(sector_))
            return QStringLiteral("compound file cut short");
        // Sector n starts after the header sector; a sector cut by the end of the file is unreadable.
        sectors_ = quint32(qMin<qint64>((size_ - sector_) / sector_, kEndOfChain - 1));

        if (QString why = readFat(); !why.isEmpty())
            return why;

        // FreeXL reads the mini FAT as this many sectors in a row from its first one.
        const quint32 miniFatStart = u32(60), miniFatSectors = u32(64);
        if (miniFatSectors > 0 && (miniFatStart >= sectors_ || miniFatSectors > sectors_ - miniFatStart))
            return QStringLiteral("mini FAT outside the file");
        std::vector<quint32> miniFatChain;
        if (miniFatSectors > 0 && !chain(miniFatStart, &miniFatChain))
            return QStringLiteral("mini FAT chain broken");

        std::vector<quint32> dirChain;
        if (!chain(u32(48), &dirChain) || dirChain.empty())
            return QStringLiteral("directory chain broken");

        // The directory entries in order, until the workbook stream (FreeXL stops there too).
        quint32 rootStart = kEndOfChain, rootSize = 0, bookStart = kEndOfChain, bookSize = 0;
        bool haveRoot = false, haveBook = false;
        for (quint32 s = 0; s < dirChain.size() && !haveBook; ++s) {
            for (quint32 e = 0; e < sector_ / 128 && !haveBook; ++e) {
                const quint64 at = offset(dirChain[s]) + e * 128;
                const quint16 nameBytes = u16(at + 64);
                // The name is at most 31 UTF-16 characters and its terminator, inside the entry.
                if (nameBytes > 64 || nameBytes % 2 != 0)
                    return QStringLiteral("directory entry name damaged");
                const QString name = entryName(at, nameBytes);
                if (name == u"Root Entry") {
                    haveRoot = true;
                    rootStart = u32(at + 116);
                    rootSize = u32(at + 120);
                } else if (name == u"Workbook" || name == u"Book") {
                    haveBook = true;
                    bookStart = u32(at + 116);
                    bookSize = u32(at + 120);
                }
            }
        }
        if (!haveBook)
            return QStringLiteral("no workbook stream");

        QByteArray book;
        if (bookSize <= kMiniCutoff) {
            // FreeXL loads the whole mini stream and reads the workbook from its start.
            if (!haveRoot || miniFatSectors == 0)
                return QStringLiteral("mini stream missing");
            if (!stream(rootStart, rootSize, &book) || quint32(book.size()) < bookSize)
                return QStringLiteral("mini stream damaged");
            std::vector<quint32> miniFat;
            for (quint32 s : miniFatChain)
                for (quint32 i = 0; i < sector_ / 4; ++i)
                    miniFat.push_back(u32(offset(s) + i * 4));
            if (!miniChainCovers(miniFat, bookStart, bookSize, rootSize))
                return QStringLiteral("workbook stream outside the mini stream");
            book.truncate(bookSize);
        } else if (!stream(bookStart, bookSize, &book)) {
            return QStringLiteral("workbook stream damaged");
        }
        return recordsFault(book);
    }

private:
    static constexpr quint32 kEndOfChain = 0xFFFFFFFE;
    static constexpr quint32 kFree = 0xFFFFFFFF;
    static constexpr quint32 kMiniCutoff = 4096;
    // BIFF8's longest record; FreeXL's record buffer holds no more.
    static constexpr quint32 kMaxRecord = 8224;

    quint16 u16(quint64 at) const { return quint16(data_[at] | data_[at + 1] << 8); }
    quint32 u32(quint64 at) const { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; }
    quint64 offset(quint32 sector) const { return (quint64(sector) + 1) * sector_; }

    QString entryName(quint64 at, quint16 nameBytes) const {
        QString name;
        for (quint16 i = 0; i + 2 <= nameBytes; i += 2) {
            const char16_t ch = u16(at + i);
            if (ch == 0)
                break;
            name += QChar(ch);
        }
        return name;
    }

    // The FAT sectors named by the header and the DIFAT chain, and the FAT they hold.
    QString readFat() {
        const quint32 fatSectors = u32(44), difatStart = u32(68), difatSectors = u32(72);
        if (fatSectors > sectors_ || difatSectors > sectors_)
            return QStringLiteral("FAT larger than the file");
        std::vector<quint32> fatList;
        auto take = [&](quint32 s) {
            if (s >= sectors_)
                return false;
            fatList.push_back(s);
            return true;
        };
        for (quint32 i = 0; i < 109; ++i) {
            const quint32 s = u32(76 + i * 4);
            if (s != kFree && !take(s))
                return QStringLiteral("FAT sector outside the file");
        }
        quint32 next = difatStart;
        bool ended = false;
        for (quint32 block = 0; block < difatSectors && !ended; ++block) {
            if (next >= sectors_)
                return QStringLiteral("DIFAT sector outside the file");
            const quint64 at = offset(next);
            const quint32 last = sector_ / 4 - 1;
            for (quint32 i = 0; i < last; ++i) {
                const quint32 s = u32(at + i * 4);
                if (s == kEndOfChain) {
                    ended = true;
                    break;
                }
                if (s != kFree && !take(s))
                    return QStringLiteral("FAT sector outside the file");
            }
            next = u32(at + last * 4);
        }
        if (fatList.empty() || fatList.size() > sectors_)
            return QStringLiteral("FAT damaged");
        fat_.clear();
        fat_.reserve(fatList.size() * (sector_ / 4));
        for (quint32 s : fatList)
            for (quint32 i = 0; i < sector_ / 4; ++i)
                fat_.push_back(u32(offset(s) + i * 4));
        return {};
    }

    // The sectors of a chain; false when it leaves the file, loops or does not end.
    bool chain(quint32 start, std::vector<quint32> *out) const {
        out->clear();
        for (quint32 s = start; s != kEndOfChain; s = fat_[s]) {
            if (s >= sectors_ || s >= fat_.size() || out->size() >= sectors_)
                return false;
            out->push_back(s);
        }
        return true;
    }

    // A stream of `bytes` bytes from its chain; false when the chain is too short for it.
    bool stream(quint32 start, quint32 bytes, QByteArray *out) const {
        std::vector<quint32> sectors;
        if (!chain(start, &sectors) || quint64(sectors.size()) * sector_ < bytes)
            return false;
        out->clear();
        out->reserve(bytes);
        for (quint32 s : sectors) {
            if (quint32(out->size()) >= bytes)
                break;
            const quint32 n = qMin<quint32>(sector_, bytes - quint32(out->size()));
            out->append(reinterpret_cast<const char *>(data_ + offset(s)), n);
        }
        return true;
    }

    // The mini sectors of a stream stay inside the mini stream and cover its size.
    static bool miniChainCovers(const std::vector<quint32> &miniFat, quint32 start, quint32 bytes,
                                quint32 miniStreamBytes) {
        const quint32 miniSectors = miniStreamBytes / 64;
        quint64 covered = 0;
        quint32 steps = 0;
        for (quint32 s = start; s != kEndOfChain && covered < bytes; s = miniFat[s]) {
            if (s >= miniSectors || s >= miniFat.size() || ++steps > miniSectors)
                return false;
            covered += 64;
        }
        return covered >= bytes;
    }

    // The BIFF records of the workbook stream, as FreeXL walks them.
    static QString recordsFault(const QByteArray &book) {
        const auto *p = reinterpret_cast<const uchar *>(book.constData());
        const qsizetype n = book.size();
        qsizetype at = 0;
        while (at + 4 <= n) {
            const quint16 type = quint16(p[at] | p[at + 1] << 8);
            const quint16 length = quint16(p[at + 2] | p[at + 3] << 8);
            if (type == 0 && length == 0)
                break; // FreeXL takes this as the end of the stream
            if (length > kMaxRecord || at + 4 + length > n)
                return QStringLiteral("BIFF record at %1 damaged").arg(at);
            at += 4 + length;
        }
        return {};
    }

    const uchar *data_;
    qint64 size_;
    quint32 sector_ = 512;
    quint32 sectors_ = 0;
    std::vector<quint32> fat_;
};

} // namespace

bool XlsReader::read(const QString &path, int columns) {
    rows_.clear();
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return fail(file.errorString());
        const qint64 size = file.size();
        const uchar *data = size > 0 ? file.map(0, size) : nullptr;
        if (!data)
            return fail(QStringLiteral("not a compound file"));
        const QString why = CompoundFile(data, size).fault();
        file.unmap(const_cast<uchar *>(data));
        if (!why.isEmpty())
            return fail(why);
    }

    return readInChild(QFile::encodeName(path), columns);
}

// FreeXL has freed pointers it never allocated on files that pass every check above: it runs in
// a child process of its own, under a time and an address-space limit, and sends the cells
// back through a pipe. A crash there costs the import, not the user's open windows.
bool XlsReader::readInChild(const QByteArray &name, int columns) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return fail(QStringLiteral("cannot start the .xls reader: %1").arg(qt_error_string(errno)));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int err = errno;
        ::close(fds[0]);
        ::close(fds[1]);
        return fail(QStringLiteral("cannot start the .xls reader: %1").arg(qt_error_string(err)));
    }
    if (pid == 0) {
        ::close(fds[0]);
        ::_exit(readCells(fds[1], name, columns));
    }
    ::close(fds[1]);

    QByteArray out;
    bool timedOut = false;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        pollfd p{fds[0], POLLIN, 0};
        const qint64 left = (kChildSeconds + 5) * 1000 - clock.elapsed();
        const int ready = left > 0 ? ::poll(&p, 1, int(left)) : 0;
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        char chunk[65536];
        const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        out.append(chunk, got);
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }

    // Cells arrive row by row; a row counts once its end mark came, so a failure keeps only the
    // whole rows before it.
    struct Cell {
        int row, column;
        QString text;
    };
    QList<Cell> pending;
    QString error;
    bool finished = false;
    qsizetype at = 0;
    const auto u32 = [&out](qsizetype i) {
        quint32 v;
        std::memcpy(&v, out.constData() + i, 4);
        return v;
    };
    while (at < out.size() && !finished && error.isEmpty()) {
        const char tag = out[at];
        if (tag == 'C' && at + 13 <= out.size() && at + 13 + qsizetype(u32(at + 9)) <= out.size()) {
            const quint32 length = u32(at + 9);
            pending.append(
                {int(u32(at + 1)), int(u32(at + 5)), QString::fromUtf8(out.constData() + at + 13, length)});
            at += 13 + length;
        } else if (tag == 'R') {
            for (const Cell &c : std::as_const(pending))
                setCell(c.row, c.column, c.text);
            pending.clear();
            at += 1;
        } else if (tag == 'E' && at + 5 <= out.size() && at + 5 + qsizetype(u32(at + 1)) <= out.size()) {
            error = QString::fromUtf8(out.constData() + at + 5, u32(at + 1));
        } else if (tag == 'K') {
            finished = true;
        } else {
            break; // cut off by the child's end
        }
    }
    if (!error.isEmpty())
        return fail(error);
    if (timedOut)
        return fail(
            QStringLiteral("the .xls reader took longer than %1 s and was stopped").arg(kChildSeconds));
    // A sanitizer in the child reports FreeXL's faults with an exit status rather than a signal.
    if (WIFSIGNALED(status))
        return fail(QStringLiteral("the .xls reader stopped on this file (signal %1)").arg(WTERMSIG(status)));
    if (!finished || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return fail(
            QStringLiteral("the .xls reader stopped on this file (exit status %1)").arg(WEXITSTATUS(status)));
    return true;
}

// The child's side: FreeXL's cells onto `fd`, then the process ends.
int XlsReader::readCells(int fd, const QByteArray &name, int columns) {
    // The parent's crash handlers (a test runner's, say) are not the child's business.
    for (const int sig : {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL, SIGALRM})
        ::signal(sig, SIG_DFL);
    sigset_t all;
    sigfillset(&all);
    ::sigprocmask(SIG_UNBLOCK, &all, nullptr);
    ::alarm(kChildSeconds);
    // The address space FreeXL may take on top of the forked copy of the parent's.
    if (QFile statm(QStringLiteral("/proc/self/statm")); statm.open(QIODevice::ReadOnly)) {
        const rlim_t pages = statm.readLine().split(' ').value(0).toULongLong();
        const rlim_t limit = pages * rlim_t(::sysconf(_SC_PAGESIZE)) + kChildExtraBytes;
        const rlimit r{limit, limit};
        ::setrlimit(RLIMIT_AS, &r);
    }

    QByteArray buffer;
    const auto flush = [&]() {
        const char *p = buffer.constData();
        qsizetype left = buffer.size();
        while (left > 0) {
            const ssize_t n = ::write(fd, p, size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        buffer.clear();
        return true;
    };
    const auto put32 = [&](quint32 v) { buffer.append(reinterpret_cast<const char *>(&v), 4); };
    const auto failWith = [&](const QString &why) {
        const QByteArray text = why.toUtf8();
        buffer.append('E');
        put32(quint32(text.size()));
        buffer.append(text);
        return flush() ? 0 : 1;
    };

    const void *handle = nullptr;
    int rc = freexl_open(name.constData(), &handle);
    if (rc != FREEXL_OK)
        return failWith(QStringLiteral("freexl_open failed (%1)").arg(rc));
    // The process ends right after, so the handle is left to it rather than to freexl_close.
    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK)
        return failWith(QStringLiteral("no first sheet (%1)").arg(rc));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK)
        return failWith(QStringLiteral("sheet dimensions unreadable (%1)").arg(rc));
    const int use = qMin(int(cols), columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (int c = 0; c < use; ++c) {
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &v)) != FREEXL_OK)
                return failWith(QStringLiteral("cell %1/%2 unreadable (%3)").arg(r + 1).arg(c + 1).arg(rc));
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty()) {
                const QByteArray utf8 = text.toUtf8();
                buffer.append('C');
                put32(r);
                put32(quint32(c));
                put32(quint32(utf8.size()));
                buffer.append(utf8);
            }
        }
        buffer.append('R');
        if (buffer.size() > 60000 && !flush())
            return 1;
    }
    buffer.append('K');
    return flush() ? 0 : 1;
}
