/*
 * Reads the .frf template format into a BillTemplate. load reads the file, requires valid UTF-8
 * and hands the text to parse, putting the path before any reason. parse walks the lines while
 * tracking the current section: "name = value" lines in [page] and [band] set fields, and the
 * other lines of [header], [band] and [footer] become Items through parseItem. The first bad line
 * stops the parse and is named by its number counted from 1. bottomOf gives the lowest edge of a
 * list of items, which the printer uses to place the band and to fit the footer.
 */
#include "billtemplate.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

namespace {

bool parseItem(const QString &line, BillTemplate::Item *item, QString *why) {
    // Only the first "|" splits the line, so an item's text may itself contain "|".
    const qsizetype bar = line.indexOf(u'|');
    const QString left = bar < 0 ? line : line.left(bar);
    item->text = bar < 0 ? QString() : line.mid(bar + 1).trimmed();
    const QStringList tokens = left.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    // Example: "box 10 5 40 7 align=center | [Name]" is a box at x 10, y 5, 40 wide and 7 high,
    // with centred text.
    if (tokens.size() < 5) {
        *why = QStringLiteral("an item needs a kind and x y w h");
        return false;
    }
    const QString kind = tokens.at(0).toLower();
    if (kind == QLatin1String("text"))
        item->kind = BillTemplate::Item::Text;
    else if (kind == QLatin1String("box"))
        item->kind = BillTemplate::Item::Box;
    else if (kind == QLatin1String("line"))
        item->kind = BillTemplate::Item::Line;
    else {
        *why = QStringLiteral("unknown item kind \"%1\"").arg(tokens.at(0));
        return false;
    }
    // Tokens 1 to 4 fill x, y, w and h in that order, and each must parse as a number.
    double *coords[] = {&item->x, &item->y, &item->w, &item->h};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        *coords[i] = tokens.at(i + 1).toDouble(&ok);
        if (!ok) {
            *why = QStringLiteral("\"%1\" is not a length").arg(tokens.at(i + 1));
            return false;
        }
    }
    for (qsizetype i = 5; i < tokens.size(); ++i) {
        const QString opt = tokens.at(i);
        // Everything after the first "=" is the value, lowercased; an option with no "=" has an
        // empty value.
        const QString key = opt.section(u'=', 0, 0).toLower();
        const QString value = opt.section(u'=', 1).toLower();
        bool ok = true;
        if (key == QLatin1String("bold")) {
            item->bold = true;
        } else if (key == QLatin1String("align")) {
            const Qt::Alignment h = value == QLatin1String("center")  ? Qt::AlignHCenter
                                    : value == QLatin1String("right") ? Qt::AlignRight
                                                                      : Qt::AlignLeft;
            ok = value == QLatin1String("center") || value == QLatin1String("right") ||
                 value == QLatin1String("left");
            // The vertical alignment is always centred; only the horizontal part comes from the
            // option.
            item->align = h | Qt::AlignVCenter;
        } else if (key == QLatin1String("size")) {
            item->size = value.toDouble(&ok);
        } else if (key == QLatin1String("spacing")) {
            item->spacing = value.toDouble(&ok);
        } else {
            ok = false;
        }
        if (!ok) {
            *why = QStringLiteral("unknown option \"%1\"").arg(opt);
            return false;
        }
    }
    return true;
}

} // namespace

bool BillTemplate::load(const QString &path, BillTemplate *out, QString *error) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("%1: %2").arg(path, f.errorString());
        return false;
    }
    // The decoder reports invalid bytes through hasError, so a file in another encoding is refused
    // instead of being read with replacement characters.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(f.readAll());
    if (utf8.hasError()) {
        if (error)
            *error = QStringLiteral("%1: not UTF-8 text").arg(path);
        return false;
    }
    QString why;
    if (!parse(text, out, &why)) {
        if (error)
            *error = path + QStringLiteral(": ") + why;
        return false;
    }
    return true;
}

bool BillTemplate::parse(const QString &text, BillTemplate *out, QString *error) {
    *out = BillTemplate();
    enum { None, Page, Header, Band, Footer } section = None;
    // CRLF, CR and LF all end a line, so line numbers in errors match the file whatever its line
    // endings.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (int n = 0; n < lines.size(); ++n) {
        QString line = lines.at(n).trimmed();
        // A UTF-8 byte-order mark can only come before the first line.
        if (n == 0 && line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        auto fail = [&](const QString &why) {
            if (error)
                *error = QStringLiteral("line %1: %2").arg(n + 1).arg(why);
            return false;
        };
        // Section names are case-blind; a bracketed line that names no known section is an error.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            const QString name = line.mid(1, line.size() - 2).trimmed().toLower();
            if (name == QLatin1String("page"))
                section = Page;
            else if (name == QLatin1String("header"))
                section = Header;
            else if (name == QLatin1String("band"))
                section = Band;
            else if (name == QLatin1String("footer"))
                section = Footer;
            else
                return fail(QStringLiteral("unknown section ") + line);
            continue;
        }
        // Counts as a setting only with "=", no "|" and no space before the "=". "height = 7" is a
        // setting, while "text 0 0 10 5 size=9" is not, because "text 0 0 10 5 size" has spaces.
        const bool setting = line.contains(u'=') && !line.contains(u'|') &&
                             line.section(u'=', 0, 0).trimmed().indexOf(u' ') < 0;
        // Every [page] line must be a setting, while [band] mixes settings and items. A setting in
        // [header] or [footer] falls through to parseItem and fails there.
        if (section == Page || (section == Band && setting)) {
            if (!setting)
                return fail(QStringLiteral("expected name = value"));
            const QString key = line.section(u'=', 0, 0).trimmed().toLower();
            const QString value = line.section(u'=', 1).trimmed();
            bool ok = true;
            if (section == Page && key == QLatin1String("size"))
                out->pageSize = value;
            else if (section == Page && key == QLatin1String("orientation"))
                out->landscape = value.compare(QLatin1String("landscape"), Qt::CaseInsensitive) == 0;
            else if (section == Page && key == QLatin1String("margin"))
                out->margin = value.toDouble(&ok);
            else if (section == Page && key == QLatin1String("font"))
                out->font = value;
            else if (section == Band && key == QLatin1String("height"))
                out->bandHeight = value.toDouble(&ok);
            else if (section == Band && key == QLatin1String("top"))
                out->bandTop = value.toDouble(&ok);
            else
                return fail(QStringLiteral("unknown setting ") + key);
            if (!ok)
                return fail(QStringLiteral("\"%1\" is not a number").arg(value));
            continue;
        }
        // An item before the first section heading has no list to go into.
        if (section == None)
            return fail(QStringLiteral("item outside a section"));
        Item item;
        QString why;
        if (!parseItem(line, &item, &why))
            return fail(why);
        (section == Header ? out->header : section == Band ? out->band : out->footer).append(item);
    }
    // Checked after all lines, since the height may be set anywhere in [band] or left at its
    // default; this error carries no line number.
    if (out->bandHeight <= 0)
        return error ? (*error = QStringLiteral("the band height must be positive"), false) : false;
    return true;
}

// The maximum of y + h over the items, with a negative height counted as 0; an empty list gives 0.
// Example: items at y 5 h 7 and at y 20 h -3 give max(12, 20) = 20.
double BillTemplate::bottomOf(const QList<Item> &items) {
    double b = 0;
    for (const Item &i : items)
        b = qMax(b, i.y + qMax(0.0, i.h));
    return b;
}
