#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

#include <mutex>

// The idempotency keys of the batches already held, with the answer each got, kept in a file
// (one line a key: key, tab, the answer as compact JSON) so that a server restarted between a
// batch and its resend still knows it. A line is appended whole and flushed to disk before the
// answer goes out; a line cut short by a crash is passed over on reading.
class ScanKeys {
public:
    explicit ScanKeys(const QString &path) : path_(path) {}

    // Reads the kept keys; a missing file is an empty store. False with `error`.
    bool load(QString *error);
    // The answer the key got, or empty when it is new.
    QByteArray answer(const QString &key);
    // Keeps the key with its answer. False with `error` (the batch is held: the caller still
    // answers, a resend is then held again, which holds each barcode once anyway).
    bool remember(const QString &key, const QByteArray &answer, QString *error);

    // A key as the page makes it: 8 to 64 letters, digits, '-' or '_'.
    static bool isValidKey(const QString &key);

private:
    QString path_;
    std::mutex mutex_;
    QHash<QString, QByteArray> answers_;
};
