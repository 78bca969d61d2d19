#pragma once

#include <QString>

// dt900.set: the line speed as decimal text. Only 19200 and 38400 are spoken; anything else, or
// no file, means 19200. A missing file is created holding "19200"; a wrong value is left alone.
class LineSpeedFile {
public:
    static constexpr int DefaultSpeed = 19200;

    // Reads (and when missing creates) dt900.set in `folder`.
    static int read(const QString &folder);
    // The speed a file's bytes select.
    static int parse(const QByteArray &bytes);
};
