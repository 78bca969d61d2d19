/*
 * Unit tests of UploadArchive without any window. archive() copies a source file into
 * Uploads/<yyyy-MM>/ under a name built from the time and kind, appends a GBK tab-separated index
 * line, and reports an Outcome. list() reads the month indexes back as entries, newest first, and
 * prune() deletes months older than a cutoff counted from a given date. readBarcodes() parses an
 * archived file the way its kind is imported, and terminalSource() builds the source text from the
 * link program's profile. Every test works in a fresh ScratchHome whose Uploads/ is the archive
 * folder. The fixed kWhen makes file names predictable, and handLine and putMonth build months by
 * hand.
 */
#include "gbk.h"
#include "testsupport.h"
#include "uploadarchive.h"
#include "uploadfixture.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace uploadfixture;

namespace {

// The 120 ms part appears in archived file names (20261216-143005-120-<kind>.txt), while index
// lines keep whole seconds only.
const QDateTime kWhen(QDate(2026, 12, 16), QTime(14, 30, 5, 120));

// An index line as the archive writes it, for months put in place by hand.
QByteArray handLine(const QString &time, const QString &kind, const QString &source, int lines,
                    const QString &file) {
    // Same field order and CR LF ending as the lines archive() writes; the user is always 张三.
    return kit::Gbk::encode(QString(time + u"\t张三\t"_s + kind + u'\t' + source + u'\t' +
                                    QString::number(lines) + u'\t' + file + u"\r\n"_s));
}

// A month of the archive put in place by hand: `files` archived files and their index lines.
void putMonth(const QString &archive, const QString &month, int files) {
    // Day 03 of the month, one second apart. For example, month 2026-05 with i = 1 gives the file
    // 20260503-090001-000-file.txt and the index time 2026-05-03 09:00:01.
    QByteArray index;
    const QString day = month + u"-03"_s;
    const QString stamp = QString(day).remove(u'-');
    for (int i = 0; i < files; ++i) {
        const QString name = u"%1-0900%2-000-file.txt"_s.arg(stamp).arg(i, 2, 10, QChar(u'0'));
        QVERIFY(writeBytes(archive + month + u'/' + name, "A1\r\n"));
        index +=
            handLine(day + u" 09:00:%1"_s.arg(i, 2, 10, QChar(u'0')), u"file"_s, u"/tmp/a.txt"_s, 1, name);
    }
    QVERIFY(writeBytes(archive + month + u"/index.txt"_s, index));
}

} // namespace

class TestUploadArchive : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void keepsTheFileAndItsIndexLine_data();
    void keepsTheFileAndItsIndexLine();
    void namesNeverCollideNorComeFromTheSource();
    void unreadableSourceIsNotAnArchiveFailure();
    void failedArchiveLeavesNothing_data();
    void failedArchiveLeavesNothing();
    void halfLinesArePassedOver();
    void listIsNewestFirstAcrossMonths();
    void pruneRemovesOnlyOlderMonths_data();
    void pruneRemovesOnlyOlderMonths();
    void pruneKeepsTheLinesOfFilesItCouldNotRemove_data();
    void pruneKeepsTheLinesOfFilesItCouldNotRemove();
    void readsEachKindAsItIsImported_data();
    void readsEachKindAsItIsImported();
    void terminalSourceNamesKindAndPort();
};

void TestUploadArchive::keepsTheFileAndItsIndexLine_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("lines");
    QTest::addColumn<QString>("source");
    // Blank and whitespace-only lines are not counted (5 lines count 3). A last line without an
    // end still counts, a bare CR or a bare LF each end a line, and an empty file counts 0.
    QTest::newRow("GBK list, CR LF, blank lines")
        << int(UploadArchive::Kind::File) << kit::Gbk::encode(u"条码甲\r\n\r\n6901000002\r\n   \r\nA,B\r\n"_s)
        << 3 << u"/home/张三/扫描/list.txt"_s;
    QTest::newRow("terminal file, last line without end")
        << int(UploadArchive::Kind::Terminal)
        << kit::Gbk::encode(u"客户代码,序列号,条码\r\nC01,001,6901000001\r\nC01,002,6901000002"_s) << 3
        << u"DT900 COM1 (/dev/ttyS0)"_s;
    QTest::newRow("loader file, bare CR and LF")
        << int(UploadArchive::Kind::Loader) << QByteArray("1,x,6901000001\r2,y,6901000002\n") << 2
        << u"DT900 load.exe"_s;
    QTest::newRow("empty file") << int(UploadArchive::Kind::File) << QByteArray() << 0 << u"/tmp/empty.txt"_s;
}

