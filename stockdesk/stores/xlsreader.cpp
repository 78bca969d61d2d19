#include "xlsreader.h"

#include <QFile>

#include <freexl.h>

bool XlsReader::read(const QString &path, int columns) {
    rows_.clear();
    const void *handle = nullptr;
    const QByteArray name = QFile::encodeName(path);
    int rc = freexl_open(name.constData(), &handle);
    if (rc != FREEXL_OK) {
        if (handle)
            freexl_close(handle);
        return fail(QStringLiteral("freexl_open failed (%1)").arg(rc));
    }
    struct Closer {
        const void *h;
        ~Closer() { freexl_close(h); }
    } closer{handle};

    if ((rc = freexl_select_active_worksheet(handle, 0)) != FREEXL_OK)
        return fail(QStringLiteral("no first sheet (%1)").arg(rc));
    unsigned int rows = 0;
    unsigned short cols = 0;
    if ((rc = freexl_worksheet_dimensions(handle, &rows, &cols)) != FREEXL_OK)
        return fail(QStringLiteral("sheet dimensions unreadable (%1)").arg(rc));
    const int use = qMin(int(cols), columns);
    for (unsigned int r = 0; r < rows; ++r) {
        for (int c = 0; c < use; ++c) {
            FreeXL_CellValue v;
            if ((rc = freexl_get_cell_value(handle, r, static_cast<unsigned short>(c), &v)) != FREEXL_OK) {
                if (rows_.size() > r)
                    rows_.resize(r); // the damaged row is dropped whole
                return fail(QStringLiteral("cell %1/%2 unreadable (%3)").arg(r + 1).arg(c + 1).arg(rc));
            }
            QString text;
            switch (v.type) {
            case FREEXL_CELL_INT:
                text = QString::number(v.value.int_value);
                break;
            case FREEXL_CELL_DOUBLE:
                text = numberText(v.value.double_value);
                break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT:
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                text = QString::fromUtf8(v.value.text_value);
                break;
            default:
                break;
            }
            if (!text.isEmpty())
                setCell(int(r), c, text);
        }
    }
    return true;
}
