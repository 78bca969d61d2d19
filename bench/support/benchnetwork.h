#pragma once

#include "latencyproxy.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// The networks a PostgreSQL figure is taken over: loopback, then through the latency proxy with
// a 1 ms round trip (SD_BENCH_DELAY_US each way, default 500). Sets SD_TEST_PG_PORT for the run so
// that a TestBook made inside `run` connects through the proxy; prints nothing itself.
//
//     forEachNetwork([&](const QString &label, LatencyProxy *proxy) { ... });
void forEachNetwork(const std::function<void(const QString &label, LatencyProxy *proxy)> &run);

// "sqlite", then "postgres" and "postgres+1ms" when SD_TEST_PG_HOST names a server.
QStringList benchEngines();
