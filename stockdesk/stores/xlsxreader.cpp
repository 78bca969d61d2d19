#include "xlsxreader.h"

#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <QXmlStreamReader>

namespace {

// "BC12" -> column 54 (0-based), row 11 (0-based); false when it is not a cell reference.
bool parseRef(QStringView ref, int *column, int *row) {
    int c = 0, i = 0;
    while (i < ref.size() && ref[i].isLetter()) {
        c = c * 26 + (ref[i].toUpper().unicode() - 'A' + 1);
        ++i;
    }
    bool ok = false;
    const int r = ref.mid(i).toInt(&ok);
    if (i == 0 || !ok || r < 1)
        return false;
    *column = c - 1;
    *row = r - 1;
    return true;
}

QString sheetTarget(const QString &target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

} // namespace

bool XlsxReader::entry(QuaZip &zip, const QString &name, QByteArray *data) {
    if (!zip.setCurrentFile(name))
        return false;
    QuaZipFile f(&zip);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    *data = f.readAll();
    const qint64 expected = f.usize();
    f.close();
    // A damaged entry shows as a short read or a CRC error on close.
    return f.getZipError() == UNZ_OK && data->size() == expected;
}

bool XlsxReader::read(const QString &path, int columns) {
    rows_.clear();
    shared_.clear();
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return fail(QStringLiteral("not a readable zip (%1)").arg(zip.getZipError()));

    QByteArray workbook, rels, strings, sheet;
    if (!entry(zip, QStringLiteral("xl/workbook.xml"), &workbook))
        return fail(QStringLiteral("xl/workbook.xml unreadable"));

    // The first sheet of the workbook and its part.
    QString rid;
    QXmlStreamReader wb(workbook);
    while (!wb.atEnd() && rid.isEmpty()) {
        if (wb.readNext() == QXmlStreamReader::StartElement && wb.name() == u"sheet") {
            for (const QXmlStreamAttribute &a : wb.attributes())
                if (a.name() == u"id")
                    rid = a.value().toString();
        }
    }
    if (wb.hasError() || rid.isEmpty())
        return fail(QStringLiteral("workbook names no sheet"));

    QString target = QStringLiteral("xl/worksheets/sheet1.xml");
    if (entry(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), &rels)) {
        QXmlStreamReader rr(rels);
        while (!rr.atEnd()) {
            if (rr.readNext() == QXmlStreamReader::StartElement && rr.name() == u"Relationship" &&
                rr.attributes().value(QLatin1String("Id")) == rid) {
                target = sheetTarget(rr.attributes().value(QLatin1String("Target")).toString());
                break;
            }
        }
    }

    if (zip.setCurrentFile(QStringLiteral("xl/sharedStrings.xml"))) {
        if (!entry(zip, QStringLiteral("xl/sharedStrings.xml"), &strings) || !readSharedStrings(strings))
            return fail(QStringLiteral("shared strings unreadable"));
    }
    if (!entry(zip, target, &sheet))
        return fail(QStringLiteral("%1 unreadable").arg(target));
    return readSheet(sheet, columns);
}

bool XlsxReader::readSharedStrings(const QByteArray &xml) {
    QXmlStreamReader x(xml);
    QString current;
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
                current += x.readElementText();
            }
            break;
        case QXmlStreamReader::EndElement:
            if (x.name() == u"si") {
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

bool XlsxReader::readSheet(const QByteArray &xml, int columns) {
    QXmlStreamReader x(xml);
    int row = -1, nextColumn = 0, lastWhole = -1;
    while (!x.atEnd()) {
        const auto token = x.readNext();
        if (token == QXmlStreamReader::EndElement && x.name() == u"row")
            lastWhole = row;
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (x.name() == u"row") {
            bool ok = false;
            const int r = x.attributes().value(QLatin1String("r")).toInt(&ok);
            row = ok ? r - 1 : row + 1;
            nextColumn = 0;
        } else if (x.name() == u"c") {
            int column = nextColumn, r = row;
            const auto ref = x.attributes().value(QLatin1String("r"));
            if (!ref.isEmpty() && !parseRef(ref, &column, &r))
                return fail(QStringLiteral("bad cell reference %1").arg(ref.toString()));
            nextColumn = column + 1;
            const QString type = x.attributes().value(QLatin1String("t")).toString();
            QString value;
            bool haveValue = false;
            // The cell's children: <v>, <f>, <is><t>..</t></is>.
            while (!x.atEnd()) {
                const auto tok = x.readNext();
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
            if (!haveValue || column >= columns || r < 0)
                continue;
            QString text;
            if (type == u"s") {
                bool ok = false;
                const int i = value.toInt(&ok);
                if (!ok || i < 0 || i >= shared_.size())
                    return fail(QStringLiteral("bad shared string index in %1").arg(ref.toString()));
                text = shared_[i];
            } else if (type == u"inlineStr" || type == u"str" || type == u"e") {
                text = value;
            } else if (type == u"b") {
                text = value == u"1" ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
            } else {
                bool ok = false;
                const double d = value.toDouble(&ok);
                text = ok ? numberText(d) : value;
            }
            if (!text.isEmpty())
                setCell(r, column, text);
        }
    }
    if (x.hasError()) {
        // Rows before the damage stay readable; the row it cut into is dropped whole.
        if (size_t(lastWhole + 1) < rows_.size())
            rows_.resize(size_t(lastWhole + 1));
        return fail(QStringLiteral("sheet XML broken: %1").arg(x.errorString()));
    }
    return true;
}
