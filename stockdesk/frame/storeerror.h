#pragma once

#include <QString>

class QWidget;

// The box a window shows when a store reports a failed statement ("Sql语句执行错误", the engine's
// text). Stores never show it themselves.
void showStoreError(QWidget *parent, const QString &error);
