#pragma once
// What the engine dealt with on its own and the user should be told (a
// leftover journal set aside, a damaged description). The engine posts to
// the sink its caller gives; the caller says it in its own way (a message
// box, standard error).
#include <QSet>
#include <QString>
#include <QStringList>

class NoticeSink
{
public:
    virtual ~NoticeSink() = default;
    virtual void Post(const QString &text) = 0;
};

// The notices waiting to be said, each once: a damaged description is read
// again at every showing, and is told the first time only.
class NoticeQueue : public NoticeSink
{
public:
    void Post(const QString &text) override;
    QStringList Take();

private:
    QStringList m_waiting;
    QSet<QString> m_told;
};