void TestUploadArchive::keepsTheFileAndItsIndexLine() {
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(int, lines);
    QFETCH(QString, source);
    testsupport::ScratchHome home;
    home.writeFile(u"in.txt"_s, bytes);
    UploadArchive archive;
    QCOMPARE(archive.folder(), home.path() + u"Uploads/"_s);
    UploadArchive::Entry e;
    QCOMPARE(archive.archive(home.file(u"in.txt"_s), UploadArchive::Kind(kind), source, u"张三"_s, &e, kWhen),
             UploadArchive::Outcome::Archived);
    QVERIFY(archive.error().isEmpty());
    const QString name =
        u"20261216-143005-120-"_s + UploadArchive::kindName(UploadArchive::Kind(kind)) + u".txt"_s;
    QCOMPARE(e.fileName, name);
    QCOMPARE(e.month, u"2026-12"_s);
    QCOMPARE(e.path, home.path() + u"Uploads/2026-12/"_s + name);
    QCOMPARE(e.lines, lines);
    // The copy is the file byte for byte: GBK stays GBK.
    QCOMPARE(readBytes(e.path), bytes);
    QCOMPARE(readBytes(home.file(u"in.txt"_s)), bytes); // the source is left as it was
    const QByteArray indexBytes = readBytes(home.file(u"Uploads/2026-12/index.txt"_s));
    QCOMPARE(indexBytes,
             kit::Gbk::encode(QString(u"2026-12-16 14:30:05\t张三\t"_s +
                                      UploadArchive::kindName(UploadArchive::Kind(kind)) + u'\t' + source +
                                      u'\t' + QString::number(lines) + u'\t' + name + u"\r\n"_s)));
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), 1);
    // The listed time is read from the index, so the 120 ms are gone.
    QCOMPARE(listed[0].time, QDateTime(QDate(2026, 12, 16), QTime(14, 30, 5)));
    QCOMPARE(listed[0].user, u"张三"_s);
    QCOMPARE(int(listed[0].kind), kind);
    QCOMPARE(listed[0].source, source);
    QCOMPARE(listed[0].lines, lines);
    QCOMPARE(listed[0].path, e.path);
}

void TestUploadArchive::namesNeverCollideNorComeFromTheSource() {
    testsupport::ScratchHome home;
    // A source whose name has a tab and line ends, named by a path with folder steps.
    const QString sourcePath = home.path() + u"a/b/c/../../etc/x\ty\r\nz.txt"_s;
    QVERIFY(QDir(home.path()).mkpath(u"a/b/c"_s));
    QVERIFY(writeBytes(sourcePath, "6901000001\r\n"));
    QVERIFY(QFile::exists(home.path() + u"a/etc/x\ty\r\nz.txt"_s));
    UploadArchive archive;
    QSet<QString> names;
    // Three imports of the same moment, two of them of the same kind.
    for (UploadArchive::Kind kind :
         {UploadArchive::Kind::File, UploadArchive::Kind::File, UploadArchive::Kind::Loader}) {
        UploadArchive::Entry e;
        QCOMPARE(archive.archive(sourcePath, kind, sourcePath, u"李\t四"_s, &e, kWhen),
                 UploadArchive::Outcome::Archived);
        QVERIFY(UploadArchive::isArchiveName(e.fileName));
        QCOMPARE(QFileInfo(e.path).absolutePath(), home.path() + u"Uploads/2026-12"_s);
        names.insert(e.fileName);
    }
    // Same moment, same kind: the second File copy gets a "-2" suffix, while the Loader copy
    // differs by its kind name.
    QCOMPARE(names, (QSet<QString>{u"20261216-143005-120-file.txt"_s, u"20261216-143005-120-file-2.txt"_s,
                                   u"20261216-143005-120-loader.txt"_s}));
    QCOMPARE(archivedFiles(home.file(u"Uploads/2026-12"_s)).size(), 3);
    // Nothing outside the month folder.
    QCOMPARE(QDir(home.file(u"Uploads"_s)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{u"2026-12"_s});
    // Tabs and line ends of the fields became blanks: three whole lines of six fields.
    const QStringList lines = indexLines(home.file(u"Uploads/2026-12/index.txt"_s));
    QCOMPARE(lines.size(), 3);
    for (const QString &l : lines) {
        const QStringList f = l.split(u'\t');
        QCOMPARE(f.size(), 6);
        // Each tab, CR and LF in the user and source fields becomes a space, so "\r\n" turns into
        // two spaces in the source.
        QCOMPARE(f[1], u"李 四"_s);
        QCOMPARE(f[3], QString(home.path() + u"a/b/c/../../etc/x y  z.txt"_s));
    }
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), 3);
}

