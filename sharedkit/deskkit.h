#pragma once

// stockdesk's own copy of the utility functions it calls, returning QString values. They run the
// same code as the exported library (texts go through GBK, so byte widths count GBK bytes), with
// the differences stockdesk needs: CopyPicture also resamples (Lanczos3), MyDrawText takes a
// rectangle, GetChinaPY marks a character without an initial with a NUL character, and fixed
// widths never split a double-byte character.

#include "readtextcolumn.h"
#include "splitbarcode.h"

#include <QChar>
#include <QColor>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariantList>

class QImage;
class QPainter;
class QSqlQuery;
class QWidget;

namespace deskkit {

// 0x00BBGGRR, as colours are stored, to QColor.
QColor colourFromBgr(quint32 bgr);

// Does nothing unless width > 1, height > 1 and the source has pixels; otherwise converts the
// source to 24 bits per pixel and makes the target a 24-bit width x height picture of the source,
// resampled with the Lanczos3 filter.
void CopyPicture(int width, int height, QImage &source, QImage &target);
// True when a printer is installed; otherwise shows the reason (caption "错误") and returns false.
bool PrinterExist(QWidget *parent = nullptr);
// Fills `rect`, then draws `text` on one line, vertically centred, 2 pixels in from the sides;
// bold when asked (otherwise the painter's font style stays).
void MyDrawText(QPainter &canvas, const QRect &rect, const QString &text, bool bold, const QColor &fillColour,
                const QColor &fontColour);
// Deletes the first "￥" and, with `removeCommas`, every ",".
QString DelFormat(const QString &text, bool removeCommas);
// Padded on the left with blanks / "0" to `width` GBK bytes; a longer text is cut to `width`
// bytes (a blank standing in for a double-byte character that would be split).
QString LeftBlack(const QString &text, int width);
QString LeftZero(const QString &text, int width);
QString GetSameChar(const QString &text, int count);
// The program folder, with a trailing "/".
QString GetExePath();
bool CrtBlankFile(const QString &fileName);
// Appends the line (GBK) and CR LF; false when the write failed, the file then keeps its former
// contents.
bool WriteTextFile(const QString &fileName, const QString &line);
bool IsInteger(const QString &text, bool nonNegative = false);
bool Isnumeric(const QString &text, bool nonNegative = false);
// Closes the query and runs `sql` with `params` bound to its "?" placeholders; `execute` false
// requires a result set. No message on failure.
bool RunSql(QSqlQuery &query, const QString &sql, bool execute, const QVariantList &params = {});
// Initial of the first character, or QChar(0).
QChar GetCharInd(const QString &text);
QString GetChinaPY(const QString &text);
// Index of the best entry for what the user typed, or -1.
int FindClntByPY(const QStringList &list, const QString &typed, bool byInitials);

} // namespace deskkit
