#pragma once
// The one error type of the program. Everything that fails (the table engine,
// a picture load, a settings write) throws it with a French message; the
// application's default error box shows it.
#include <QString>
#include <exception>

class Exception : public std::exception
{
public:
    explicit Exception(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
    const QString &Message() const noexcept { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// The catalogue is held by another program (a lock not released within the
// time we wait): the user may try again once that program is done.
class BusyException : public Exception
{
public:
    using Exception::Exception;
};
