/*
 * Tests PasswordStore through QtTest, mostly against a file store placed in a QTemporaryDir, so
 * each slot starts with an empty store and leaves nothing behind. Each slot writes and reads
 * through a store and then checks the file directly: its permission bits, its raw bytes, or its
 * unchanged content after a failed write. Two slots change process-wide state (an environment
 * variable, or a file-size limit and a signal handler) and restore it afterwards. QtTest runs
 * roundTrip_data first and feeds each of its rows to roundTrip.
 */
#include "passwordstore.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

class TestPasswordStore : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The default path uses XDG_CONFIG_HOME when it is set and falls back to ~/.config under the
    // home directory when it is unset.
    void defaultFileFollowsXdgConfigHome() {
        QTemporaryDir config;
        const QByteArray old = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QCOMPARE(PasswordStore::defaultFilePath(), config.path() + QStringLiteral("/Invenza/bookpasswords"));
        qunsetenv("XDG_CONFIG_HOME");
        QCOMPARE(PasswordStore::defaultFilePath(),
                 QDir::homePath() + QStringLiteral("/.config/Invenza/bookpasswords"));
        // An empty saved value means the variable was unset or empty, so it is left unset.
        if (!old.isEmpty())
            qputenv("XDG_CONFIG_HOME", old);
    }

    void roundTrip_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("password");
        // The rows put non-ASCII text, blanks, '=', tabs, newlines and quote or comment characters
        // into keys and passwords, and include an empty password, so the stored format must not
        // split on any of them.
        QTest::newRow("plain") << "dscs"
                               << "Pa55word";
        QTest::newRow("chinese key and password") << "北京01"
                                                  << "口令 with blank";
        QTest::newRow("separators") << "a b=c\td"
                                    << "x y\nz=#,;\"";
        QTest::newRow("empty password") << "empty"
                                        << "";
    }
    void roundTrip() {
        QFETCH(QString, key);
        QFETCH(QString, password);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Invenza/bookpasswords"));
        PasswordStore store(PasswordStore::Backend::File, path);
        QCOMPARE(store.backend(), PasswordStore::Backend::File);
        // Reading from a store whose file does not exist yet yields no value.
        QVERIFY(!store.read(key));
        // The unrelated entry checks that replacing and removing the key under test leave other
        // entries in place.
        QVERIFY2(store.write(QStringLiteral("other"), QStringLiteral("keep")),
                 qPrintable(store.errorString()));
        QVERIFY2(store.write(key, QStringLiteral("first")), qPrintable(store.errorString()));
        QVERIFY(store.write(key, password)); // replaces
        QCOMPARE(store.read(key), std::optional<QString>(password));

        // A second store over the same file sees the same entries.
        PasswordStore again(PasswordStore::Backend::File, path);
        QCOMPARE(again.read(key), std::optional<QString>(password));
        QVERIFY(again.remove(key));
        QVERIFY(!again.read(key));
        QCOMPARE(again.read(QStringLiteral("other")), std::optional<QString>(QStringLiteral("keep")));
        // Removing a key that was never stored still reports success.
        QVERIFY(again.remove(QStringLiteral("never there")));
    }

    void fileIsOwnerOnlyAndHoldsNoClearText() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("Invenza/bookpasswords"));
        PasswordStore store(PasswordStore::Backend::File, path);
        const QString secret = QStringLiteral("Zx9-secret-口令");
        QVERIFY(store.write(QStringLiteral("dscs"), secret));
        // The 0x7077 mask keeps the owner, group and other bits and drops the
        // ReadUser/WriteUser/ExeUser bits, so only owner read and write may remain.
        QCOMPARE(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(dir.filePath(QStringLiteral("Invenza"))).permissions() & 0x7077,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // Neither the UTF-8 form of the secret nor its ASCII prefix may appear in the file's
        // bytes.
        QVERIFY(!bytes.contains(secret.toUtf8()));
        QVERIFY(!bytes.contains("Zx9-secret"));

        // A rewrite keeps the mode even when someone loosened it.
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                QFileDevice::ReadGroup | QFileDevice::ReadOther));
        // Rewriting the file resets the mode to owner read and write.
        QVERIFY(store.write(QStringLiteral("more"), QStringLiteral("x")));
        QCOMPARE(QFileInfo(path).permissions() & 0x7077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void damagedLinesAreSkipped() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bookpasswords"));
        PasswordStore store(PasswordStore::Backend::File, path);
        QVERIFY(store.write(QStringLiteral("good"), QStringLiteral("pw")));
        QFile f(path);
        QVERIFY(f.open(QIODevice::Append));
        // These are three lines that cannot be valid entries: plain text, raw high bytes, and
        // punctuation.
        f.write("not base64 at all\n\x01\x02\xff\xfe garbage\n@@@@ ####\n");
        f.close();
        QCOMPARE(store.read(QStringLiteral("good")), std::optional<QString>(QStringLiteral("pw")));
        // A write after the damaged lines must still keep the good entry.
        QVERIFY(store.write(QStringLiteral("new"), QStringLiteral("pw2")));
        QCOMPARE(store.read(QStringLiteral("good")), std::optional<QString>(QStringLiteral("pw")));
        QCOMPARE(store.read(QStringLiteral("new")), std::optional<QString>(QStringLiteral("pw2")));
    }

    void withoutSessionBusTheFileIsUsed() {
        // This check is meaningful only without a session bus, where the default store must fall
        // back to the file at the default path.
        if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus is there; the keychain may be chosen");
        QVERIFY(!PasswordStore::keychainAvailable());
        QCOMPARE(PasswordStore().backend(), PasswordStore::Backend::File);
        QCOMPARE(PasswordStore().filePath(), PasswordStore::defaultFilePath());
    }

    void shortWriteKeepsTheOldStore() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bookpasswords"));
        PasswordStore store(PasswordStore::Backend::File, path);
        QVERIFY(store.write(QStringLiteral("a"), QString(40, u'x')));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray before = f.readAll();
        f.close();

        rlimit old{};
        QVERIFY(getrlimit(RLIMIT_FSIZE, &old) == 0);
        // SIGXFSZ is ignored, so exceeding the size limit makes the write call fail instead of
        // killing the test process.
        auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = old;
        // The cap allows only 10 bytes beyond the current file, while the new entry alone carries
        // a 40-character password.
        small.rlim_cur = rlim_t(before.size() + 10);
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
        const bool ok = store.write(QStringLiteral("b"), QString(40, u'y'));
        // The limit and handler are restored before any check, so a failing check cannot leave
        // them in place.
        setrlimit(RLIMIT_FSIZE, &old);
        std::signal(SIGXFSZ, oldHandler);

        // The failed write must name the path, leave the file's bytes unchanged, and keep the old
        // entry while storing nothing new.
        QVERIFY(!ok);
        QVERIFY(store.errorString().contains(path));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), before);
        QCOMPARE(store.read(QStringLiteral("a")), std::optional<QString>(QString(40, u'x')));
        QVERIFY(!store.read(QStringLiteral("b")));
    }

    void unreadableStoreIsNotReplaced() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("bookpasswords"));
        // A directory at the store's path makes the existing store unreadable; the write must fail
        // instead of replacing it.
        QVERIFY(QDir().mkpath(path)); // a folder where the file should be
        PasswordStore store(PasswordStore::Backend::File, path);
        QVERIFY(!store.write(QStringLiteral("k"), QStringLiteral("v")));
        QVERIFY(store.errorString().contains(path));
        QVERIFY(QFileInfo(path).isDir());
    }
};

QTEST_GUILESS_MAIN(TestPasswordStore)
#include "tst_passwordstore.moc"