void TestUploadArchive::unreadableSourceIsNotAnArchiveFailure() {
    testsupport::ScratchHome home;
    UploadArchive archive;
    // A missing source is reported as unreadable rather than as an archive failure, and no month
    // folder is made.
    QCOMPARE(archive.archive(home.file(u"missing.txt"_s), UploadArchive::Kind::File, u"x"_s, u"张三"_s,
                             nullptr, kWhen),
             UploadArchive::Outcome::SourceUnreadable);
    QVERIFY(archive.error().contains(u"missing.txt"_s));
    QVERIFY(!QFileInfo::exists(home.file(u"Uploads/2026-12"_s)));
}

void TestUploadArchive::failedArchiveLeavesNothing_data() {
    QTest::addColumn<QString>("how");
    // Four ways the archive itself cannot be written, each expected to give ArchiveFailed and
    // leave no copy.
    QTest::newRow("archive folder read-only") << u"folder"_s;
    QTest::newRow("month folder read-only") << u"month"_s;
    QTest::newRow("archive folder is a file") << u"file"_s;
    QTest::newRow("index on a full disk") << u"full"_s;
}

void TestUploadArchive::failedArchiveLeavesNothing() {
    QFETCH(QString, how);
    testsupport::ScratchHome home;
    home.writeFile(u"in.txt"_s, "6901000001\r\n");
    const QString uploads = home.file(u"Uploads"_s);
    const QString month = uploads + u"/2026-12"_s;
    QByteArray indexBefore;
    std::unique_ptr<Unlocker> unlocker;
    if (how == u"folder"_s || how == u"month"_s) {
        const QString locked = how == u"folder"_s ? uploads : month;
        QVERIFY(QDir().mkpath(locked));
        unlocker = std::make_unique<Unlocker>(locked);
        if (!lock(locked))
            QSKIP("cannot make a folder refuse writing here (chattr)");
    } else if (how == u"file"_s) {
        // A plain file named Uploads stands where the archive folder should be created.
        home.writeFile(u"Uploads"_s, "not a folder");
    } else {
        if (!QFileInfo::exists(u"/dev/full"_s))
            QSKIP("no /dev/full");
        QVERIFY(QDir().mkpath(month));
        // index.txt is linked to /dev/full, so the month folder accepts the copy but the index
        // write fails.
        QVERIFY(QFile::link(u"/dev/full"_s, month + u"/index.txt"_s));
    }
    UploadArchive archive;
    UploadArchive::Entry e;
    QCOMPARE(archive.archive(home.file(u"in.txt"_s), UploadArchive::Kind::File, u"x"_s, u"张三"_s, &e, kWhen),
             UploadArchive::Outcome::ArchiveFailed);
    QVERIFY(!archive.error().isEmpty());
    QVERIFY2(archive.error().contains(u"上传档案"_s), qPrintable(archive.error()));
    // No copy without its index line.
    if (how == u"full"_s)
        QVERIFY(QFile::remove(month + u"/index.txt"_s));
    // A copy without its index line must not be left behind.
    QCOMPARE(archivedFiles(month), QStringList{});
    QList<UploadArchive::Entry> listed;
    archive.list(&listed);
    QVERIFY(listed.isEmpty());
}

