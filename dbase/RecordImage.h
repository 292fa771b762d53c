#pragma once
// The bytes of a table's records in memory: one anonymous mapping, asked for
// in huge pages, so that reading 100,000 films costs a few page faults rather
// than tens of thousands (each one dear on a virtual machine).
#include <QByteArray>
#include <QtGlobal>

class RecordImage
{
public:
    RecordImage() = default;
    explicit RecordImage(qint64 size);   // uninitialised bytes; throws when out of memory
    ~RecordImage();
    RecordImage(RecordImage &&other) noexcept;
    RecordImage &operator=(RecordImage &&other) noexcept;
    RecordImage(const RecordImage &) = delete;
    RecordImage &operator=(const RecordImage &) = delete;

    char *Data() { return m_data; }
    const char *Data() const { return m_data; }
    qint64 Size() const { return m_size; }
    void Append(const QByteArray &bytes);
    // Room for `size` more bytes past the records, to be built in place and
    // then taken in with Take(); untouched by anything else meanwhile.
    char *Room(qint64 size);
    void Take(qint64 size) { m_size += size; }

private:
    void Reserve(qint64 capacity);
    char *m_data = nullptr;
    qint64 m_size = 0;
    qint64 m_capacity = 0;
};
