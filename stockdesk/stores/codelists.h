#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TdmPublic;

// The code lists of TabGramCode, one a TypeID: 0 the ground colours (地色, also the client
// editor's type box), 1 the sample numbers (样号), 2 the staff kinds. A list is read in its
// stored order and written back whole; the GBK text files of the code window's export and
// import are read and written here too. Nothing is shown; a failure leaves its text in error().
class CodeLists {
public:
    struct Code {
        QString code;
        QString remark;
        bool operator==(const Code &) const = default;
    };

    // The columns' sizes: longer texts are refused before anything is written.
    static constexpr int kMaxCode = 50;
    static constexpr int kMaxRemark = 255;

    explicit CodeLists(TdmPublic &dm) : dm_(dm) {}

    // The list's codes in order (RecordID).
    bool read(int typeId, QList<Code> *codes);
    // Only the code texts, for pick lists.
    bool codes(int typeId, QStringList *codes);
    // Replaces the list by these codes, numbered 0, 1, 2, ... in one transaction: all of them or,
    // when a statement fails, none, and the stored list stays as it was.
    bool save(int typeId, const QList<Code> &codes);

    // Appends the codes to the file, one a line (GBK, CR LF), creating it when it does not exist;
    // a failed write leaves the file as it was.
    static bool exportFile(const QString &path, const QStringList &codes, QString *error);
    // The codes of a text file, one a line (GBK). Blank lines are left out and counted in
    // `blankLines`; a line longer than a code may be refuses the whole file (false, with the line
    // named in `error`).
    static bool importFile(const QString &path, QStringList *codes, QString *error,
                           int *blankLines = nullptr);

    // The root texts of the three lists ("地色类型定义", "样号类型定义", "人员定义").
    static QString listName(int typeId);

    QString error() const { return error_; }

private:
    TdmPublic &dm_;
    QString error_;
};
