#pragma once
// A file's bytes, read and changed as another program would change them.
#include <QByteArray>
#include <QString>

// The whole file; empty when it cannot be read.
QByteArray ReadAll(const QString &path);
// Replaces the file's bytes.
void WriteFile(const QString &path, const QByteArray &bytes);
// Writes `bytes` over the file at `offset`, as a damaging program would.
void Patch(const QString &path, qint64 offset, const QByteArray &bytes);
// A number as the table's header stores it (four bytes, little-endian).
QByteArray Le32(quint32 v);
