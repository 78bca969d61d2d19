#include "recbook.h"

namespace {

bool isBlank(QChar c) {
    return c.unicode() <= 0x20;
}

} // namespace

QStringList RecBook::splitFields(QStringView line) {
    QStringList fields;
    const qsizetype n = line.size();
    qsizetype i = 0;
    while (i < n && isBlank(line[i]))
        ++i;
    while (i < n) {
        QString field;
        if (line[i] == u'"') {
            // Quoted: runs to the closing quote; an unclosed quote takes the rest of the line.
            ++i;
            while (i < n) {
                if (line[i] == u'"') {
                    if (i + 1 < n && line[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += line[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(line[i]) && line[i] != u',')
                ++i;
            field = line.mid(start, i - start).toString();
        }
        fields << field;
        while (i < n && isBlank(line[i]))
            ++i;
        if (i < n && line[i] == u',') {
            ++i;
            if (i == n)
                fields << QString();
            while (i < n && isBlank(line[i]))
                ++i;
        }
    }
    return fields;
}

QString RecBook::valueOf(const QStringList &fields, QStringView key) {
    for (const QString &f : fields) {
        const qsizetype eq = f.indexOf(u'=');
        if (eq >= 0 && QStringView(f).left(eq).compare(key, Qt::CaseInsensitive) == 0)
            return f.mid(eq + 1);
    }
    return {};
}

QString RecBook::quoteField(const QString &field) {
    bool needsQuotes = false;
    for (QChar c : field) {
        if (isBlank(c) || c == u',' || c == u'"') {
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
