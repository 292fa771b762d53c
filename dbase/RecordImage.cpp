/*
 * Keeps records in one growing anonymous mapping. Append() copies bytes in, while Room() only
 * makes space past the end, which counts once Take() is called. Both may move the mapping, so
 * pointers obtained earlier must be fetched again.
 */
#include "dbase/RecordImage.h"

#include <cstring>
#include <sys/mman.h>
#include <utility>

#include "error/Exception.h"

namespace {

constexpr qint64 kHugePage = 2 << 20;

qint64 RoundUp(qint64 size)
{
    // 3 MiB becomes 4 MiB; an exact multiple stays as it is.
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

}   // namespace

RecordImage::RecordImage(qint64 size)
{
    Reserve(size);
    m_size = size;
}

RecordImage::~RecordImage()
{
    if (m_data)
        ::munmap(m_data, m_capacity);
}

RecordImage::RecordImage(RecordImage &&other) noexcept
{
    *this = std::move(other);
}

RecordImage &RecordImage::operator=(RecordImage &&other) noexcept
{
    if (this != &other) {
        // The old mapping goes to `other`, whose destructor unmaps it.
        std::swap(m_data, other.m_data);
        std::swap(m_size, other.m_size);
        std::swap(m_capacity, other.m_capacity);
    }
    return *this;
}

void RecordImage::Reserve(qint64 capacity)
{
    if (capacity <= m_capacity)
        return;
    // Grows by at least a quarter, so that repeated appends seldom remap: a full 8 MiB becomes 10
    // MiB.
    const qint64 rounded = RoundUp(qMax(capacity, m_capacity + m_capacity / 4));
    void *p = m_data ? ::mremap(m_data, m_capacity, rounded, MREMAP_MAYMOVE)
                     : ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    // The members are still untouched, so the old records stay valid after the throw.
    if (p == MAP_FAILED)
        throw Exception(QStringLiteral("Mémoire insuffisante pour lire la table (%1 Mo)").arg(rounded >> 20));
    ::madvise(p, rounded, MADV_HUGEPAGE);
    m_data = static_cast<char *>(p);
    m_capacity = rounded;
}

void RecordImage::Append(const QByteArray &bytes)
{
    Reserve(m_size + bytes.size());
    std::memcpy(m_data + m_size, bytes.constData(), bytes.size());
    m_size += bytes.size();
}

char *RecordImage::Room(qint64 size)
{
    Reserve(m_size + size);
    return m_data + m_size;
}
