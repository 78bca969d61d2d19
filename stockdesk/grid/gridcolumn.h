#pragma once

#include <QColor>
#include <QString>

// How a list shows one field of its query: fixed caption and width, whether it is hidden, how
// numbers read, and what its footer says.
struct GridColumn {
    enum class Footer { None, Count, Sum };

    QString caption; // empty: the field name
    int width = 80;
    bool hidden = false;
    QString displayFormat; // numbers, e.g. ",0.00;-,0.00"; empty: the value as it stands
    Footer footer = Footer::None;
    QString footerFormat; // Count: text with "#" for the count; Sum: number pattern
    QString countFormat;  // Count: number pattern of the count (",0" groups thousands); empty: digits
    // Sum columns: non-empty shows the group's sum on each group row as "<caption>:<sum>" in
    // this number pattern.
    QString groupFormat;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    QColor background;     // invalid: the view's own
    bool checkBox = false; // shows "1" as a ticked box, "0" as an empty one, no value as no box
    bool editable = false; // the user types into its cells (the view needs edit triggers)

    static GridColumn counted(const QString &caption, int width) {
        GridColumn c;
        c.caption = caption;
        c.width = width;
        c.footer = Footer::Count;
        c.footerFormat = QStringLiteral("记录为: #");
        return c;
    }
    static GridColumn plain(const QString &caption, int width) {
        GridColumn c;
        c.caption = caption;
        c.width = width;
        return c;
    }
    static GridColumn hiddenColumn() {
        GridColumn c;
        c.hidden = true;
        return c;
    }
};
