#pragma once

// Reading printed pages back as pictures: a page of a PDF rendered by pdftoppm, and where the
// ink lies on it. Rules are the long horizontal lines of a table; a text row is the ink between
// two of them.

#include <QImage>
#include <QList>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace pageink {

inline bool dark(const QImage &img, int x, int y) {
    return qGray(img.pixel(x, y)) < 160;
}

// Page `page` (from 1) at `dpi`; a null image when pdftoppm is missing or fails.
inline QImage renderPage(const QString &pdf, int page, int dpi) {
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    QTemporaryDir dir;
    if (tool.isEmpty() || !dir.isValid())
        return {};
    QProcess p;
    const QString n = QString::number(page);
    p.start(tool, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-f"), n, QStringLiteral("-l"),
                   n, QStringLiteral("-singlefile"), QStringLiteral("-png"), pdf,
                   dir.filePath(QStringLiteral("page"))});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QImage(dir.filePath(QStringLiteral("page.png"))).convertToFormat(QImage::Format_RGB32);
}

// The smallest rectangle holding every dark pixel of `area`; empty when there is none.
inline QRect inkBox(const QImage &img, const QRect &area) {
    QRect box;
    const QRect a = area.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (dark(img, x, y))
                box = box.united(QRect(x, y, 1, 1));
    return box;
}

// Rows of `area` holding a dark run at least `minRun` pixels long, runs of such rows merged into
// one rule given by its first and last row.
struct Rule {
    int top = 0, bottom = 0;
};
inline QList<Rule> rules(const QImage &img, const QRect &area, int minRun) {
    QList<Rule> out;
    const QRect a = area.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y) {
        int run = 0, longest = 0;
        for (int x = a.left(); x <= a.right(); ++x) {
            run = dark(img, x, y) ? run + 1 : 0;
            longest = qMax(longest, run);
        }
        if (longest < minRun)
            continue;
        if (!out.isEmpty() && out.last().bottom == y - 1)
            out.last().bottom = y;
        else
            out.append({y, y});
    }
    return out;
}

// The ink of the text between two rules: the rows strictly between them, without the columns
// that are dark from top to bottom (the vertical lines of the cells).
inline QRect textInk(const QImage &img, int left, int right, const Rule &above, const Rule &below) {
    const int top = above.bottom + 1, bottom = below.top - 1;
    QList<bool> line(right - left + 1, false);
    for (int x = left; x <= right; ++x) {
        bool all = bottom >= top;
        for (int y = top; y <= bottom && all; ++y)
            all = dark(img, x, y);
        line[x - left] = all;
    }
    QRect box;
    for (int x = left; x <= right; ++x) {
        const int i = x - left;
        // A cell line and the pixels beside it, which antialiasing greys.
        if (line[i] || (i > 0 && line[i - 1]) || (i + 1 < line.size() && line[i + 1]))
            continue;
        for (int y = top; y <= bottom; ++y)
            if (dark(img, x, y))
                box = box.united(QRect(x, y, 1, 1));
    }
    return box;
}

} // namespace pageink
