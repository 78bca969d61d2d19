#pragma once

#include <QString>
#include <QStringList>

// One account book as a line of Config.ini: comma-separated key=value pairs, looked up by key
// without letter case. Blanks and control characters end an unquoted field, so a value with a
// blank or a comma survives only when its pair is enclosed in double quotes.
struct RecBook {
    QString BookNo;    // 帐套代号
    QString Company;   // 公司名称
    QString StartDate; // "yyyy-mm-dd"; kept, not used further
    QString SvrName;   // server: "." or empty for the embedded engine, else "host[:port]"
    QString SvrDB;     // database
    QString SvrUser;   // login
    QString SvrPass;   // password of lines written before the protected store; new lines leave it empty
    QString fSvrName;  // financial book: kept, not used
    QString fSvrDB;
    QString fSvrUser;
    QString fSvrPass;

    // One line of the file (without its line break). An empty line gives a book with all values empty.
    static RecBook fromLine(QStringView line);

    // The line as the system writes it: BookNo, Company, StartDate, svrName, svrDB, svrUser, svrPass,
    // fsvrDB in that order. A pair whose value holds a blank, control character, comma or quote is
    // enclosed in double quotes (inner quotes doubled) so that it reads back whole.
    QString toLine() const;

    // The fields of a line: split at commas, blanks and control characters end an unquoted field,
    // a field opening with a double quote runs to its closing quote ("" stands for one quote).
    static QStringList splitFields(QStringView line);
    // The value of the first field "key=..." (key compared without letter case); empty when missing.
    static QString valueOf(const QStringList &fields, QStringView key);
    // A field as written: quoted when reading it back would otherwise cut or split it.
    static QString quoteField(const QString &field);

    bool operator==(const RecBook &) const = default;
};
