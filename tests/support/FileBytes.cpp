/*
 * Reads and rewrites raw file bytes for the tests, going past the table engine entirely.
 */
#include "tests/support/FileBytes.h"

#include <QFile>
#include <QtTest>

QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    return f.readAll();
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

void Patch(const QString &path, qint64 offset, const QByteArray &bytes)
{
    QFile f(path);
    // ReadWrite keeps the existing bytes; WriteOnly alone would truncate the file.
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(offset));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray Le32(quint32 v)
{
    QByteArray b(4, '\0');
    // Lowest byte first: 289 (0x121) becomes 21 01 00 00.
    for (int i = 0; i < 4; ++i)
        b[i] = char((v >> (8 * i)) & 0xFF);
    return b;
}
