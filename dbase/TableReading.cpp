/*
 * Turns a path and the files behind it into what a table needs before its records can be used: a
 * resolved name, a parsed header, an opened memo file and checked pointers into it. The functions
 * keep no state of their own; results are returned or put in the caller's vector and hint. Damage
 * to the table's structure is thrown as an Exception, whereas a damaged text is posted as a notice
 * and what was read of it returned. The block numbers gathered by CheckPointers(), once sorted,
 * let NextStart() find where a text must end, which bounds the read in TextAt().
 */
#include "dbase/TableReading.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <sys/stat.h>

#include "dbase/MemoFile.h"
#include "dbase/Notices.h"
#include "files/PosixFile.h"
#include "files/SystemError.h"
#include "error/Exception.h"

namespace TableReading {

// The canonical path has links and relative parts resolved, so two spellings of one file give the
// same string.
QString Resolved(const QString &path)
{
    QFileInfo info(path);
    if (!info.exists()) {
        const QString other = PosixFile::FindIgnoringCase(info.path(), info.fileName());
        if (!other.isEmpty())
            info = QFileInfo(other);
        if (!info.exists()) {
            // exists() is also false when a folder may not be searched, so stat() is asked for the
            // reason: only a missing file or folder is reported as not found.
            struct stat st;
            const int error = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? 0 : errno;
            if (error && error != ENOENT && error != ENOTDIR)
                throw Exception(
                    QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2").arg(path, SystemReason(error)));
            throw Exception(QStringLiteral("Le fichier « %1 » est introuvable").arg(path));
        }
    }
    return info.canonicalFilePath();
}

DbfHeader ReadHeader(const PosixFile &dbf, qint64 fileSize, const QString &path, const QStringList &required)
{
    const QByteArray first = dbf.ReadAt(0, 32);
    const int headerLength = DbfHeader::HeaderLengthOf(first);
    // The fixed first 32 bytes tell how long the whole header is; a longer one is read again from
    // the start, so that Parse() gets it in one piece.
    const QByteArray head = headerLength > first.size() ? dbf.ReadAt(0, headerLength) : first;
    DbfHeader header = DbfHeader::Parse(head, fileSize, path);
    const QString columns = header.ColumnFault(required, path);
    if (!columns.isEmpty())
        throw Exception(columns);
    return header;
}

void CheckNothingPastCount(const PosixFile &dbf, const DbfHeader &header, qint64 fileSize, const QString &path)
{
    // Only our own interrupted inserts leave records there, and those are
    // marked deleted: a live one means the count is wrong (another program,
    // or a copy cut short), and then nothing may be written until the table
    // is mended.
    const qint64 counted = qint64(header.headerLength) + qint64(header.recordCount) * header.recordLength;
    // The division drops a partial record: with a header of 100 bytes and 10 records of 50,
    // counted is 600, so a file of 601 bytes gives 0 and one of 725 gives 2.
    const qint64 past = (fileSize - counted) / header.recordLength;
    if (past <= 0)
        return;
    qint64 present = 0;
    bool live = false;
    constexpr qint64 kBatch = 256;
    for (qint64 first = 0; first < past; first += kBatch) {
        const qint64 n = qMin(kBatch, past - first);
        const QByteArray bytes = dbf.ReadAt(counted + first * header.recordLength, n * header.recordLength);
        const DbfHeader::PastCount batch = header.RecordsPast(bytes.constData(), bytes.size());
        // The walk goes on after a live record is found, because the message gives the total
        // present.
        present += batch.present;
        live = live || batch.live;
        if (batch.present < n)
            break;
    }
    if (live)
        throw Exception(QStringLiteral("Le fichier « %1 » est endommagé : son en-tête compte %2 fiches, mais "
                                       "le fichier en contient %3. Rien n'y a été écrit ; faites corriger le "
                                       "nombre de fiches de l'en-tête avant de l'utiliser avec Filmorel")
                            .arg(path)
                            .arg(header.recordCount)
                            .arg(qint64(header.recordCount) + present));
}

std::unique_ptr<MemoFile> OpenMemo(const DbfHeader &header, const QString &path)
{
    if (!header.HasMemo())
        return nullptr;
    // Set by Find(), and used to open the file instead of the kind the header announces.
    MemoKind kind;
    const QString memoPath = MemoFile::Find(path, header.memoKind, &kind);
    if (memoPath.isEmpty()) {
        const QFileInfo info(path);
        const QString expected =
            info.dir().filePath(info.completeBaseName() + (header.memoKind == MemoKind::FoxPro ? ".fpt" : ".dbt"));
        throw Exception(QStringLiteral("Le fichier mémo « %1 » est introuvable : les descriptions de la table "
                                       "« %2 » ne peuvent pas être lues")
                            .arg(expected, path));
    }
    return std::make_unique<MemoFile>(kind, memoPath);
}

// The pointers lead into `header.fields`: they hold only while that header lives and its list is
// unchanged.
QVector<const DbfField *> MemoFields(const DbfHeader &header)
{
    QVector<const DbfField *> fields;
    for (const DbfField &field : header.fields)
        if (field.IsMemo())
            fields.append(&field);
    return fields;
}

// `number` counts from 0, the messages from 1. `starts` may be null; otherwise blocks are appended
// in the order met, repeats included, so the caller must sort them before NextStart().
void CheckPointers(const char *record, quint32 number, const QVector<const DbfField *> &memoFields,
                   const MemoFile &memo, quint64 blocks, const QString &path, std::vector<quint32> *starts)
{
    // A pointer beyond the memo file means one of the two files is damaged
    // (or they do not belong together).
    for (const DbfField *field : memoFields) {
        quint32 block = 0;
        if (!MemoFile::ParsePointer(record + field->offset, field->length, field->binaryMemoPointer, &block))
            throw Exception(QStringLiteral("Le fichier « %1 » est endommagé : la fiche %2 a un renvoi "
                                           "illisible vers la colonne %3")
                                .arg(path)
                                .arg(number + 1)
                                .arg(field->name));
        // Blocks count from 0: with 10 blocks, 9 is accepted and 10 refused.
        if (block >= blocks)
            throw Exception(QStringLiteral("Le fichier mémo « %1 » est endommagé : la fiche %2 renvoie "
                                           "au bloc %3, au-delà de la fin du fichier")
                                .arg(memo.Path())
                                .arg(number + 1)
                                .arg(block));
        if (starts && block != 0)
            starts->push_back(block);
    }
}

// `starts` must be sorted. With {3, 5, 5, 9}, block 5 and a hint of 1, both 5s are skipped, 9 is
// returned and the hint becomes 3, ready for a walk in block order. Block 9 has no successor and
// is returned itself.
quint32 NextStart(const std::vector<quint32> &starts, quint32 block, size_t *hint)
{
    size_t next = *hint;
    if (next < starts.size() && starts[next] == block) {
        while (next < starts.size() && starts[next] == block)
            ++next;
    } else {
        // A stale hint costs only this binary search, since it is used just when it points at
        // `block`.
        next = size_t(std::upper_bound(starts.begin(), starts.end(), block) - starts.begin());
    }
    *hint = next;
    return next == starts.size() ? block : starts[next];
}

QByteArray TextAt(const MemoFile &memo, quint32 block, quint32 next, int record, NoticeSink &notices)
{
    QString damage;
    // The difference is 0 when no later text is known; `next` must not be below `block`, or the
    // unsigned subtraction would wrap.
    const QByteArray text = memo.Read(block, next - block, &damage);
    if (!damage.isEmpty())
        notices.Post(QStringLiteral("La description de la fiche n° %1 est endommagée dans « %2 » (%3) : "
                                    "seul ce qui en est lisible est montré")
                         .arg(record + 1)
                         .arg(memo.Path(), damage));
    // A null array becomes an empty one that is not null.
    return text.isNull() ? QByteArray("") : text;
}

}   // namespace TableReading