void TestUploadArchive::halfLinesArePassedOver() {
    testsupport::ScratchHome home;
    const QString month = home.file(u"Uploads/2026-12/"_s);
    const QString whole = u"20261216-090000-000-file.txt"_s;
    QVERIFY(writeBytes(month + whole, "A\r\n"));
    // A whole line, then lines a full disk cut short: in the file name, after the line count, and
    // one in the middle of a double-byte character.
    QByteArray index = handLine(u"2026-12-16 09:00:00"_s, u"file"_s, u"/tmp/甲.txt"_s, 1, whole);
    index +=
        handLine(u"2026-12-16 09:01:00"_s, u"file"_s, u"/tmp/乙.txt"_s, 1, u"20261216-090100-000-file.txt"_s)
            .left(index.size() - 8) +
        "\r\n";
    index += handLine(u"2026-12-16 09:02:00"_s, u"terminal"_s, u"DT900"_s, 7, u"x"_s).left(40) + "\r\n";
    const QByteArray cut = handLine(u"2026-12-16 09:03:00"_s, u"loader"_s, u"装载"_s, 1, u"y"_s);
    // Keeps only the first byte of 装's two GBK bytes, with no line end.
    index += cut.left(cut.indexOf(kit::Gbk::encode(u"装"_s)) + 1); // no line end: the last write stopped
    QVERIFY(writeBytes(month + u"index.txt"_s, index));
    UploadArchive archive;
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed[0].fileName, whole);
    // The next line starts a line of its own and reads whole.
    home.writeFile(u"in.txt"_s, "B\r\n");
    UploadArchive::Entry e;
    QCOMPARE(archive.archive(home.file(u"in.txt"_s), UploadArchive::Kind::Loader, u"DT900 load.exe"_s,
                             u"张三"_s, &e, kWhen),
             UploadArchive::Outcome::Archived);
    listed.clear();
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), 2);
    QCOMPARE(listed[0].fileName, e.fileName);
    QCOMPARE(listed[0].source, u"DT900 load.exe"_s);
    QCOMPARE(listed[1].fileName, whole);
    // The new line is appended whole after the cut-off tail and is the only one read besides the
    // first.
    QVERIFY(
        readBytes(month + u"index.txt"_s)
            .endsWith(handLine(u"2026-12-16 14:30:05"_s, u"loader"_s, u"DT900 load.exe"_s, 1, e.fileName)));
}

void TestUploadArchive::listIsNewestFirstAcrossMonths() {
    testsupport::ScratchHome home;
    home.writeFile(u"in.txt"_s, "A\r\n");
    UploadArchive archive;
    // Given out of order and across a year end; the list is expected to be ordered 2027-01,
    // 2026-12, 2026-11.
    const QList<QDateTime> times{QDateTime(QDate(2026, 11, 30), QTime(23, 59, 59)),
                                 QDateTime(QDate(2027, 1, 1), QTime(0, 0, 0)),
                                 QDateTime(QDate(2026, 12, 1), QTime(8, 0, 0))};
    for (const QDateTime &t : times)
        QCOMPARE(archive.archive(home.file(u"in.txt"_s), UploadArchive::Kind::File, u"in"_s, u"张三"_s,
                                 nullptr, t),
                 UploadArchive::Outcome::Archived);
    // Something that is not a month of the archive is left alone.
    QVERIFY(QDir().mkpath(home.file(u"Uploads/old stuff"_s)));
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), 3);
    QCOMPARE(listed[0].month, u"2027-01"_s);
    QCOMPARE(listed[1].month, u"2026-12"_s);
    QCOMPARE(listed[2].month, u"2026-11"_s);
}

