#include "catalogue/FilmTable.h"

#include <QFile>
#include <QFileInfo>
#include <QtEndian>
#include <memory>

#include "files/CodePage.h"
#include "dbase/DbfHeader.h"
#include "files/FileReplacement.h"
#include "catalogue/Film.h"
#include "dbase/MemoBlock.h"
#include "dbase/MemoFile.h"
#include "dbase/ValueEncoder.h"
#include "platform/Exception.h"

namespace FilmTable {

const QStringList &ColumnNames()
{
    static const QStringList names = [] {
        QStringList list;
        for (const FilmColumn &column : FilmColumns())
            list << QLatin1String(column.name);
        return list;
    }();
    return names;
}

const QVector<Column> &Layout()
{
    static const QVector<Column> layout = [] {
        QVector<Column> list;
        for (const FilmColumn &column : FilmColumns())
            list.append({QLatin1String(column.name), column.type, column.width});
        return list;
    }();
    return layout;
}

namespace {

void PutLe16(QByteArray &b, int at, int v)
{
    qToLittleEndian(quint16(v), b.data() + at);
}

void PutLe32(QByteArray &b, int at, quint32 v)
{
    qToLittleEndian(v, b.data() + at);
}

QByteArray Encode(const QString &value, const QString &column)
{
    QByteArray bytes;
    QString bad;
    if (!CodePage::Windows1252().Encode(value, &bytes, &bad))
        throw Exception(QStringLiteral("Le caractère « %1 » de la colonne %2 ne peut pas être enregistré "
                                       "dans la table (jeu de caractères Windows-1252)")
                            .arg(bad, column));
    return bytes;
}

}   // namespace

void Create(const QString &dbfPath, const QVector<Column> &columns, const QDate &date, int count,
            const std::function<QStringList(int)> &row)
{
    bool hasMemo = false;
    int recordLength = 1;
    for (const Column &c : columns) {
        hasMemo = hasMemo || c.type == 'M';
        recordLength += c.type == 'M' ? 10 : c.width;
    }
    const int headerLength = 32 + 32 * columns.size() + 1;

    QByteArray dbf(headerLength, '\0');
    dbf[0] = static_cast<char>(hasMemo ? 0x83 : 0x03);
    dbf.replace(1, 3, DbfHeader::DateStamp(date));
    PutLe32(dbf, 4, static_cast<quint32>(count));
    PutLe16(dbf, 8, headerLength);
    PutLe16(dbf, 10, recordLength);
    dbf[29] = 0x03;   // Windows-1252
    for (int i = 0; i < columns.size(); ++i) {
        const int at = 32 + 32 * i;
        const QByteArray name = columns[i].name.toLatin1().left(10);
        std::copy(name.begin(), name.end(), dbf.begin() + at);
        dbf[at + 11] = columns[i].type;
        dbf[at + 16] = static_cast<char>(columns[i].type == 'M' ? 10 : columns[i].width);
    }
    dbf[headerLength - 1] = '\x0D';

    // Written as they are made, so that a large table needs little memory.
    FileReplacement dbfOut(dbfPath);
    dbfOut.Write(dbf);
    const QFileInfo info(dbfPath);
    std::unique_ptr<FileReplacement> dbtOut;
    if (hasMemo)
        dbtOut = std::make_unique<FileReplacement>(info.path() + "/" + info.completeBaseName() + ".dbt");
    QByteArray dbtHeader(512, '\0');
    dbtHeader[16] = 0x03;   // dBASE III+ marks its memo files so
    if (dbtOut)
        dbtOut->Write(dbtHeader);
    quint32 nextBlock = 1;
    for (int r = 0; r < count; ++r) {
        const QStringList values = row(r);
        QByteArray record(recordLength, ' ');
        int offset = 1;
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            const QByteArray bytes = Encode(values.value(i), c.name);
            if (c.type == 'M') {
                if (!bytes.isEmpty()) {
                    record.replace(offset, 10, MemoFile::MakePointer(nextBlock, 10, false));
                    const QByteArray blocks = MemoBlock::Blocks(MemoKind::Dbase3, bytes, 512);
                    dbtOut->Write(blocks);
                    nextBlock += blocks.size() / 512;
                }
                offset += 10;
            } else {
                if (bytes.size() > c.width)
                    throw Exception(TooLongMessage(values.value(i), c.name, c.width));
                record.replace(offset, bytes.size(), bytes);
                offset += c.width;
            }
        }
        dbfOut.Write(record);
    }
    dbfOut.Write(QByteArray(1, '\x1A'));
    if (dbtOut) {
        QByteArray next(4, '\0');
        PutLe32(next, 0, nextBlock);
        dbtOut->WriteAt(0, next);
        dbtOut->Commit();
    }
    dbfOut.Commit();
}

}   // namespace FilmTable
