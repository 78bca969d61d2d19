#pragma once

#include "labellayout.h"
#include "labeltarget.h"

#include <QString>
#include <QStringList>

#include <memory>

class QPainter;
class QPrinter;
class QWidget;

// The label library of the label window: the four operations of the maker's library
// (QV_LoadFormatFile, QV_SetFieldValue, QV_PrintLabel, QV_PreviewLabel) over layout files of the
// program folder, drawn by LabelRenderer. Labels printed between beginJob() and endJob() go out
// as one print job, one page a label, so a batch reaches the printer (or one PDF file) whole.
//
//     LabelLibrary lib;
//     if (!lib.loadFormatFile("QvTecLib.ini") || !lib.beginJob(target)) -> lib.lastError()
//     lib.setFieldValue(1, "0000001"); ...; lib.printLabel();
//     lib.endJob();
class LabelLibrary {
public:
    LabelLibrary();
    ~LabelLibrary();
    LabelLibrary(const LabelLibrary &) = delete;
    LabelLibrary &operator=(const LabelLibrary &) = delete;

    // QV_LoadFormatFile: the layout file of that name in the program folder (letter case
    // ignored). A missing or broken file leaves no layout loaded: printLabel() then prints
    // nothing. False with the reason in lastError().
    bool loadFormatFile(const QString &fileName);
    // QV_SetFieldValue: field 1 to 4; other numbers are ignored.
    void setFieldValue(int field, const QString &value);
    // QV_PrintLabel: `copies` labels with the current fields into the open job. False (nothing
    // printed) without a layout or an open job.
    bool printLabel(int copies = 1);
    // QV_PreviewLabel: the current label as it will print on `target`, in the preview window.
    // False (nothing shown) without a layout.
    bool previewLabel(const LabelTarget &target, QWidget *parent);

    // Opens a print job on the target, its first page sized for the loaded layout.
    bool beginJob(const LabelTarget &target);
    // Sends the job. A job without a label is called off: no empty page reaches the printer and
    // no PDF file stays behind. False when the printer refused it.
    bool endJob();
    bool inJob() const { return painter_ != nullptr; }
    int labelsInJob() const { return labels_; }
    // The PDF file the last job wrote; empty for a printer or when the job was called off.
    QString jobFile() const { return jobFile_; }

    // Whether the symbology of every barcode field can carry the current value.
    bool checkFields(QString *error) const;

    bool loaded() const { return loaded_; }
    const LabelLayout &layout() const { return layout_; }
    QStringList fields() const { return fields_; }
    QString lastError() const { return error_; }

private:
    bool fail(const QString &why);

    LabelLayout layout_;
    bool loaded_ = false;
    QStringList fields_{QString(), QString(), QString(), QString()};
    std::unique_ptr<QPrinter> printer_;
    std::unique_ptr<QPainter> painter_;
    QSizeF pageMm_;
    int labels_ = 0;
    QString jobFile_;
    QString error_;
};
