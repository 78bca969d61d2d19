/*
 * Gives the row IDs of CommandTable's commands as named constants, for a window that opens another
 * window by its command. Each string is the id of one row in CommandTable::commands(), and find()
 * returns null for a string that matches no row.
 */
#pragma once

#include <QString>

// The IDs of the main window's commands (CommandTable), for windows that open another window by
// its command. The table itself holds captions, codes, shortcuts and targets.
namespace CommandId {
inline const QString Copy = QStringLiteral("Copy");
inline const QString Look = QStringLiteral("Look");
inline const QString DuctIn = QStringLiteral("DuctIn");
inline const QString DuctInBack = QStringLiteral("DuctInBack");
// LeadOut and SendOut name hidden rows: they have no menu entry, yet find() still returns them
// with their code and shortcut.
inline const QString LeadOut = QStringLiteral("LeadOut");
inline const QString SendOut = QStringLiteral("SendOut");
inline const QString Order = QStringLiteral("Order");
inline const QString CrtCode = QStringLiteral("CrtCode");
inline const QString Product = QStringLiteral("Product");
inline const QString Client = QStringLiteral("Client");
inline const QString Manager = QStringLiteral("Manager");
inline const QString Supplier = QStringLiteral("Supplier");
inline const QString Place = QStringLiteral("Place");
// Both journals open TfrmDBTab, and the window tells them apart only by kind 3 or 4.
inline const QString JournalIn = QStringLiteral("JournalIn");
inline const QString JournalOut = QStringLiteral("JournalOut");
inline const QString JournalLeadOut = QStringLiteral("JournalLeadOut");
inline const QString JournalSendOut = QStringLiteral("JournalSendOut");
inline const QString Movement = QStringLiteral("Movement");
inline const QString StorageDetail = QStringLiteral("StorageDetail");
inline const QString ItemHistory = QStringLiteral("ItemHistory");
inline const QString StockOverview = QStringLiteral("StockOverview");
inline const QString ScanSetup = QStringLiteral("ScanSetup");
inline const QString Stocktake = QStringLiteral("Stocktake");
inline const QString Uploads = QStringLiteral("Uploads");
inline const QString BookCheck = QStringLiteral("BookCheck");
inline const QString Exit = QStringLiteral("Exit");
} // namespace CommandId
