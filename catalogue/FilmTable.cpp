#include "catalogue/FilmTable.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "catalogue/CodePage.h"
#include "platform/Exception.h"

namespace FilmTable {

const QStringList &ColumnNames()
{
    static const QStringList names = {"Film", "Affiche", "Descrip", "Type",
                                      "Ranger", "ImgSon", "Qualiter", "Dispo"};
    return names;
}

const QVector<Column> &Layout()
{
    static const QVector<Column> layout = {
        {"Film", 'C', 100},    {"Affiche", 'C', 254}, {"Descrip", 'M', 10}, {"Type", 'C', 30},
        {"Ranger", 'C', 50},   {"ImgSon", 'C', 30},   {"Qualiter", 'C', 10}, {"Dispo", 'C', 100},
    };
    return layout;
}

namespace {

void PutLe16(QByteArray &b, int at, int v)
{
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void PutLe32(QByteArray &b, int at, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

void Save(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw Exception(QStringLiteral("Impossible d'écrire le fichier « %1 » : %2").arg(path, file.errorString()));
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

} // namespace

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
    dbf[1] = static_cast<char>(date.year() - 1900);
    dbf[2] = static_cast<char>(date.month());
    dbf[3] = static_cast<char>(date.day());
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

    QByteArray dbt(512, '\0');
    quint32 nextBlock = 1;
    dbf.reserve(headerLength + qint64(count) * recordLength + 1);
    for (int r = 0; r < count; ++r) {
        const QStringList values = row(r);
        QByteArray record(recordLength, ' ');
        int offset = 1;
        for (int i = 0; i < columns.size(); ++i) {
            const Column &c = columns[i];
            const QByteArray bytes = Encode(values.value(i), c.name);
            if (c.type == 'M') {
                if (!bytes.isEmpty()) {
                    const QByteArray pointer = QByteArray::number(nextBlock).rightJustified(10, ' ');
                    record.replace(offset, 10, pointer);
                    QByteArray text = bytes + "\x1A\x1A";
                    text.append(QByteArray((512 - text.size() % 512) % 512, '\0'));
                    dbt.append(text);
                    nextBlock += text.size() / 512;
                }
                offset += 10;
            } else {
                if (bytes.size() > c.width)
                    throw Exception(QStringLiteral("La valeur « %1 » est trop longue pour la colonne %2 "
                                                   "(%3 caractères au plus)")
                                        .arg(values.value(i), c.name)
                                        .arg(c.width));
                record.replace(offset, bytes.size(), bytes);
                offset += c.width;
            }
        }
        dbf.append(record);
    }
    dbf.append('\x1A');
    PutLe32(dbt, 0, nextBlock);
    dbt[16] = 0x03;   // dBASE III+ marks its memo files so

    Save(dbfPath, dbf);
    if (hasMemo) {
        const QFileInfo info(dbfPath);
        Save(info.path() + "/" + info.completeBaseName() + ".dbt", dbt);
    }
}

} // namespace FilmTable
