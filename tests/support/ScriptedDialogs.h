#pragma once
// A stand-in for the real dialogs: answers from a script and records what
// the program asked, so a test can check captions, texts and answers.
#include "platform/Dialogs.h"

#include <QList>
#include <QQueue>
#include <QStringList>
#include <QVariant>

class ScriptedDialogs : public Dialogs
{
public:
    struct Asked
    {
        QString kind;   // "Message", "Error", "Question", "SaveFileName", "OpenPictureFileName", "OpenUrl"
        QString text;   // the message, the proposed file name or the URL
        QWidget *parent;
    };

    ScriptedDialogs() { m_previous = Dialogs::Install(this); }
    ~ScriptedDialogs() override { Dialogs::Install(m_previous); }

    // The next answers, consumed in order by Question (bool) and the file
    // dialogs (QString; empty = cancelled). Without a scripted answer a
    // question is answered Cancel and a file dialog is cancelled.
    void Answer(const QVariant &answer) { m_answers.enqueue(answer); }

    QList<Asked> asked;
    QStringList Texts(const QString &kind) const
    {
        QStringList texts;
        for (const Asked &a : asked)
            if (a.kind == kind)
                texts << a.text;
        return texts;
    }
    QStringList Errors() const { return Texts("Error"); }
    QStringList Messages() const { return Texts("Message"); }
    void Clear() { asked.clear(); }

    void Message(QWidget *parent, const QString &text) override { asked.append({"Message", text, parent}); }
    void Error(QWidget *parent, const QString &text) override { asked.append({"Error", text, parent}); }
    bool Question(QWidget *parent, const QString &text) override
    {
        asked.append({"Question", text, parent});
        return !m_answers.isEmpty() && m_answers.dequeue().toBool();
    }
    QString SaveFileName(QWidget *parent, const QString &proposed, const QString &filter,
                         const QString &suffix) override
    {
        asked.append({"SaveFileName", proposed, parent});
        lastFilter = filter;
        lastSuffix = suffix;
        return m_answers.isEmpty() ? QString() : m_answers.dequeue().toString();
    }
    QString OpenPictureFileName(QWidget *parent) override
    {
        asked.append({"OpenPictureFileName", QString(), parent});
        return m_answers.isEmpty() ? QString() : m_answers.dequeue().toString();
    }
    void OpenUrl(QWidget *parent, const QUrl &url) override { asked.append({"OpenUrl", url.toString(), parent}); }

    QString lastFilter, lastSuffix;

private:
    Dialogs *m_previous;
    QQueue<QVariant> m_answers;
};
