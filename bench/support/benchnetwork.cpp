/*
 * Runs a benchmark body once over loopback, then, when SD_TEST_PG_HOST is set and the proxy
 * starts, once more through a LatencyProxy. For that second run it points the host and port
 * variables at the proxy and puts both back afterwards. benchEngines lists the database engines to
 * time.
 */
#include "benchnetwork.h"

#include <QByteArray>

void forEachNetwork(const std::function<void(const QString &label, LatencyProxy *proxy)> &run) {
    const QByteArray host = qgetenv("SD_TEST_PG_HOST");
    const QByteArray port = qgetenv("SD_TEST_PG_PORT");
    run(QStringLiteral("loopback"), nullptr);
    if (host.isEmpty())
        return;
    bool ok = false;
    int delay = qEnvironmentVariableIntValue("SD_BENCH_DELAY_US", &ok);
    if (!ok)
        delay = 500;
    LatencyProxy proxy(host.toStdString(), port.isEmpty() ? 5432 : port.toInt(), delay);
    if (!proxy.start())
        return;
    qputenv("SD_TEST_PG_HOST", "127.0.0.1");
    qputenv("SD_TEST_PG_PORT", QByteArray::number(proxy.port()));
    // The label shows the round trip as twice the one-way delay: the default 500 µs gives "rtt 1.0
    // ms".
    run(QStringLiteral("rtt %1 ms").arg(2.0 * delay / 1000.0, 0, 'f', 1), &proxy);
    qputenv("SD_TEST_PG_HOST", host);
    qputenv("SD_TEST_PG_PORT", port);
}

QStringList benchEngines() {
    QStringList e{QStringLiteral("sqlite")};
    if (!qEnvironmentVariableIsEmpty("SD_TEST_PG_HOST"))
        e << QStringLiteral("postgres");
    return e;
}
