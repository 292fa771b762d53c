/*
 * Reads a table and its memo file straight from their bytes, keeping damage as messages so that
 * the rest can still be examined. The constructor maps both files and parses the header: a table
 * that cannot be opened throws, while a bad header or memo file leaves its message in
 * m_headerError or m_memoError. Field values are then cut out of a record in place. A memo field
 * goes through Pointer for its block number, then MemoText, which checks that number against the
 * memo file before reading.
 */
#include "catalogue/RawTable.h"

#include <QDir>
#include <QFileInfo>
#include <QtEndian>
#include <cstring>
#include <limits>

#include "catalogue/MemoFile.h"
#include "platform/Exception.h"

namespace {

quint32 Le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

quint32 Be32(const char *p)
{
    return qFromBigEndian<quint32>(p);
}

// Maps `file` read-only; a file too small or unmappable is read into `copy`.
const char *MapReadOnly(QFile &file, qint64 size, QByteArray &copy)
{
    if (size > 0) {
        if (uchar *p = file.map(0, size))
            return reinterpret_cast<const char *>(p);
    }
    // The pointer returned is good only while `file` and `copy` both live, which is why the
    // callers pass members for them.
    copy = file.readAll();
    return copy.constData();
}

}   // namespace

RawTable::RawTable(const QString &dbfPath) : m_path(dbfPath), m_file(dbfPath)
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Impossible de lire la table « %1 » : %2").arg(dbfPath, m_file.errorString()));
    m_size = m_file.size();
    m_bytes = MapReadOnly(m_file, m_size, m_small);
    try {
        // Told the file is long enough, the parser checks the header alone:
        // the count against the size is ours to report, as a finding.
        const QByteArray head = QByteArray::fromRawData(m_bytes, int(qMin<qint64>(m_size, 1 << 20)));
        // An empty file passes 0 instead, so it gets no such promise of length.
        m_header = DbfHeader::Parse(head, m_size ? std::numeric_limits<qint64>::max() / 2 : 0, dbfPath);
    } catch (const Exception &e) {
        m_headerError = e.Message();
        return;
    }
    if (!m_header.HasMemo())
        return;

    m_memoPath = MemoFile::Find(dbfPath, m_header.memoKind, &m_memoKind);
    if (m_memoPath.isEmpty()) {
        m_memoError = QStringLiteral("le fichier mémo de la table (.dbt) est introuvable");
        return;
    }
    m_memo.setFileName(m_memoPath);
    if (!m_memo.open(QIODevice::ReadOnly)) {
        m_memoError = QStringLiteral("le fichier mémo « %1 » est illisible : %2").arg(m_memoPath, m_memo.errorString());
        return;
    }
    m_memoSize = m_memo.size();
    m_memoBytes = MapReadOnly(m_memo, m_memoSize, m_memoSmall);
    if (m_memoSize < 8) {
        m_memoError = QStringLiteral("l'en-tête du fichier mémo « %1 » est incomplet").arg(m_memoPath);
        return;
    }
    // At most the first 512 bytes are handed over, as a view without a copy.
    m_blockSize =
        MemoFile::BlockSizeOf(m_memoKind, QByteArray::fromRawData(m_memoBytes, int(qMin<qint64>(m_memoSize, 512))));
    if (m_blockSize == 0)
        m_memoError = QStringLiteral("la taille de bloc du fichier mémo « %1 » est impossible").arg(m_memoPath);
}

// Whole records that fit after the header. The division drops a partial last one: with a header of
// 100 bytes, records of 50 and a file of 275, 175 / 50 gives 3.
qint64 RawTable::RecordsInFile() const
{
    if (!HeaderOk() || m_size < m_header.headerLength)
        return 0;
    return (m_size - m_header.headerLength) / m_header.recordLength;
}

// The smaller of what fits and what the header declares, so a count of 10 over 3 whole records
// gives 3.
int RawTable::RecordsReadable() const
{
    return int(qMin<qint64>(RecordsInFile(), m_header.recordCount));
}

