#include "gbk.h"
#include "portnames.h"
#include "programfolder.h"
#include "testsupport.h"

#include <QtTest>

using kit::Gbk;

class TestKitBase : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void gbkRoundTrip()
    {
        const QString text = QStringLiteral("线轴ABC北京");
        const QByteArray bytes = Gbk::encode(text);
        QCOMPARE(bytes.left(4), QByteArray("\xCF\xDF\xD6\xE1"));
        QCOMPARE(bytes.size(), 11);
        QCOMPARE(Gbk::decode(bytes), text);
    }

    void fitBytes_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("pad right") << "AB" << 4 << false << QByteArray("AB  ");
        QTest::newRow("pad left") << "AB" << 4 << true << QByteArray("  AB");
        QTest::newRow("cut ascii") << "ABCDEF" << 3 << false << QByteArray("ABC");
        QTest::newRow("no split") << "A北京" << 4 << false << Gbk::encode(u"A北") + ' ';
        QTest::newRow("exact") << "北京" << 4 << false << Gbk::encode(u"北京");
        QTest::newRow("zero") << "北京" << 0 << false << QByteArray();
    }
    void fitBytes()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, left);
        QFETCH(QByteArray, expected);
        QCOMPARE(Gbk::fitText(text, width, left), expected);
    }

    void programFolderIsCaseBlind()
    {
        testsupport::ScratchHome home;
        QCOMPARE(kit::ProgramFolder::path(), home.path());
        home.writeFile(QStringLiteral("RK.TXT"), "x");
        home.writeFile(QStringLiteral("DB/Templates.frf"), "y");
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("Rk.txt")), home.file(QStringLiteral("RK.TXT")));
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("db/templates.FRF")),
                 home.file(QStringLiteral("DB/Templates.frf")));
        // A missing file keeps the spelling given.
        QCOMPARE(kit::ProgramFolder::filePath(QStringLiteral("temp.TXT")), home.file(QStringLiteral("temp.TXT")));
        home.writeFile(QStringLiteral("load"), "#!/bin/sh\n");
        QCOMPARE(kit::ProgramFolder::programPath(QStringLiteral("load.exe")), home.file(QStringLiteral("load")));
    }

    void portNames()
    {
        testsupport::ScratchHome home;
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("COM2")), QStringLiteral("/dev/ttyS1"));
        home.writeFile(QStringLiteral("ports.ini"), "[ports]\nCOM2=/dev/pts/7\n");
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("com2")), QStringLiteral("/dev/pts/7"));
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("COM3")), QStringLiteral("/dev/ttyS2"));
        QCOMPARE(kit::PortNames::devicePath(QStringLiteral("/dev/pts/3")), QStringLiteral("/dev/pts/3"));
    }
};

QTEST_GUILESS_MAIN(TestKitBase)
#include "tst_kitbase.moc"
