#pragma once

#include <QStringList>

// rezin.dat: one line a file kind, the upper-case file name followed directly by its description
// ("RK.TXT" then the words the status line shows while that file arrives).
class DescriptionList {
public:
    static constexpr int LineBytes = 39;
    static constexpr int DescriptionBytes = 19;

    // Loads rezin.dat from `folder` when it is there; an absent file leaves the list empty.
    void load(const QString &folder);
    void clear() { lines_.clear(); }
    void setLines(const QStringList &lines);
    const QStringList &lines() const { return lines_; }

    // Without lines the name comes back unchanged. Otherwise `name` is capitalised in place and the
    // rest of the first line beginning with it is returned, or the name as received when no line
    // matches.
    QString describe(QString &name) const;

private:
    QStringList lines_;
};
