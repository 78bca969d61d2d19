/*
 * Reads the first worksheet of an .xlsx workbook straight out of its zip. workbook.xml gives the
 * relationship id of the first sheet, and workbook.xml.rels maps that id to a part path.
 * sharedStrings.xml then fills shared_, and the sheet part is parsed into cells through setCell.
 * Each part is a ZipPart: a sequential QIODevice that inflates its entry as QXmlStreamReader pulls
 * bytes, so no part is unpacked whole. After parsing, finish drains the rest of the entry so that
 * closing it can check its size and checksum.
 */
#include "xlsxreader.h"

#include <unzip.h>

#include <QFile>
#include <QIODevice>
#include <QXmlStreamReader>

namespace {

bool isAsciiLetter(QChar ch) {
    return (ch >= u'A' && ch <= u'Z') || (ch >= u'a' && ch <= u'z');
}

// "BC12" -> column 54, row 11 (both 0-based); false for anything that is not a cell inside
// Excel's sheet size.
bool parseRef(QStringView ref, int *column, int *row) {
    qsizetype i = 0;
    int c = 0;
    // Base-26 letters with no zero digit: A=1 … Z=26, AA=27. In "BC12", B gives 2 and C gives
    // 2*26+3=55, so the column is 54.
    for (; i < ref.size() && isAsciiLetter(ref[i]); ++i) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        // Checked on every letter, so c never passes 16384 before the next multiply and cannot
        // overflow an int.
        if (c > XlsxReader::kMaxColumns)
            return false;
    }
    const qsizetype letters = i;
    int r = 0;
    for (; i < ref.size() && ref[i] >= u'0' && ref[i] <= u'9'; ++i) {
        r = r * 10 + (ref[i].unicode() - '0');
        if (r > XlsxReader::kMaxRows)
            return false;
    }
    // Rejects input with no letters ("12"), no digits ("A"), trailing characters ("A1x") or row 0
    // ("A0").
    if (letters == 0 || i == letters || i != ref.size() || r < 1)
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

// <row r="..">: the 0-based row, or -1 when it is no row number of an Excel sheet.
int parseRowNumber(QStringView text) {
    bool ok = false;
    const int r = text.toInt(&ok);
    return ok && r >= 1 && r <= XlsxReader::kMaxRows ? r - 1 : -1;
}

// A Target with a leading slash is rooted at the zip ("/xl/worksheets/s.xml" ->
// "xl/worksheets/s.xml"). Any other Target is taken as relative to xl/ ("worksheets/s.xml" ->
// "xl/worksheets/s.xml").
QString sheetTarget(const QString &target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

// One part of the open workbook, unpacked while it is read.
class ZipPart : public QIODevice {
public:
    // Missing and Refused are kept apart so that an absent optional part (shared strings) can be
    // skipped while a damaged one fails.
    enum Status { Opened, Missing, Refused };

    ZipPart(unzFile zip, const QString &name) : zip_(zip), name_(name.toUtf8()) {}
    ~ZipPart() override {
        if (entryOpen_)
            unzCloseCurrentFile(zip_);
    }

    Status open(QString *why) {
        // The 1 asks minizip for a case-sensitive name match.
        if (unzLocateFile(zip_, name_.constData(), 1) != UNZ_OK) {
            *why = QStringLiteral("%1 missing").arg(QString::fromUtf8(name_));
            return Missing;
        }
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip_) != UNZ_OK) {
            *why = QStringLiteral("%1 unreadable").arg(QString::fromUtf8(name_));
            return Refused;
        }
        // Set before the size check, so a part refused as too large still has its entry closed by
        // the destructor.
        entryOpen_ = true;
        // minizip unpacks no more than the size the directory gives, so this bounds the part.
        if (info.uncompressed_size > quint64(XlsxReader::kMaxPartBytes)) {
            *why = QStringLiteral("%1 too large (%2 bytes)")
                       .arg(QString::fromUtf8(name_))
                       .arg(info.uncompressed_size);
            return Refused;
        }
        size_ = info.uncompressed_size;
        // The device is marked open only after every check has passed, so a refused part is never
        // readable.
        QIODevice::open(QIODevice::ReadOnly);
        return Opened;
    }

