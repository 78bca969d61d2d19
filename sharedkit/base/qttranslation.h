#pragma once

class QCoreApplication;

namespace kit {

// Qt's own texts (standard buttons, file, print and preview dialogs) in Chinese, from the
// translations Qt ships (qtbase_zh_CN.qm). False when they are not installed; the texts then stay
// English and everything else works.
bool installQtTranslations(QCoreApplication &app);

} // namespace kit
