#pragma once
#include <QByteArray>
#include <QIODevice>

#include "files/FileReplacement.h"
#include "error/Exception.h"

// A file replacement as a device that Qt's writers (a zip, a PDF) write
// to: a writer may go back to complete what it wrote before. A target that
// is not a regular file (a pipe, a device) is written through, never
// replaced, as the replacement does.
class ReplacementDevice final : public QIODevice
{
public:
    explicit ReplacementDevice(FileReplacement &file) : m_file(file) { open(QIODevice::WriteOnly); }
    bool isSequential() const override { return false; }
    qint64 size() const override { return m_end; }
    // A write failed: its reason is the device's error string.
    bool Failed() const { return m_failed; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        // After a failure the zip only tries to finish: nothing more goes out.
        if (m_failed)
            return -1;
        try {
            const qint64 at = pos();
            const qint64 inside = qBound<qint64>(0, m_end - at, size);
            if (inside > 0)
                m_file.WriteAt(at, QByteArray(data, inside));
            if (size > inside)
                m_file.Write(data + inside, size - inside);
            m_end = qMax(m_end, at + size);
        } catch (const Exception &e) {
            // Said by the zip's writer once it has stopped: an exception
            // must not cross the zip library's C code.
            m_failed = true;
            setErrorString(e.Message());
            return -1;
        }
        return size;
    }

private:
    FileReplacement &m_file;
    qint64 m_end = 0;
    bool m_failed = false;
};
