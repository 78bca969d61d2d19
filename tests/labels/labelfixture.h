#pragma once

#include "dmpublic.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QStringList>
#include <QTest>

#include <algorithm>

// What the label tests read labels back with: zbarimg (zbar-tools) decodes barcodes from images,
// pdftotext and pdftoppm (poppler-utils) read and rasterise PDF pages. scripts/deps.sh installs
// them; a missing tool fails the test rather than skipping it.
namespace labelfixture {

inline QString tool(const QString &name) {
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        qWarning("%s is not installed (scripts/deps.sh installs it)", qPrintable(name));
    return path;
}

// Runs a tool to its end; its standard output, or a null array when it could not run.
inline QByteArray runTool(const QString &name, const QStringList &args, int *exitCode = nullptr,
                          int timeoutMs = 240000) {
    const QString program = tool(name);
    if (program.isEmpty())
        return {};
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        return {};
    }
    if (exitCode)
        *exitCode = p.exitCode();
    QByteArray out = p.readAllStandardOutput();
    if (out.isNull())
        out = QByteArray("");
    return out;
}

// Every symbol zbarimg finds in the image files, as "CODE-128:0000001", one file after the other
// (a file without a symbol adds nothing).
inline QStringList decode(const QStringList &imageFiles) {
    const QByteArray out = runTool(QStringLiteral("zbarimg"), QStringList{QStringLiteral("-q")} + imageFiles);
    QStringList symbols;
    for (const QString &line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
        symbols << line.trimmed();
    return symbols;
}

inline QStringList decode(const QImage &image, const QString &file) {
    if (!image.save(file))
        return {QStringLiteral("cannot save ") + file};
    return decode(QStringList{file});
}

inline QStringList sorted(QStringList l) {
    std::sort(l.begin(), l.end());
    return l;
}

inline QStringList code128(const QStringList &values) {
    QStringList out;
    for (const QString &v : values)
        out << QStringLiteral("CODE-128:") + v;
    return out;
}

// The text of each page of a PDF file.
inline QStringList pdfPages(const QString &pdf) {
    QStringList pages =
        QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")})).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The pages of a PDF file as PNG images at `dpi`, in page order.
inline QStringList rasterise(const QString &pdf, const QString &folder, int dpi) {
    QDir().mkpath(folder);
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-gray"),
                                         QStringLiteral("-png"), pdf, folder + QStringLiteral("/page")});
    QStringList files = QDir(folder).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (QString &f : files)
        f = folder + u'/' + f;
    return files;
}

// The shipped layout files, copied into the program folder of the test.
inline bool copyShippedLayouts(const testsupport::ScratchHome &home) {
    for (const QString &name : {QStringLiteral("QvTecLib.ini"), QStringLiteral("QvTecLib2.ini")}) {
        QFile::remove(home.file(name));
        if (!QFile::copy(testsupport::sourceDir() + QStringLiteral("/stockdesk/files/") + name,
                         home.file(name)))
            return false;
    }
    return true;
}

// A statement on the book's connection, outside the code under test.
inline bool exec(TdmPublic *dm, const QString &sql) {
    QSqlQuery q(dm->database());
    if (!q.exec(sql)) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(TdmPublic::errorText(q)));
        return false;
    }
    return true;
}

// The barcodes recorded in tabCrtCode, first first.
inline QStringList recorded(TdmPublic *dm) {
    QStringList out;
    QSqlQuery q(dm->database());
    q.exec(QStringLiteral("SELECT tmpCode FROM tabCrtCode ORDER BY ID"));
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Makes the book refuse one barcode in tabCrtCode, as a failing disk or a constraint would.
inline bool refuseInsertOf(TdmPublic *dm, const QString &code, bool postgres) {
    if (postgres)
        return exec(dm, QStringLiteral(
                            "CREATE FUNCTION refuse_code() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                            "IF NEW.tmpCode = '%1' THEN RAISE EXCEPTION 'refused %1'; END IF; "
                            "RETURN NEW; END $$")
                            .arg(code)) &&
               exec(dm, QStringLiteral("CREATE TRIGGER refuse_code BEFORE INSERT ON tabCrtCode FOR EACH ROW "
                                       "EXECUTE FUNCTION refuse_code()"));
    return exec(
        dm, QStringLiteral("CREATE TRIGGER refuse_code BEFORE INSERT ON tabCrtCode WHEN NEW.tmpCode = '%1' "
                           "BEGIN SELECT RAISE(ABORT, 'refused %1'); END")
                .arg(code));
}

} // namespace labelfixture
