#include "session/dmpublic.h"
#include "messageservice.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Q.R.N"));
    QApplication::setApplicationName(QStringLiteral("Invenza"));
    TdmPublic dm;
    dmPublic = &dm;
    return 0;
}
