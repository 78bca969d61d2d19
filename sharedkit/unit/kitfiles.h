#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// File, folder, INI and system functions of the utility unit. Paths are local paths ("/").
namespace sharedkit {

// A path received as GBK bytes, with "\" taken as the folder separator.
QString localPath(QByteArrayView gbkPath);

// The program folder with a trailing "/".
QString GetExePath();
// The host name, at most 15 bytes.
QByteArray myGetComputerName();
// Size in bytes (low 32 bits), or -1 when the file cannot be opened for reading.
qint32 myGetFileSize(const QString &fileName);
// 0 when a file or folder of that name exists, else the system's error number. Creates nothing.
int MakeMyDir(const QString &path);
// Creates the file empty (an existing one is emptied); false when that fails.
bool CrtBlankFile(const QString &fileName);
// Appends the line and CR LF, creating the file if needed. On a failed write the file is put back
// to its former length and false is returned, so no half line is left behind.
bool WriteTextFile(const QString &fileName, QByteArrayView line);
// Deletes the folder and everything in it; symbolic links are removed, never followed. Refuses
// an empty path and the root. Failures are ignored.
void DoDeleteDir(const QString &folder);
// Copies the source tree into the target, creating it; files replace existing ones (written
// whole, then renamed) and are left writable. Linked folders are skipped. A target inside the
// source, also through links or "..", is refused: nothing is copied or created. Failures are
// ignored.
void DoCopyDir(const QString &source, const QString &target);

// Section "Local" of a GBK INI file; a relative name is a file of the program folder. Keys compare
// without letter case. Keys or values that would break the file's lines are refused (false).
bool WriteINIFile(const QString &fileName, QByteArrayView key, QByteArrayView value);
// The value of `key` in section "Local", or nullopt when the file or the key is missing.
std::optional<QByteArray> readIniValue(const QString &fileName, QByteArrayView key);
// False when the file or the key is missing; otherwise sets `value` and returns value != "Error".
bool ReadINIFile(const QString &fileName, QByteArrayView key, QByteArray *value);

} // namespace sharedkit
