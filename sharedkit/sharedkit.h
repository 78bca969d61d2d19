#pragma once

// The exports of libsharedkit.so, by name.
//
// Conventions:
// - Texts are zero-terminated GBK byte strings; a null pointer reads as "". Lengths and positions
//   count bytes, from 1.
// - A text result (const char *) belongs to the library and stays valid until the next call into
//   the library from the same thread.
// - Out-parameter texts (GetExePath, ReadINIFile) are given as `const char **`: the library sets
//   the pointer to a text it owns, valid as above. ReadINIFile leaves it untouched when it finds
//   no value.
// - Integers are 32-bit; flags are ints of which only the low byte counts; colours are 0x00BBGGRR.
// - Objects are Qt's: a canvas is a QPainter, a bitmap a QImage, a query a QSqlQuery, a list of
//   texts a QStringList (GBK texts are decoded into it). SpliteString returns a new list that the
//   caller deletes.
// - Paths use "/"; "\" is accepted as a separator too. GetExePath ends with "/".
// - Success results are 1 and failure 0, also for CrtBlankFile, WriteTextFile and WriteINIFile,
//   which report a failed write so no caller takes a half-written file for a good one.

#include <stdint.h>

#define SHAREDKIT_API __attribute__((visibility("default")))

#ifdef __cplusplus
#include <QStringList>
class QImage;
class QPainter;
class QSqlQuery;
extern "C" {
#else
typedef struct QImage QImage;
typedef struct QPainter QPainter;
typedef struct QSqlQuery QSqlQuery;
typedef struct QStringList QStringList;
#endif

// Texts
SHAREDKIT_API const char *ReplaceStr(const char *text, char from, char to);
SHAREDKIT_API const char *GetSameChar(const char *text, int32_t count);
SHAREDKIT_API const char *RightSpace(const char *text, int32_t width);
SHAREDKIT_API const char *LeftBlack(const char *text, int32_t width);
SHAREDKIT_API const char *LeftZero(const char *text, int32_t width);
SHAREDKIT_API const char *DelSplithChar(const char *text);
SHAREDKIT_API const char *GetShortDirName(const char *path);
SHAREDKIT_API const char *DelFormat(const char *text, int32_t removeCommas);
SHAREDKIT_API const char *FormatMyStr(const char *text);
SHAREDKIT_API const char *JionNOandName(const char *number, const char *name);
SHAREDKIT_API const char *ReturnNo(const char *text);
SHAREDKIT_API const char *returnName(const char *text);
SHAREDKIT_API QStringList *SpliteString(const char *text, const char *separator);
SHAREDKIT_API const char *GetAllDirID(const char *code);
SHAREDKIT_API int32_t AnlyQx(const char *text, int32_t position);
SHAREDKIT_API const char *NumToUpper(double amount);
SHAREDKIT_API uint32_t SpecialColor(int32_t index);
SHAREDKIT_API const char *StrToEncrypt(const char *text, int32_t mode);

// Numbers
SHAREDKIT_API int32_t IsInteger(const char *text, int32_t nonNegative);
SHAREDKIT_API int32_t Isnumeric(const char *text, int32_t nonNegative);
SHAREDKIT_API int32_t CompareRgtInt(const char *text, int32_t limit);
SHAREDKIT_API int32_t myHexToDec(const char *text);
SHAREDKIT_API const char *myHexToStr(const char *text);
SHAREDKIT_API const char *myStrToHex(const char *text);
SHAREDKIT_API const char *EncodeInt(int32_t value);
SHAREDKIT_API const char *DisCodeInt(const char *code);

// Files, folders, system
SHAREDKIT_API void GetExePath(const char **path);
SHAREDKIT_API const char *myGetComputerName(void);
SHAREDKIT_API int32_t myGetFileSize(const char *fileName);
SHAREDKIT_API int32_t MakeMyDir(const char *path);
SHAREDKIT_API int32_t CrtBlankFile(const char *fileName);
SHAREDKIT_API int32_t WriteTextFile(const char *fileName, const char *line);
SHAREDKIT_API void DoDeleteDir(const char *folder);
SHAREDKIT_API void DoCopyDir(const char *source, const char *target);
SHAREDKIT_API int32_t WriteINIFile(const char *fileName, const char *key, const char *value);
SHAREDKIT_API int32_t ReadINIFile(const char *fileName, const char *key, const char **value);
SHAREDKIT_API int32_t PrinterExist(void);
SHAREDKIT_API int32_t RunSql(QSqlQuery *query, const char *sql, int32_t execute);

// Drawing. The rectangle is left, top, right, bottom with right and bottom outside it.
// ExDrawText's flags: 0x1 centres the text, 0x2 aligns it right.
// CopyPicture converts the source to 24 bits per pixel (QImage::Format_RGB888) when width > 1,
// height > 1 and the source has pixels; it leaves the target alone (stockdesk's own copy resamples).
SHAREDKIT_API void MyDrawText(QPainter *canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const char *text, uint32_t fontColour, uint32_t fillColour, int32_t bold);
SHAREDKIT_API void ExDrawText(QPainter *canvas, int32_t left, int32_t top, int32_t right, int32_t bottom,
                              const char *text, uint32_t fontColour, uint32_t fillColour, int32_t bold,
                              int32_t flags);
SHAREDKIT_API void CopyPicture(int32_t width, int32_t height, QImage *source, QImage *target);

// Pinyin initials
SHAREDKIT_API char GetCharInd(const char *text);
SHAREDKIT_API const char *GetChinaPY(const char *text);
SHAREDKIT_API int32_t FindClntByPY(QStringList *list, const char *typed, int32_t byInitials);

#ifdef __cplusplus
}
#endif
