// The C layer of libsharedkit.so: converts the byte-string arguments and hands over to the unit.

#include "sharedkit.h"

#include "gbk.h"
#include "kitconfig.h"
#include "kitdraw.h"
#include "kitfiles.h"
#include "kitnumber.h"
#include "kitpinyin.h"
#include "kitsystem.h"
#include "kittext.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPrinterInfo>
#include <QSqlQuery>
#include <cstdio>

namespace {

// Texts handed out stay valid until the next call from the same thread.
thread_local QByteArray t_result;

// Moves the bytes into this thread's t_result and returns its data, so the pointer stays valid
// until the next give() on the same thread replaces the buffer.
const char *give(QByteArray bytes) {
    t_result = std::move(bytes);
    return t_result.constData(); // never null: an empty QByteArray gives ""
}

// A null pointer reads as ""; otherwise the view runs up to the terminating zero byte.
QByteArrayView in(const char *text) {
    return text ? QByteArrayView(text) : QByteArrayView("");
}

// The GBK path is decoded, and localPath turns every backslash into "/".
QString path(const char *text) {
    return sharedkit::localPath(in(text));
}

// Only the low byte counts: 0x100 is false and 0x101 is true.
bool flag(int32_t value) {
    return (value & 0xFF) != 0;
}

// Re-encodes each decoded entry of the caller's list to GBK, so the unit matches the typed bytes
// against byte strings.
QList<QByteArray> encoded(const QStringList &list) {
    QList<QByteArray> out;
    out.reserve(list.size());
    for (const QString &s : list)
        out.append(kit::Gbk::encode(s));
    return out;
}

// Right and bottom lie outside the rectangle: left 10, top 20, right 110, bottom 50 gives a 100 x
// 30 rectangle at (10, 20).
QRect rectOf(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return QRect(left, top, right - left, bottom - top);
}

// Characters without an initial are skipped, and at most kExportPinyinMax (255) initials are
// returned.
sharedkit::PinyinOptions exportPinyin() {
    return {sharedkit::NoInitial::Skip, sharedkit::config::kExportPinyinMax};
}

} // namespace

extern "C" {

// Each text export below reads its arguments through in(), calls the unit function of the same
// name and hands the GBK result out through give().
const char *ReplaceStr(const char *text, char from, char to) {
    return give(sharedkit::ReplaceStr(in(text), from, to));
}
const char *GetSameChar(const char *text, int32_t count) {
    return give(sharedkit::GetSameChar(in(text), count));
}
const char *RightSpace(const char *text, int32_t width) {
    return give(sharedkit::RightSpace(in(text), width));
}
const char *LeftBlack(const char *text, int32_t width) {
    return give(sharedkit::LeftBlack(in(text), width));
}
const char *LeftZero(const char *text, int32_t width) {
    return give(sharedkit::LeftZero(in(text), width));
}
const char *DelSplithChar(const char *text) {
    return give(sharedkit::DelSplithChar(in(text)));
}
const char *GetShortDirName(const char *p) {
    return give(sharedkit::GetShortDirName(in(p)));
}
const char *DelFormat(const char *text, int32_t removeCommas) {
    return give(sharedkit::DelFormat(in(text), flag(removeCommas)));
}
const char *FormatMyStr(const char *text) {
    return give(sharedkit::FormatMyStr(in(text)));
}
const char *JionNOandName(const char *number, const char *name) {
    return give(sharedkit::JionNOandName(in(number), in(name)));
}
const char *ReturnNo(const char *text) {
    return give(sharedkit::ReturnNo(in(text)));
}
const char *returnName(const char *text) {
    return give(sharedkit::returnName(in(text)));
}

// The list is allocated here and belongs to the caller, who deletes it; each byte part is decoded
// from GBK before it is appended.
QStringList *SpliteString(const char *text, const char *separator) {
    auto *list = new QStringList;
    for (const QByteArray &part : sharedkit::SpliteString(in(text), in(separator)))
        list->append(kit::Gbk::decode(part));
    return list;
}

const char *GetAllDirID(const char *code) {
    return give(sharedkit::GetAllDirID(in(code)));
}
int32_t AnlyQx(const char *text, int32_t position) {
    return sharedkit::AnlyQx(in(text), position);
}
const char *NumToUpper(double amount) {
    return give(sharedkit::NumToUpper(amount));
}
uint32_t SpecialColor(int32_t index) {
    return sharedkit::SpecialColor(index);
}
const char *StrToEncrypt(const char *text, int32_t mode) {
    return give(sharedkit::StrToEncrypt(in(text), mode));
}

// The unit's bool results come back as 1 or 0.
int32_t IsInteger(const char *text, int32_t nonNegative) {
    return sharedkit::IsInteger(in(text), flag(nonNegative));
}
int32_t Isnumeric(const char *text, int32_t nonNegative) {
    return sharedkit::Isnumeric(in(text), flag(nonNegative));
}
int32_t CompareRgtInt(const char *text, int32_t limit) {
    return sharedkit::CompareRgtInt(in(text), limit);
}
int32_t myHexToDec(const char *text) {
    return sharedkit::myHexToDec(in(text));
}
const char *myHexToStr(const char *text) {
    return give(sharedkit::myHexToStr(in(text)));
}
const char *myStrToHex(const char *text) {
    return give(sharedkit::myStrToHex(in(text)));
}
const char *EncodeInt(int32_t value) {
    return give(sharedkit::EncodeInt(value));
}
const char *DisCodeInt(const char *code) {
    return give(sharedkit::DisCodeInt(in(code)));
}

// give() runs even when p is null, so this thread's previous result text is replaced in either
// case.
void GetExePath(const char **p) {
    const char *folder = give(kit::Gbk::encode(sharedkit::GetExePath()));
    if (p)
        *p = folder;
}

const char *myGetComputerName(void) {
    return give(sharedkit::myGetComputerName());
}
int32_t myGetFileSize(const char *fileName) {
    return sharedkit::myGetFileSize(path(fileName));
}
int32_t MakeMyDir(const char *p) {
    return sharedkit::MakeMyDir(path(p));
}
int32_t CrtBlankFile(const char *fileName) {
    return sharedkit::CrtBlankFile(path(fileName));
}
int32_t WriteTextFile(const char *fileName, const char *line) {
    return sharedkit::WriteTextFile(path(fileName), in(line));
}
void DoDeleteDir(const char *folder) {
    sharedkit::DoDeleteDir(path(folder));
}
void DoCopyDir(const char *source, const char *target) {
    sharedkit::DoCopyDir(path(source), path(target));
}
int32_t WriteINIFile(const char *fileName, const char *key, const char *value) {
    return sharedkit::WriteINIFile(path(fileName), in(key), in(value));
}

// Returns 0 and leaves *value untouched when the file cannot be read or the key is absent; a found
// value is handed out, and the result is 1 unless that value is exactly "Error".
int32_t ReadINIFile(const char *fileName, const char *key, const char **value) {
    const auto read = sharedkit::readIniValue(path(fileName), in(key));
    if (!read)
        return 0;
    if (value)
        *value = give(*read);
    return *read != "Error";
}

int32_t PrinterExist(void) {
    // Message boxes need a widget application in the host; a host without one gets the text on
    // standard error instead of a crash.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance())) {
        // An empty problem text means a printer is installed, which yields 1.
        const QString problem = sharedkit::printerProblem(QPrinterInfo::availablePrinterNames());
        if (!problem.isEmpty())
            std::fprintf(stderr, "%s\n", problem.toLocal8Bit().constData());
        return problem.isEmpty();
    }
    // With a widget application present, the unit shows any message box itself, without a parent
    // window.
    return sharedkit::PrinterExist(nullptr);
}