// With today 2026-12-16, months before this month minus olderThan go. Six months gives a cutoff of
// 2026-06, removing 2025-12 (1) and 2026-05 (2), so 3. Two months gives 2026-10 and removes 4, and
// zero removes all 8 older files.
void TestUploadArchive::pruneRemovesOnlyOlderMonths_data() {
    QTest::addColumn<int>("olderThan");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<int>("removed");
    // Months present: 2025-12 (1 file), 2026-05 (2), 2026-09 (1), 2026-10 (3), 2026-11 (1), 2026-12 (2).
    QTest::newRow("six months") << 6 << QStringList{u"2026-09"_s, u"2026-10"_s, u"2026-11"_s, u"2026-12"_s}
                                << 3;
    QTest::newRow("two months") << 2 << QStringList{u"2026-10"_s, u"2026-11"_s, u"2026-12"_s} << 4;
    QTest::newRow("this month only") << 0 << QStringList{u"2026-12"_s} << 8;
    QTest::newRow("a year") << 12 << QStringList{u"2025-12"_s, u"2026-05"_s, u"2026-09"_s,
                                                 u"2026-10"_s, u"2026-11"_s, u"2026-12"_s}
                            << 0;
}

void TestUploadArchive::pruneRemovesOnlyOlderMonths() {
    QFETCH(int, olderThan);
    QFETCH(QStringList, kept);
    QFETCH(int, removed);
    testsupport::ScratchHome home;
    const QString uploads = home.file(u"Uploads/"_s);
    const QList<std::pair<QString, int>> months{{u"2025-12"_s, 1}, {u"2026-05"_s, 2}, {u"2026-09"_s, 1},
                                                {u"2026-10"_s, 3}, {u"2026-11"_s, 1}, {u"2026-12"_s, 2}};
    int total = 0;
    for (const auto &[m, n] : months) {
        putMonth(uploads, m, n);
        total += n;
    }
    // A file a stopped write left without an index line goes with its month.
    QVERIFY(writeBytes(uploads + u"2026-05/20260503-120000-000-terminal.txt"_s, "x"));
    const bool orphanGoes = !kept.contains(u"2026-05"_s);
    UploadArchive archive;
    int n = -1;
    QVERIFY2(archive.prune(olderThan, &n, QDate(2026, 12, 16)), qPrintable(archive.error()));
    QCOMPARE(n, removed + (orphanGoes ? 1 : 0));
    QStringList present = QDir(uploads).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    QCOMPARE(present, kept);
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(int(listed.size()), total - removed);
    for (const UploadArchive::Entry &e : std::as_const(listed)) {
        QVERIFY(kept.contains(e.month));
        QVERIFY(QFile::exists(e.path));
    }
    // The kept months are untouched, index and files.
    for (const auto &[m, count] : months)
        if (kept.contains(m))
            QCOMPARE(indexLines(uploads + m + u"/index.txt"_s).size(), count);
}

void TestUploadArchive::pruneKeepsTheLinesOfFilesItCouldNotRemove_data() {
    QTest::addColumn<bool>("wholeMonth");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("left");
    QTest::newRow("old month folder locked") << true << 2 << 3;
    QTest::newRow("one old file locked") << false << 4 << 1;
}

// prune(1) on 2026-12-16 should remove 2026-01 (2 files) and all of 2026-02. A locked month keeps
// its 3 files, giving 2 removed; one locked file keeps 1 file, giving 2 + 2 = 4 removed.
void TestUploadArchive::pruneKeepsTheLinesOfFilesItCouldNotRemove() {
    QFETCH(bool, wholeMonth);
    QFETCH(int, removed);
    QFETCH(int, left);
    testsupport::ScratchHome home;
    const QString uploads = home.file(u"Uploads/"_s);
    putMonth(uploads, u"2026-01"_s, 2);
    putMonth(uploads, u"2026-02"_s, 3);
    putMonth(uploads, u"2026-12"_s, 1);
    const QString month = uploads + u"2026-02"_s;
    const QString lockedFile = month + u'/' + archivedFiles(month).at(1);
    // Only root can lock one file against removal (its folder decides for everybody else).
    if (!wholeMonth && ::geteuid() != 0)
        QSKIP("locking one file needs the immutable attribute");
    const QString locked = wholeMonth ? month : lockedFile;
    Unlocker unlocker(locked);
    if (!lock(locked))
        QSKIP("cannot make a file or folder refuse changes here (chattr)");
    UploadArchive archive;
    int n = -1;
    // prune() returns false when anything could not be removed, and its error names the month.
    QVERIFY(!archive.prune(1, &n, QDate(2026, 12, 16)));
    QCOMPARE(n, removed);
    QVERIFY2(archive.error().contains(u"2026-02"_s), qPrintable(archive.error()));
    QVERIFY(!QFileInfo::exists(uploads + u"2026-01"_s));
    QCOMPARE(archivedFiles(month).size(), left);
    // The month's index names exactly what is still there.
    const QStringList lines = indexLines(month + u"/index.txt"_s);
    QCOMPARE(lines.size(), left);
    // The one line left must belong to the locked file, even though that file was second in its
    // month.
    if (!wholeMonth)
        QVERIFY(lines[0].endsWith(QFileInfo(lockedFile).fileName()));
    QList<UploadArchive::Entry> listed;
    QVERIFY(archive.list(&listed));
    QCOMPARE(listed.size(), left + 1); // and this month's one
}

