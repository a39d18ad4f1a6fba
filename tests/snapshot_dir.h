// Where the Qt tests put the pictures they render: build/tests/snapshots (the test programs'
// folder), or MORVANE_SNAPSHOT_DIR. Never the system's temporary folder: a picture kept for
// looking at stays inside the build.
#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QString>

inline QString SnapshotDir() {
  const QByteArray dir = qgetenv("MORVANE_SNAPSHOT_DIR");
  const QString path = dir.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/snapshots")
                                     : QString::fromLocal8Bit(dir);
  QDir().mkpath(path);
  return path;
}
