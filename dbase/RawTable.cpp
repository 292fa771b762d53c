/*
 * Gives read access to a table and its memo file through pointers into their bytes, mapped when
 * possible and copied otherwise. The constructor does all the loading: table, header, then memo
 * file, stopping at the first problem and keeping it as a message. The other methods compute
 * places in those bytes from the parsed header, so HeaderOk() comes before any use of records and
 * MemoOk() before any use of texts. Pointer() gives the block that MemoText() then checks and
 * reads.
 */
#include "dbase/RawTable.h"

#include "dbase/MemoBlock.h"

#include <QFile>
#include <QtEndian>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

#include "dbase/MemoFile.h"
#include "files/PosixFile.h"
#include "error/Exception.h"

namespace {

quint32 Le32(const char *p)
{
    return qFromLittleEndian<quint32>(p);
}

}   // namespace

// Returns the start of the bytes, which live as long as `mapping` does: either its address is set,
// or its copy holds them.
const char *RawTable::Map(const QString &path, Mapping &mapping, qint64 *size)
{
    // The file layer refuses (in French, without hanging) anything that is
    // not a regular file; the mapping is then taken on that same file.
    PosixFile file;
    file.OpenForReading(path);
    const struct stat opened = file.Stat();
    *size = opened.st_size;
    if (*size > 0) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        struct stat again;
        // The path may name another file by the second opening. Device and inode must match, or
        // the bytes are read through the first handle instead.
        if (fd >= 0 && ::fstat(fd, &again) == 0 && again.st_dev == opened.st_dev && again.st_ino == opened.st_ino) {
            // Every byte is read once, in order: the pages are brought in
            // up front rather than by one fault each.
#ifdef MAP_POPULATE
            const int populate = MAP_POPULATE;
#else
            const int populate = 0;
#endif
            void *p = ::mmap(nullptr, size_t(*size), PROT_READ, MAP_SHARED | populate, fd, 0);
            if (p != MAP_FAILED) {
                mapping.address = p;
                mapping.length = *size;
            }
        }
        // A mapping stays valid after its descriptor is closed.
        if (fd >= 0)
            ::close(fd);
        if (mapping.address)
            return static_cast<const char *>(mapping.address);
    }
    // Also the way for an empty file, which mmap refuses. The size is taken again from what was
    // really read.
    mapping.copy = file.ReadAt(0, *size);
    *size = mapping.copy.size();
    return mapping.copy.constData();
}

RawTable::RawTable(const QString &dbfPath) : m_path(dbfPath)
{
    m_bytes = Map(dbfPath, m_map, &m_size);
    try {
        // Told the file is long enough, the parser checks the header alone:
        // the count against the size is ours to report, as a finding.
        const QByteArray head = QByteArray::fromRawData(m_bytes, int(qMin<qint64>(m_size, 1 << 20)));
        m_header = DbfHeader::Parse(head, m_size ? std::numeric_limits<qint64>::max() / 2 : 0, dbfPath);
    } catch (const Exception &e) {
        m_headerError = e.Message();
        return;
    }
    // No memo column leaves the memo error empty, so MemoOk() is true here although there is no
    // memo file.
    if (!m_header.HasMemo())
        return;

    m_memoPath = MemoFile::Find(dbfPath, m_header.memoKind, &m_memoKind);
    if (m_memoPath.isEmpty()) {
        m_memoError = QStringLiteral("le fichier mémo de la table (.dbt) est introuvable");
        return;
    }
    try {
        m_memoBytes = Map(m_memoPath, m_memoMap, &m_memoSize);
    } catch (const Exception &e) {
        m_memoError = QStringLiteral("le fichier mémo est illisible : %1").arg(e.Message());
        return;
    }
    if (m_memoSize < 8) {
        m_memoError = QStringLiteral("l'en-tête du fichier mémo « %1 » est incomplet").arg(m_memoPath);
        return;
    }
    m_blockSize =
        MemoFile::BlockSizeOf(m_memoKind, QByteArray::fromRawData(m_memoBytes, int(qMin<qint64>(m_memoSize, 512))));
    // The size stays 0 in that case, and FirstDataBlock() and MemoText() divide by it: neither may
    // be called unless MemoOk().
    if (m_blockSize == 0)
        m_memoError = QStringLiteral("la taille de bloc du fichier mémo « %1 » est impossible").arg(m_memoPath);
}

