#pragma once

#include "productrecord.h"

#include <QString>
#include <QStringList>

// The statements of the product editor: loading a row, the checks before a save, insert and
// update with the two pictures.
class ProductStore {
public:
    enum class Field { None, Barcode, Name, Ply, DNumber };

    // The first failing check of a save and its message; Field::None when the record may be
    // saved. `loadedNo` is the barcode the row had when loaded (modify mode).
    static Field validate(const ProductRecord &record, bool addMode, const QString &loadedNo,
                          QString *message);

    static bool barcodeExists(const QString &productNo);

    // Reads the row; stored pictures are written to Images/Temp<ext> and Images/Temp1<ext> and
    // become the record's picture files. `pictureError` tells why one could not be written.
    static bool load(int id, ProductRecord *record, QString *pictureError = nullptr);

    // Inserts and stores the chosen pictures; the new ID, or 0 when the insert failed.
    static int insert(const ProductRecord &record);
    static bool update(const ProductRecord &record);

    // The picture files that exist go into PImage / PImage2 of the row.
    static void storePictures(int id, const ProductRecord &record);

    // The code list values of TabGramCode for a type (0 地色, 1 样号), in stored order.
    static QStringList codeList(int typeId);
};
