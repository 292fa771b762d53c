#include "dbase/TableScan.h"

#include <algorithm>

TableScan::TableScan(const QString &path, const QStringList &required)
    : m_path(TableReading::Resolved(path)), m_required(required)
{
    // A pack in progress is waited for before the file is opened: opened
    // first, the old table would be read with the new memo file.
    m_presence.HoldShared(m_path);
    m_dbf.OpenForReading(m_path);
}

TableScan::~TableScan() = default;

void TableScan::Begin(bool texts)
{
    // The header and the memo file as they stand now that the file is
    // locked: the table may have changed since it was opened.
    const qint64 size = m_dbf.Size();
    m_header = TableReading::ReadHeader(m_dbf, size, m_path, m_required);
    TableReading::CheckNothingPastCount(m_dbf, m_header, size, m_path);
    m_texts.reset();
    m_memo = TableReading::OpenMemo(m_header, m_path);
    m_memoFields = TableReading::MemoFields(m_header);
    m_memoBlocks = m_memo ? m_memo->BlockCount() : 0;
    m_starts.clear();
    m_startsKnown = false;
    m_nextStartHint = 0;
    if (texts && m_memo)
        m_texts = std::make_unique<ReadAhead>(m_memo->File(), m_memo->File().Size());
}

QByteArrayView TableScan::Text(int record, int field, const char *bytes, NoticeSink &notices)
{
    const DbfField &f = m_header.fields[field];
    quint32 block = 0;
    if (!m_memo || !MemoFile::ParsePointer(bytes + f.offset, f.length, f.binaryMemoPointer, &block) || block == 0)
        return {};
    QByteArrayView text;
    if (m_texts && m_memo->ShortText(*m_texts, block, &text))
        return text;
    if (!m_startsKnown)
        GatherStarts();
    m_text = TableReading::TextAt(*m_memo, block, TableReading::NextStart(m_starts, block, &m_nextStartHint), record,
                                  notices);
    return m_text;
}

void TableScan::GatherStarts()
{
    // Every record: those the scan has passed were checked and do not throw;
    // the others are checked before their texts are read.
    m_starts.reserve(size_t(m_header.recordCount) * size_t(m_memoFields.size()));
    Pass([&](int record, const char *bytes) {
        TableReading::CheckPointers(bytes, quint32(record), m_memoFields, *m_memo, m_memoBlocks, m_path, &m_starts);
    });
    std::sort(m_starts.begin(), m_starts.end());
    m_startsKnown = true;
}
