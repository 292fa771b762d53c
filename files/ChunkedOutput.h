#pragma once
// A file written as it is made: the bytes are built in one buffer, which goes
// out 128 KB at a time, so that the disk is already busy while the rest is
// read, and the buffer stays small enough to be in the processor's cache.
// `convert`, when given, turns each piece into the bytes written (a code
// page's text into UTF-8); pieces end only where a line does.
#include <QByteArray>
#include <QByteArrayView>
#include <cstring>
#include <functional>

#include "files/FileReplacement.h"

class ChunkedOutput
{
public:
    using Convert = std::function<QByteArray(QByteArrayView)>;
    explicit ChunkedOutput(FileReplacement &file, Convert convert = {})
        : m_file(file), m_convert(std::move(convert)), m_bytes(kChunk + 4096, Qt::Uninitialized)
    {}

    // Room for `size` more bytes at the end; SetEnd() then says how many
    // were written.
    char *Room(qsizetype size)
    {
        if (m_used + size > m_bytes.size()) {
            Flush();
            if (size > m_bytes.size())
                m_bytes.resize(size);
        }
        return m_bytes.data() + m_used;
    }
    void SetEnd(const char *end) { m_used = end - m_bytes.constData(); }
    void Append(QByteArrayView bytes)
    {
        std::memcpy(Room(bytes.size()), bytes.data(), size_t(bytes.size()));
        m_used += bytes.size();
    }
    // Once a line is whole.
    void LineEnded()
    {
        if (m_used >= kChunk)
            Flush();
    }
    void Flush()
    {
        if (m_convert) {
            m_file.Write(m_convert(QByteArrayView(m_bytes.constData(), m_used)));
        } else {
            m_file.Write(m_bytes.constData(), m_used);
        }
        m_used = 0;
    }

private:
    static constexpr qsizetype kChunk = qsizetype(128) << 10;
    FileReplacement &m_file;
    Convert m_convert;
    QByteArray m_bytes;
    qsizetype m_used = 0;
};
