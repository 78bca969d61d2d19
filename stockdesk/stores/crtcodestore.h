#pragma once

#include <QString>
#include <QStringList>

class TdmPublic;

// The barcodes made for labels: serials of counter 5 (tabAuthor) and the record of every printed
// barcode in tabCrtCode.
class CrtCodeStore {
public:
    explicit CrtCodeStore(TdmPublic &dm) : dm_(dm) {}

    // The next `count` barcode serials in seven digits: counter 5 raised by `count` in one
    // statement, so the block is this workstation's alone; after 9999999 comes 0000000.
    bool takeSerials(int count, QStringList *out, QString *error) const;

    // Records the barcodes in order, in one transaction of a few statements. Returns how many were
    // recorded: all of them, or those before the first that the database refused (`error` says
    // why); those are kept, the refused one and the rest are not.
    int record(const QStringList &codes, QString *error) const;

private:
    TdmPublic &dm_;
};
