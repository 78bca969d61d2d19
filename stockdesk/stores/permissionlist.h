#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// An account's permission list (tabPower.Qx): three-digit codes, each followed by a comma.
class PermissionList {
public:
    // One tick box of the permission dialog.
    struct Box {
        QString code;
        QString tab;
        QString caption;
    };

    // Every part between commas, a last part without a comma behind it included; empty parts
    // skipped. "101,102," and "101,102" give the same codes.
    static QStringList parse(const QString &qx);

    // The tabs of the permission dialog, left to right.
    static QStringList tabs();
    // The boxes of one tab in the order they are shown.
    static QList<Box> boxes(const QString &tab);
    // Every box, tab by tab, in the order a saved list is written.
    static QList<Box> saveOrder();

    // The list to store for the ticked codes: the save order, each code followed by a comma.
    // Codes that have no box (306, 307, 409, 110) cannot be granted here and are dropped.
    static QString build(const QSet<QString> &ticked);
};