// The result is a view into `record`, not a copy, and must not outlive it. Trailing blanks and
// NULs go for every field, leading blanks for numbers only: "  42 " becomes "42", but text keeps
// its indent.
QByteArray RawTable::RawValue(const char *record, const DbfField &field) const
{
    const char *p = record + field.offset;
    int size = field.length;
    while (size > 0 && (p[size - 1] == ' ' || p[size - 1] == '\0'))
        --size;
    if (field.IsNumber())
        while (size > 0 && *p == ' ') {
            ++p;
            --size;
        }
    return QByteArray::fromRawData(p, size);
}

QString RawTable::Text(const char *record, const DbfField &field) const
{
    const QByteArray raw = RawValue(record, field);
    return m_header.codePage.Decode(raw.constData(), raw.size());
}

bool RawTable::Pointer(const char *record, const DbfField &field, quint32 *block)
{
    return MemoFile::ParsePointer(record + field.offset, field.length, field.binaryMemoPointer, block);
}

// Fills `text` with a copy on success, or `why` on failure. The block size must not be zero, since
// it is a divisor here. `limit` matters only for text that ends at a 1A.
bool RawTable::MemoText(quint32 block, qint64 limit, QByteArray *text, QString *why) const
{
    // Widened before multiplying, so a high block number cannot wrap round to a valid offset.
    const qint64 at = qint64(block) * m_blockSize;
    const qint64 blocks = (m_memoSize + m_blockSize - 1) / m_blockSize;
    if (block < FirstDataBlock() || at >= m_memoSize) {
        *why = QStringLiteral("pointe au bloc %1, hors du fichier mémo (%2 blocs)").arg(block).arg(blocks);
        return false;
    }
    const char *start = m_memoBytes + at;
    const qint64 available = m_memoSize - at;
    // A dBASE IV block without this signature is read below as text ended by 1A.
    if (m_memoKind == MemoKind::FoxPro
        || (m_memoKind == MemoKind::Dbase4 && available >= 8 && std::memcmp(start, "\xFF\xFF\x08\x00", 4) == 0)) {
        if (available < 8) {
            *why = QStringLiteral("l'en-tête du texte au bloc %1 est coupé par la fin du fichier mémo").arg(block);
            return false;
        }
        const bool fox = m_memoKind == MemoKind::FoxPro;
        // FoxPro counts the text alone, high byte first; dBASE IV counts its 8-byte header too,
        // low byte first. A dBASE IV length of 20 thus means 12 bytes of text, and one of 5 gives
        // -3, refused below.
        const qint64 length = fox ? qint64(Be32(start + 4)) : qint64(Le32(start + 4)) - 8;
        if (length < 0) {
            *why = QStringLiteral("le texte au bloc %1 annonce une longueur impossible (%2 octets)")
                       .arg(block)
                       .arg(Le32(start + 4));
            return false;
        }
        if (length > available - 8) {
            *why = QStringLiteral("le texte au bloc %1 annonce %2 octets, au-delà de la fin du fichier mémo")
                       .arg(block)
                       .arg(length);
            return false;
        }
        *text = QByteArray(start + 8, int(length));
        if (!fox) {
            // Writers end the text inside the length in different ways.
            const int end = text->indexOf('\x1A');
            if (end >= 0)
                text->truncate(end);
            // With both cuts made, the earlier of the two marks ends the text.
            const int unit = text->indexOf('\x1F');
            if (unit >= 0)
                text->truncate(unit);
        }
        return true;
    }
    // dBASE III: the text runs up to its 1A.
    const qint64 span = limit > 0 ? qMin(limit, available) : available;
    // The search stops at `limit` when one is given, so a lost mark is reported rather than found
    // in a later text.
    const void *end = std::memchr(start, '\x1A', size_t(span));
    if (!end) {
        *why = span < available
                   ? QStringLiteral("le texte au bloc %1 n'a pas de marque de fin (1A) et court dans le texte suivant")
                         .arg(block)
                   : QStringLiteral("le texte au bloc %1 n'a pas de marque de fin (1A) et court jusqu'à la fin du "
                                    "fichier mémo")
                         .arg(block);
        return false;
    }
    *text = QByteArray(start, int(static_cast<const char *>(end) - start));
    return true;
}