    // Reads what the parser left and closes the part: true when it unpacked to its full size
    // and its checksum matched.
    bool finish() {
        // A part that never opened reports failure.
        if (!entryOpen_)
            return false;
        char rest[16384];
        // Inflates and discards whatever the parser left unread. minizip checks the checksum only
        // when an entry has been read to its end.
        while (!broken_ && read_ < size_ && readData(rest, sizeof rest) > 0) {
        }
        entryOpen_ = false;
        const bool closed = unzCloseCurrentFile(zip_) == UNZ_OK;
        // read_ == size_ catches an entry that inflated short of the size the directory gives.
        return closed && !broken_ && read_ == size_;
    }

    // No seeking: the data exists only as it is inflated.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override {
        if (broken_ || !entryOpen_)
            return -1;
        // The request is capped at 64 KiB so that the cast to unsigned, the length type minizip
        // takes, stays in range.
        const int n = unzReadCurrentFile(zip_, data, unsigned(qMin<qint64>(maxSize, 1 << 16)));
        if (n < 0) {
            broken_ = true;
            return -1;
        }
        read_ += quint64(n);
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    unzFile zip_;
    QByteArray name_;
    quint64 size_ = 0;
    quint64 read_ = 0;
    bool entryOpen_ = false;
    bool broken_ = false;
};

} // namespace

bool XlsxReader::read(const QString &path, int columns) {
    // Both lists are cleared, so a reader used again never mixes cells or strings from an earlier
    // workbook.
    rows_.clear();
    shared_.clear();
    const QByteArray fileName = QFile::encodeName(path);
    unzFile zip = unzOpen64(fileName.constData());
    if (!zip)
        return fail(QStringLiteral("not a readable zip"));
    // Closes the zip on every return. Each ZipPart is declared after it and destroyed first, so
    // entries are closed before the zip is.
    struct Closer {
        unzFile zip;
        ~Closer() { unzClose(zip); }
    } closer{zip};

    QString why;
    // The first sheet of the workbook and its part.
    QString rid;
    {
        ZipPart part(zip, QStringLiteral("xl/workbook.xml"));
        if (part.open(&why) != ZipPart::Opened)
            return fail(why);
        QXmlStreamReader wb(&part);
        while (!wb.atEnd() && rid.isEmpty()) {
            // name() is the local name, so the namespaced r:id attribute matches "id". The loop
            // stops at the first <sheet> that carries one.
            if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet") {
                for (const QXmlStreamAttribute &a : wb.attributes())
                    if (a.name() == u"id")
                        rid = a.value().toString();
            }
        }
        // Drains the rest of workbook.xml after the early stop, so the checksum still covers the
        // whole part.
        if (!part.finish())
            return fail(QStringLiteral("xl/workbook.xml damaged"));
        if (wb.hasError() || rid.isEmpty())
            return fail(QStringLiteral("workbook names no sheet"));
    }

    // Used when the relationships part is absent, unreadable or names no matching Id.
    QString target = QStringLiteral("xl/worksheets/sheet1.xml");
    {
        ZipPart part(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        // Errors in the rels XML are not checked. Whatever Target was found before an error is
        // kept.
        if (part.open(&why) == ZipPart::Opened) {
            QXmlStreamReader rr(&part);
            while (!rr.atEnd()) {
                if (rr.readNext() == QXmlStreamReader::StartElement && rr.name() == u"Relationship" &&
                    rr.attributes().value(QLatin1String("Id")) == rid) {
                    target = sheetTarget(rr.attributes().value(QLatin1String("Target")).toString());
                    break;
                }
            }
        }
    }

    {
        ZipPart part(zip, QStringLiteral("xl/sharedStrings.xml"));
        switch (part.open(&why)) {
        case ZipPart::Missing:
            break; // a workbook of numbers only has none
        case ZipPart::Refused:
            return fail(why);
        case ZipPart::Opened:
            // The strings must be in shared_ before the sheet is read, because cells of type "s"
            // index into it.
            if (!readSharedStrings(&part) || !part.finish())
                return fail(QStringLiteral("shared strings unreadable"));
            break;
        }
    }

    ZipPart sheet(zip, target);
    if (sheet.open(&why) != ZipPart::Opened)
        return fail(why);
    // The result of the parse is held until finish has checked the zip. On a sound zip a failed
    // parse keeps the rows stored before the fault.
    const bool parsed = readSheet(&sheet, columns);
    if (!sheet.finish()) {
        // The zip itself is damaged: what was parsed of the part cannot be trusted.
        rows_.clear();
        return fail(QStringLiteral("%1 damaged").arg(target));
    }
    return parsed;
}