// The SQL is decoded from GBK, and no parameters are bound, so this export cannot fill "?"
// placeholders.
int32_t RunSql(QSqlQuery *query, const char *sql, int32_t execute) {
    return sharedkit::RunSql(query, kit::Gbk::decode(in(sql)), flag(execute));
}

// Both colours arrive as 0x00BBGGRR and are converted before drawing; the unit takes the font
// colour first, then the fill.
void MyDrawText(QPainter *canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, const char *text,
                uint32_t fontColour, uint32_t fillColour, int32_t bold) {
    sharedkit::MyDrawText(canvas, rectOf(left, top, right, bottom), kit::Gbk::decode(in(text)),
                          sharedkit::colorFromBgr(fontColour), sharedkit::colorFromBgr(fillColour),
                          flag(bold));
}

// flags pass through unchanged: 0x1 centres the text, 0x2 aligns it right, and other bits are
// ignored.
void ExDrawText(QPainter *canvas, int32_t left, int32_t top, int32_t right, int32_t bottom, const char *text,
                uint32_t fontColour, uint32_t fillColour, int32_t bold, int32_t flags) {
    sharedkit::ExDrawText(canvas, rectOf(left, top, right, bottom), kit::Gbk::decode(in(text)),
                          sharedkit::colorFromBgr(fontColour), sharedkit::colorFromBgr(fillColour),
                          flag(bold), flags);
}

// The unit's true or false result is dropped, and the target is never touched.
void CopyPicture(int32_t width, int32_t height, QImage *source, QImage *target) {
    sharedkit::CopyPicture(width, height, source, target);
}

char GetCharInd(const char *text) {
    return sharedkit::GetCharInd(in(text));
}
const char *GetChinaPY(const char *text) {
    return give(sharedkit::GetChinaPY(in(text), exportPinyin()));
}

// A null list gives -1 without calling the unit.
int32_t FindClntByPY(QStringList *list, const char *typed, int32_t byInitials) {
    if (!list)
        return -1;
    return sharedkit::FindClntByPY(encoded(*list), in(typed), flag(byInitials), exportPinyin());
}

} // extern "C"
