/*
 * Builds the data rows of damaged spreadsheets for the reader and import tests. Some rows load
 * files from fixtures/damaged. The others cut or patch copies of products.xlsx and products.xls at
 * offsets read from their own zip or compound-file headers. The patching helpers read and write
 * little-endian integers on copies of the bytes. zipHeaders locates one entry's headers so that
 * its size or name can be changed in both the central and the local header. unzipAll and zipAll
 * unpack and repack whole zips through minizip, the library the reader itself uses.
 */
#include "damagedworkbooks.h"

#include "testsupport.h"

#include <QFile>
#include <QTest>

#include <unzip.h>
#include <zip.h>

namespace damagedworkbooks {

namespace {

// The damaged workbooks kept beside the fixtures: files that once crashed the readers.
QByteArray damaged(const QString &name) {
    // Looks in the damaged subfolder of the fixtures; an absent file comes back as an empty array.
    return fileBytes(fixture(QStringLiteral("damaged/") + name));
}

// Little-endian read of four bytes, the highest byte shifted in first: bytes 01 02 03 04 give
// 0x04030201. The caller must keep at + 3 inside the array.
quint32 u32At(const QByteArray &bytes, qsizetype at) {
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | quint8(bytes[at + i]);
    return v;
}

// Takes the array by value and returns the patched copy, low byte first, so calls nest and the
// caller's bytes stay intact.
QByteArray withU16(QByteArray bytes, qsizetype at, quint16 value) {
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
    return bytes;
}

// Two 16-bit writes, the low half at `at` and the high half at at + 2, give the same layout u32At
// reads.
QByteArray withU32(QByteArray bytes, qsizetype at, quint32 value) {
    return withU16(withU16(bytes, at, quint16(value & 0xFFFF)), at + 2, quint16(value >> 16));
}

// Where the zip's central directory and local headers of one entry start.
struct ZipHeaders {
    // All three stay -1 when no central entry carries the name.
    qsizetype central = -1;
    qsizetype local = -1;
    qsizetype data = -1; // the packed bytes
};

// Walks every central-directory signature; a match must have the name at offset 46 and its length
// at offset 28. The local header's offset is read from 42, and the data begins after the 30-byte
// local header plus that header's own name and extra lengths (offsets 26 and 28), which can differ
// from the central ones.
ZipHeaders zipHeaders(const QByteArray &zip, const QByteArray &name) {
    ZipHeaders h;
    for (qsizetype at = zip.indexOf("PK\x01\x02"); at >= 0; at = zip.indexOf("PK\x01\x02", at + 4)) {
        // Comparing the length as well stops a longer name that merely begins with `name` from
        // matching.
        if (zip.mid(at + 46, name.size()) == name && quint8(zip[at + 28]) == name.size()) {
            h.central = at;
            h.local = qsizetype(u32At(zip, at + 42));
            const qsizetype nameLen = quint8(zip[h.local + 26]) | quint8(zip[h.local + 27]) << 8;
            const qsizetype extraLen = quint8(zip[h.local + 28]) | quint8(zip[h.local + 29]) << 8;
            h.data = h.local + 30 + nameLen + extraLen;
            break;
        }
    }
    return h;
}

// The entry's unpacked size as both its headers give it.
QByteArray withEntrySize(const QByteArray &zip, const QByteArray &name, quint32 size) {
    // Writes offset 24 of the central header and offset 22 of the local one, so both headers agree
    // and the reader cannot catch the false size by comparing them.
    const ZipHeaders h = zipHeaders(zip, name);
    return withU32(withU32(zip, h.central + 24, size), h.local + 22, size);
}

// Read from the central header only, which withEntrySize keeps equal to the local one.
quint32 entrySize(const QByteArray &zip, const QByteArray &name) {
    return u32At(zip, zipHeaders(zip, name).central + 24);
}

} // namespace

QString fixture(const QString &name) {
    return testsupport::sourceDir() + QStringLiteral("/tests/masterdata/fixtures/") + name;
}

QByteArray fileBytes(const QString &path) {
    QFile in(path);
    // An unreadable path gives an empty array, not a failure, so a missing fixture shows up in the
    // row that uses it.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

// The expected "error" is matched as a part of the reader's message, not the whole text.
void addRows() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("suffix");
    QTest::addColumn<QString>("error"); // part of the reader's error
    QTest::addColumn<int>("imported");  // rows before the damage, which the import keeps

    // Files that crashed the .xlsx reader: a string view read after its buffer was freed, a
    // 48 GB row table, overflowing row and column numbers.
    QTest::newRow("no shared strings") << damaged(u"shared-strings-missing.xlsx"_qs) << u"xlsx"_qs
                                       << u"bad shared string index in A1"_qs << 0;
    // The two rows before the bad number are kept by the import.
    QTest::newRow("row 2000000000") << damaged(u"row-2000000000.xlsx"_qs) << u"xlsx"_qs
                                    << u"bad row number 2000000000"_qs << 2;
    QTest::newRow("row -2147483648") << damaged(u"row-min-int.xlsx"_qs) << u"xlsx"_qs
                                     << u"bad row number -2147483648"_qs << 2;
    QTest::newRow("column AAAAAAAAA")
        << damaged(u"ref-AAAAAAAAA1.xlsx"_qs) << u"xlsx"_qs << u"bad cell reference AAAAAAAAA1"_qs << 0;

    // Every row from here on is derived from the intact fixture. If products.xlsx changes, offsets
    // such as 400 bytes into the sheet data must still fall inside it.
    const QByteArray xlsx = fileBytes(fixture(u"products.xlsx"_qs));
    const QByteArray sheet = "xl/worksheets/sheet1.xml", strings = "xl/sharedStrings.xml";
    QTest::newRow("xlsx cut to 100 bytes") << xlsx.left(100) << u"xlsx"_qs << u"not a readable zip"_qs << 0;
    // Dropping the last 30 bytes takes the zip's trailing end record, which a reader needs in
    // order to find the directory.
    QTest::newRow("xlsx cut in its directory")
        << xlsx.left(xlsx.size() - 30) << u"xlsx"_qs << u"not a readable zip"_qs << 0;
    QByteArray flipped = xlsx;
    const ZipHeaders sheetAt = zipHeaders(xlsx, sheet);
    // Inverts 16 bytes 400 bytes into the sheet's packed data, so the deflate stream is damaged
    // while the zip structure stays valid.
    for (qsizetype i = 0; i < 16; ++i)
        flipped[sheetAt.data + 400 + i] = char(~flipped[sheetAt.data + 400 + i]);
    QTest::newRow("sheet bytes flipped") << flipped << u"xlsx"_qs << u"damaged"_qs << 0;
    // 0xC0000000 is 3 × 2^30 bytes, written into both headers of the sheet.
    QTest::newRow("sheet of 3 GB") << withEntrySize(xlsx, sheet, 0xC0000000u) << u"xlsx"_qs << u"too large"_qs
                                   << 0;
    QTest::newRow("sheet longer than its data")
        << withEntrySize(xlsx, sheet, entrySize(xlsx, sheet) + 1000) << u"xlsx"_qs << u"damaged"_qs << 0;
    QTest::newRow("sheet shorter than its data")
        << withEntrySize(xlsx, sheet, entrySize(xlsx, sheet) - 100) << u"xlsx"_qs << u"damaged"_qs << 0;
    QTest::newRow("shared strings of 3 GB")
        << withEntrySize(xlsx, strings, 0xC0000000u) << u"xlsx"_qs << u"too large"_qs << 0;
    QByteArray renamed = xlsx;
    const ZipHeaders bookAt = zipHeaders(xlsx, "xl/workbook.xml");
    // Byte 10 of the name, at offset 46 of the central and 30 of the local header, turns
    // "xl/workbook.xml" into "xl/workbooX.xml" in both headers.
    renamed[bookAt.central + 46 + 10] = 'X';
    renamed[bookAt.local + 30 + 10] = 'X';
    QTest::newRow("no workbook part") << renamed << u"xlsx"_qs << u"xl/workbook.xml missing"_qs << 0;

    // The .xls crashed FreeXL, which converts a directory entry's name with the length the file
    // gives; the others are cut or mutated copies of the real fixture that FreeXL would follow
    // outside the file or its buffers.
    QTest::newRow("directory name of 65535 bytes")
        << damaged(u"directory-name-65535.xls"_qs) << u"xls"_qs << u"directory entry name damaged"_qs << 0;
    // This one passes every check of the compound file and still makes FreeXL free a pointer
    // it never allocated: the reader's child process dies, the program does not.
    QTest::newRow("FreeXL frees an invalid pointer")
        << damaged(u"xls-crashes-freexl.xls"_qs) << u"xls"_qs << u"stopped on this file"_qs << 0;
    const QByteArray xls = fileBytes(fixture(u"products.xls"_qs));
    // Version-3 compound files use 512-byte sectors. Header offset 76 is the first FAT sector
    // listed in the header's DIFAT, and offset 48 is the first directory sector.
    const quint32 sector = 512, firstFat = u32At(xls, 76), firstDir = u32At(xls, 48);
    // Sector n starts at (n + 1) × 512 because the header fills the first 512 bytes: a directory
    // in sector 1 starts at byte 1024.
    const qsizetype dir = (firstDir + 1) * sector; // Root Entry, then the workbook stream
    // Directory entries are 128 bytes. The Root Entry's start sector (offset 116) and size (offset
    // 120) describe the mini stream.
    const quint32 rootStart = u32At(xls, dir + 116), rootSize = u32At(xls, dir + 120);
    QTest::newRow("xls cut in its header") << xls.left(300) << u"xls"_qs << u"not a compound file"_qs << 0;
    // 700 bytes keep the 512-byte header and only part of the next sector.
    QTest::newRow("xls cut in its FAT") << xls.left(700) << u"xls"_qs << u"larger than the file"_qs << 0;
    QTest::newRow("xls cut before its directory")
        << xls.left(dir - 10) << u"xls"_qs << u"directory chain broken"_qs << 0;
    QTest::newRow("xls last sector cut") << xls.left(xls.size() - 1) << u"xls"_qs << u"broken"_qs << 0;
    // Offset 30 is the sector shift. 7 would mean 128-byte sectors; 12 means 4096, which version 3
    // does not allow.
    QTest::newRow("sector shift 7") << withU16(xls, 30, 7) << u"xls"_qs << u"bad sector size"_qs << 0;
    QTest::newRow("4 KiB sectors in version 3")
        << withU16(xls, 30, 12) << u"xls"_qs << u"bad sector size"_qs << 0;
    QTest::newRow("FAT sector past the end")
        << withU32(xls, 76, 0x00FFFFFF) << u"xls"_qs << u"FAT sector outside the file"_qs << 0;
    // Sets the DIFAT sector count at 72 to 1 and points the first DIFAT sector at 68 far past the
    // end.
    QTest::newRow("DIFAT past the end") << withU32(withU32(xls, 72, 1), 68, 0x00FFFFFF) << u"xls"_qs
                                        << u"DIFAT sector outside the file"_qs << 0;
    QTest::newRow("directory past the end")
        << withU32(xls, 48, 0x7FFFFFF0) << u"xls"_qs << u"directory chain broken"_qs << 0;
    // The FAT entry for the directory's first sector lies at (firstFat + 1) × 512 + firstDir × 4.
    // Writing firstDir there makes the sector its own successor; for example, firstFat 0 and
    // firstDir 1 patch byte 516.
    QTest::newRow("directory chain loops") << withU32(xls, (firstFat + 1) * sector + firstDir * 4, firstDir)
                                           << u"xls"_qs << u"directory chain broken"_qs << 0;
    QTest::newRow("mini stream larger than the file")
        << withU32(xls, dir + 120, 0x7FFFFFFF) << u"xls"_qs << u"mini stream damaged"_qs << 0;
    // dir + 128 is the second entry, the workbook stream, whose size is set 64 bytes past the mini
    // stream's.
    QTest::newRow("workbook larger than the mini stream")
        << withU32(xls, dir + 128 + 120, rootSize + 64) << u"xls"_qs << u"mini stream damaged"_qs << 0;
    // BIFF records start with a 2-byte type and a 2-byte length, so offset 2 of the mini stream's
    // first sector is the first record's length, here set to 65535.
    QTest::newRow("BIFF record of 65535 bytes")
        << withU16(xls, (rootStart + 1) * sector + 2, 0xFFFF) << u"xls"_qs << u"BIFF record at 0"_qs << 0;
    // Offset 64 of a directory entry is its name length in bytes; 66 is more than the 64-byte name
    // field holds.
    QTest::newRow("directory name of 66 bytes")
        << withU16(xls, dir + 64, 66) << u"xls"_qs << u"directory entry name damaged"_qs << 0;
}

// The entries of a zip in order, unpacked with minizip as the reader does.
QList<QPair<QString, QByteArray>> unzipAll(const QString &path) {
    QList<QPair<QString, QByteArray>> entries;
    unzFile zip = unzOpen64(QFile::encodeName(path).constData());
    if (!zip)
        return entries;
    // Stops at the first entry that cannot be opened or read in full and returns the entries
    // before it, so a short list shows damage.
    for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
        char name[512];
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            break;
        // The buffer is sized from the header's unpacked size. A read that returns any other count
        // ends the loop.
        QByteArray data(qsizetype(info.uncompressed_size), '\0');
        const int n = unzReadCurrentFile(zip, data.data(), unsigned(data.size()));
        unzCloseCurrentFile(zip);
        if (n != data.size())
            break;
        entries.append({QString::fromUtf8(name), data});
    }
    unzClose(zip);
    return entries;
}

bool zipAll(const QString &path, const QList<QPair<QString, QByteArray>> &entries) {
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        return false;
    bool ok = true;
    // Once a step fails, `ok` short-circuits every later call, so no later entry is written. The
    // zip is still closed, and the result is true only if every entry and the close succeeded.
    for (const auto &[name, data] : entries) {
        zip_fileinfo info{};
        ok = ok &&
             zipOpenNewFileInZip64(zip, name.toUtf8().constData(), &info, nullptr, 0, nullptr, 0, nullptr,
                                   Z_DEFLATED, Z_DEFAULT_COMPRESSION, 0) == ZIP_OK &&
             zipWriteInFileInZip(zip, data.constData(), unsigned(data.size())) == ZIP_OK &&
             zipCloseFileInZip(zip) == ZIP_OK;
    }
    return zipClose(zip, nullptr) == ZIP_OK && ok;
}

} // namespace damagedworkbooks