bool XlsxReader::readSharedStrings(QIODevice *xml) {
    QXmlStreamReader x(xml);
    QString current;
    // Text inside <rPh> (phonetic runs) is skipped, so only the visible runs of a rich string are
    // joined.
    bool inSi = false, inPhonetic = false;
    while (!x.atEnd()) {
        switch (x.readNext()) {
        case QXmlStreamReader::StartElement:
            if (x.name() == u"si") {
                inSi = true;
                current.clear();
            } else if (x.name() == u"rPh") {
                inPhonetic = true;
            } else if (inSi && !inPhonetic && x.name() == u"t") {
                // readElementText reads through the closing </t>, so the nested <t> elements of
                // rich-text runs append one after another.
                current += x.readElementText();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (x.name() == u"si") {
                // Appended at </si>, so the index of each string is its position in the part, as
                // cells of type "s" expect.
                shared_.append(current);
                inSi = false;
            } else if (x.name() == u"rPh") {
                inPhonetic = false;
            }
            break;
        default:
            break;
        }
    }
    return !x.hasError();
}

bool XlsxReader::readSheet(QIODevice *xml, int columns) {
    // The cells of a row are stored when the row ends, so a row the damage cuts into is
    // dropped whole and the rows before it stay readable.
    QStringList current(qMax(columns, 0));
    // True once a cell of the current row has a value that has not yet gone through setCell.
    bool pending = false;
    int row = -1, nextColumn = 0;
    auto store = [&] {
        if (!pending)
            return;
        // Only columns below `columns` are ever filled. Empty slots are not passed to setCell.
        for (int c = 0; c < current.size(); ++c) {
            if (!current[c].isEmpty())
                setCell(row, c, current[c]);
            current[c].clear();
        }
        pending = false;
    };

    QXmlStreamReader x(xml);
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && x.name() == u"row") {
            store();
            continue;
        }
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            store();
            const QString number = x.attributes().value(QLatin1String("r")).toString();
            // A <row> without r follows the previous row. The first such row is 0, because row
            // starts at -1.
            const int r = number.isEmpty() ? row + 1 : parseRowNumber(number);
            if (r < 0 || r >= kMaxRows)
                return fail(QStringLiteral("bad row number %1")
                                .arg(number.isEmpty() ? QString::number(r + 1) : number));
            row = r;
            nextColumn = 0;
        } else if (x.name() == u"c") {
            // Copied: the attribute views die with the next token.
            const QString ref = x.attributes().value(QLatin1String("r")).toString();
            const QString type = x.attributes().value(QLatin1String("t")).toString();
            // A <c> without r takes the column after the previous cell of its row.
            int column = nextColumn, r = row;
            if (!ref.isEmpty() && !parseRef(ref, &column, &r))
                return fail(QStringLiteral("bad cell reference %1").arg(ref));
            // Fails on a cell before any <row>, or on a cell whose reference names another row,
            // such as B5 inside row 4.
            if (row < 0 || r != row || column >= kMaxColumns)
                return fail(QStringLiteral("cell %1 outside its row")
                                .arg(ref.isEmpty() ? QString::number(column + 1) : ref));
            // Advanced before the value is checked, so an empty <c/> still takes up its column.
            nextColumn = column + 1;
            QString value;
            bool haveValue = false;
            // The cell's children: <v>, <f>, <is><t>..</t></is>.
            while (!x.atEnd()) {
                const auto tok = x.readNext();
                // The inner loop consumes the whole cell. <f> formula text is passed over, and the
                // cached result comes from <v>.
                if (tok == QXmlStreamReader::EndElement && x.name() == u"c")
                    break;
                if (tok != QXmlStreamReader::StartElement)
                    continue;
                if (x.name() == u"v") {
                    value = x.readElementText();
                    haveValue = true;
                } else if (x.name() == u"t") {
                    value += x.readElementText();
                    haveValue = true;
                }
            }
            // A column past the caller's limit is parsed but dropped, and so is a cell with no
            // value.
            if (!haveValue || column >= columns)
                continue;
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared_.size())
                    return fail(QStringLiteral("bad shared string index in %1").arg(ref));
                text = shared_[i];
            } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                text = value;
            } else if (type == u"b") {
                // Any value other than "1" reads as FALSE.
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                // Covers type "n", a missing type and any unknown type. Text that is not a number
                // is kept as it stands.
                bool ok = false;
                const double d = value.toDouble(&ok);
                text = ok ? numberText(d) : value;
            }
            current[column] = text;
            pending = true;
        }
    }
    if (x.hasError())
        return fail(QStringLiteral("sheet XML broken: %1").arg(x.errorString()));
    // Stores a last row left pending when the XML ends with no error.
    store();
    return true;
}
