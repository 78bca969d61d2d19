/*
 * Thin wrappers that let desk code call sharedkit helpers with QString and references. Text
 * arguments are turned into bytes with Gbk::encode, and text results are turned back with
 * Gbk::decode. The pinyin helpers share one set of options, kDeskPinyin. Pictures are resized by
 * resampleLanczos3, falling back to Qt's smooth scaling.
 */
#include "deskkit.h"

#include "gbk.h"
#include "kitdraw.h"
#include "kitfiles.h"
#include "kitnumber.h"
#include "kitpinyin.h"
#include "kitsystem.h"
#include "kittext.h"
#include "lanczos.h"
#include "waitcursor.h"

#include <QImage>
#include <QPainter>
#include <QSqlQuery>

namespace deskkit {

namespace {

using kit::Gbk;

// stockdesk's initials keep a place for every character.
constexpr sharedkit::PinyinOptions kDeskPinyin{sharedkit::NoInitial::Nul, -1};

} // namespace

QColor colourFromBgr(quint32 bgr) {
    return sharedkit::colorFromBgr(bgr);
}

// Shows a wait cursor while it runs. When sharedkit::CopyPicture returns false, target is left as
// that call left it and no resampling is done.
void CopyPicture(int width, int height, QImage &source, QImage &target) {
    sharedkit::WaitCursor wait;
    if (!sharedkit::CopyPicture(width, height, &source, &target))
        return;
    // Resamples source, not the result in target, to exactly width by height.
    const QImage resampled = resampleLanczos3(source, width, height);
    if (!resampled.isNull())
        target = resampled;
    else // libvips could not do it: still the size asked, so the layout holds
        target = source.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB888);
}

bool PrinterExist(QWidget *parent) {
    return sharedkit::PrinterExist(parent);
}

// sharedkit takes the font colour before the fill colour, with bold last, so the arguments are
// passed in a different order from this function's parameters.
void MyDrawText(QPainter &canvas, const QRect &rect, const QString &text, bool bold, const QColor &fillColour,
                const QColor &fontColour) {
    sharedkit::MyDrawText(&canvas, rect, text, fontColour, fillColour, bold);
}

// The text goes through Gbk::encode and comes back through Gbk::decode, so sharedkit works on
// bytes. The same applies to the text wrappers below.
QString DelFormat(const QString &text, bool removeCommas) {
    return Gbk::decode(sharedkit::DelFormat(Gbk::encode(text), removeCommas));
}

QString LeftBlack(const QString &text, int width) {
    return Gbk::decode(sharedkit::LeftBlack(Gbk::encode(text), width, sharedkit::Cut::WholeChars));
}

QString LeftZero(const QString &text, int width) {
    return Gbk::decode(sharedkit::LeftZero(Gbk::encode(text), width, sharedkit::Cut::WholeChars));
}

QString GetSameChar(const QString &text, int count) {
    return Gbk::decode(sharedkit::GetSameChar(Gbk::encode(text), count));
}

QString GetExePath() {
    return sharedkit::GetExePath();
}

bool CrtBlankFile(const QString &fileName) {
    return sharedkit::CrtBlankFile(fileName);
}

bool WriteTextFile(const QString &fileName, const QString &line) {
    return sharedkit::WriteTextFile(fileName, Gbk::encode(line));
}

bool IsInteger(const QString &text, bool nonNegative) {
    return sharedkit::IsInteger(Gbk::encode(text), nonNegative);
}

bool Isnumeric(const QString &text, bool nonNegative) {
    return sharedkit::Isnumeric(Gbk::encode(text), nonNegative);
}

bool RunSql(QSqlQuery &query, const QString &sql, bool execute, const QVariantList &params) {
    return sharedkit::RunSql(&query, sql, execute, params);
}

QChar GetCharInd(const QString &text) {
    // sharedkit returns a single byte. It is read as unsigned, so the QChar has a code from 0 to
    // 255.
    return QChar(uchar(sharedkit::GetCharInd(Gbk::encode(text))));
}

QString GetChinaPY(const QString &text) {
    return Gbk::decode(sharedkit::GetChinaPY(Gbk::encode(text), kDeskPinyin));
}

// Every entry and the typed text are encoded the same way, with the same pinyin options as
// GetChinaPY. The index comes from sharedkit as it is.
int FindClntByPY(const QStringList &list, const QString &typed, bool byInitials) {
    QList<QByteArray> entries;
    entries.reserve(list.size());
    for (const QString &s : list)
        entries.append(Gbk::encode(s));
    return sharedkit::FindClntByPY(entries, Gbk::encode(typed), byInitials, kDeskPinyin);
}

} // namespace deskkit