RawTable::~RawTable()
{
    // Only a real mapping is given back here; a copy frees itself.
    for (const Mapping *mapping : {&m_map, &m_memoMap})
        if (mapping->address)
            ::munmap(mapping->address, size_t(mapping->length));
}

RawTable::PastCount RawTable::RecordsPastCount() const
{
    // Widened before multiplying, so that a large count cannot overflow. With a header of 129
    // bytes and 10 records of 49, the counted part ends at 619; a file of 669 bytes has 50 more to
    // look at.
    const qint64 counted = qint64(m_header.headerLength) + qint64(m_header.recordCount) * m_header.recordLength;
    if (!HeaderOk() || counted >= m_size)
        return PastCount();
    return m_header.RecordsPast(m_bytes + counted, m_size - counted);
}

qint64 RawTable::RecordsInFile() const
{
    if (!HeaderOk() || m_size < m_header.headerLength)
        return 0;
    // The division drops a partial record and the end-of-file marker: (669 - 129) / 49 gives 11
    // whole records, one byte left over.
    return (m_size - m_header.headerLength) / m_header.recordLength;
}

int RawTable::RecordsReadable() const
{
    return int(qMin<qint64>(RecordsInFile(), m_header.recordCount));
}

QByteArray RawTable::RawValue(const char *record, const DbfField &field) const
{
    const QByteArrayView value = field.ValueIn(record);
    // A view without a copy: it must not outlive the bytes it points into.
    return QByteArray::fromRawData(value.data(), value.size());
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

bool RawTable::MemoText(quint32 block, qint64 limit, QByteArray *text, QString *why) const
{
    const qint64 at = qint64(block) * m_blockSize;
    // Rounded up, so a partial last block counts: 1025 bytes in blocks of 512 make 3.
    const qint64 blocks = (m_memoSize + m_blockSize - 1) / m_blockSize;
    // A pointer into the header's own blocks is refused like one past the end.
    if (block < FirstDataBlock() || at >= m_memoSize) {
        *why = QStringLiteral("pointe au bloc %1, hors du fichier mémo (%2 blocs)").arg(block).arg(blocks);
        return false;
    }
    const char *start = m_memoBytes + at;
    const qint64 available = m_memoSize - at;
    const qint64 span = limit > 0 ? qMin(limit, available) : available;
    // Given both bounds: the bytes left in the file, and the shorter span when the caller sets a
    // limit.
    const MemoBlock::Text found = MemoBlock::Find(m_memoKind, start, available, span);
    // Tested first, because a header cut short has no length to judge; the next message reads that
    // length at start + 4.
    if (found.sized && available < MemoBlock::kHeadSize) {
        *why = QStringLiteral("l'en-tête du texte au bloc %1 est coupé par la fin du fichier mémo").arg(block);
        return false;
    }
    if (found.sized && found.recorded < 0) {
        *why = QStringLiteral("le texte au bloc %1 annonce une longueur impossible (%2 octets)")
                   .arg(block)
                   .arg(Le32(start + 4));
        return false;
    }
    if (found.sized && !found.whole) {
        *why = QStringLiteral("le texte au bloc %1 annonce %2 octets, au-delà de la fin du fichier mémo")
                   .arg(block)
                   .arg(found.recorded);
        return false;
    }
    // What is left is a text closed by an end mark. A span shorter than the rest of the file means
    // that the limit stopped the search, not the end of the file.
    if (!found.whole) {
        *why = span < available
                   ? QStringLiteral("le texte au bloc %1 n'a pas de marque de fin (1A) et court dans le texte suivant")
                         .arg(block)
                   : QStringLiteral("le texte au bloc %1 n'a pas de marque de fin (1A) et court jusqu'à la fin du "
                                    "fichier mémo")
                         .arg(block);
        return false;
    }
    if (text)
        *text = QByteArray(start + found.from, found.size);
    return true;
}
