/*
 * Reads and writes one Config.ini book line. fromLine splits the line with the shared text-field
 * splitter and picks each value by its key. toLine quotes each key=value pair only where needed
 * and joins the pairs with commas.
 */
#include "recbook.h"

#include "readtextcolumn.h"

QStringList RecBook::splitFields(QStringView line) {
    // Config.ini lines follow the text-file field rules (commas, blanks end unquoted values,
    // quotes); a NUL counts as a blank here.
    QString text = line.toString();
    // Turns NUL into a blank so that it ends an unquoted field, as other blanks do.
    text.replace(QChar(0), u' ');
    return deskkit::splitTextLine(text);
}

QString RecBook::valueOf(const QStringList &fields, QStringView key) {
    for (const QString &f : fields) {
        const qsizetype eq = f.indexOf(u'=');
        // Only the text before the first '=' is the key, so a value may itself hold '='; the first
        // matching field wins.
        if (eq >= 0 && QStringView(f).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return f.mid(eq + 1);
    }
    return {};
}

QString RecBook::quoteField(const QString &field) {
    bool needsQuotes = false;
    for (QChar c : field) {
        // Blanks, control characters, commas and quotes all force quotes, matching what would end
        // or split an unquoted field on reading.
        if (c.unicode() <= 0x20 || c == u',' || c == u'"') {
            needsQuotes = true;
            break;
        }
    }
    if (!needsQuotes)
        return field;
    QString quoted = field;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

RecBook RecBook::fromLine(QStringView line) {
    const QStringList f = splitFields(line);
    RecBook b;
    b.BookNo = valueOf(f, u"BookNo");
    b.Company = valueOf(f, u"Company");
    b.StartDate = valueOf(f, u"StartDate");
    b.SvrName = valueOf(f, u"SvrName");
    b.SvrDB = valueOf(f, u"SvrDB");
    b.SvrUser = valueOf(f, u"SvrUser");
    b.SvrPass = valueOf(f, u"SvrPass");
    b.fSvrName = valueOf(f, u"fSvrName");
    b.fSvrDB = valueOf(f, u"fSvrDB");
    b.fSvrUser = valueOf(f, u"fSvrUser");
    b.fSvrPass = valueOf(f, u"fSvrPass");
    return b;
}

QString RecBook::toLine() const {
    // fSvrName, fSvrUser and fSvrPass are not written, so a line read back leaves them empty. The
    // lower-case "svr" keys still match on reading, because valueOf ignores letter case.
    const QList<std::pair<QString, QString>> pairs{
        {QStringLiteral("BookNo"), BookNo},       {QStringLiteral("Company"), Company},
        {QStringLiteral("StartDate"), StartDate}, {QStringLiteral("svrName"), SvrName},
        {QStringLiteral("svrDB"), SvrDB},         {QStringLiteral("svrUser"), SvrUser},
        {QStringLiteral("svrPass"), SvrPass},     {QStringLiteral("fsvrDB"), fSvrDB},
    };
    QStringList fields;
    for (const auto &[key, value] : pairs)
        fields << quoteField(key + u'=' + value);
    return fields.join(u',');
}