void TestUploadArchive::readsEachKindAsItIsImported_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("barcodes");
    // The link layout has a header naming the columns. For both Terminal and File the barcode is
    // read from the column under 条码, including rows whose later fields are empty.
    const QByteArray link = kit::Gbk::encode(
        u"客户代码,序列号,条码,品种\r\nC01,001,6901000001,涤纶\r\nC01,002,6901000002,\r\n"_s);
    QTest::newRow("terminal: column after the names")
        << int(UploadArchive::Kind::Terminal) << link << QStringList{u"6901000001"_s, u"6901000002"_s};
    QTest::newRow("file in the link layout")
        << int(UploadArchive::Kind::File) << link << QStringList{u"6901000001"_s, u"6901000002"_s};
    // A file without that header is read as a plain list, so whole lines count as barcodes, commas
    // included.
    QTest::newRow("file: plain list")
        << int(UploadArchive::Kind::File) << kit::Gbk::encode(u"条码甲\r\n1,2,3\r\n"_s)
        << QStringList{u"条码甲"_s, u"1,2,3"_s};
    QTest::newRow("loader: third field")
        << int(UploadArchive::Kind::Loader) << QByteArray("1,2024-01-05,6901000001\r\n2,x,6901000002\r\n")
        << QStringList{u"6901000001"_s, u"6901000002"_s};
}

void TestUploadArchive::readsEachKindAsItIsImported() {
    QFETCH(int, kind);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, barcodes);
    testsupport::ScratchHome home;
    home.writeFile(u"in.txt"_s, bytes);
    UploadArchive archive;
    UploadArchive::Entry e;
    QCOMPARE(archive.archive(home.file(u"in.txt"_s), UploadArchive::Kind(kind), u"x"_s, u"张三"_s, &e, kWhen),
             UploadArchive::Outcome::Archived);
    QStringList got;
    QString error;
    QVERIFY(UploadArchive::readBarcodes(e, &got, &error));
    QCOMPARE(got, barcodes);
}

void TestUploadArchive::terminalSourceNamesKindAndPort() {
    testsupport::ScratchHome home;
    QTemporaryDir config;
    // The variable is saved so that it can be restored before the last comparison; a failing
    // QCOMPARE returns at once and would otherwise leave it changed.
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    const bool hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    // Nothing set up yet: the link program's defaults.
    QCOMPARE(UploadArchive::terminalSource(), u"DT900 COM1 (/dev/ttyS0)"_s);
    // ComPort 2 gives COM3, which ports.ini maps to /dev/ttyUSB7, and Drive 1 gives DT300.
    QVERIFY(writeBytes(config.path() + u"/scanlink.ini"_s, "[settings]\nComPort=2\nDrive=1\n"));
    home.writeFile(u"ports.ini"_s, "[ports]\nCOM3=/dev/ttyUSB7\n");
    const QString source = UploadArchive::terminalSource();
    if (hadConfig)
        qputenv("XDG_CONFIG_HOME", oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(source, u"DT300 COM3 (/dev/ttyUSB7)"_s);
}

QTEST_GUILESS_MAIN(TestUploadArchive)
#include "tst_uploadarchive.moc"
