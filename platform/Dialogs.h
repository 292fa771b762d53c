#pragma once
// Every message box and file dialog goes through this interface, so that
// tests can answer them from a script and check what was asked.
#include <QString>
#include <QUrl>

class QWidget;

class Dialogs
{
public:
    virtual ~Dialogs() = default;

    // Plain message: caption "Filmorel", one OK button, no icon.
    virtual void Message(QWidget *parent, const QString &text) = 0;
    // Default error box: caption "Filmorel", stop icon, OK.
    virtual void Error(QWidget *parent, const QString &text) = 0;
    // Question: OK (the default) and Cancel, no icon, no caption of its own.
    // True only for OK.
    virtual bool Question(QWidget *parent, const QString &text) = 0;
    // Save dialog; empty text when cancelled. Replaces without asking.
    virtual QString SaveFileName(QWidget *parent, const QString &proposed, const QString &filter,
                                 const QString &defaultSuffix) = 0;
    // Picture-file open dialog offering every format a poster can have.
    virtual QString OpenPictureFileName(QWidget *parent) = 0;
    // Hands a document or a link to the desktop ("open").
    virtual void OpenUrl(QWidget *parent, const QUrl &url) = 0;

    static Dialogs &Current();
    // Installs another implementation (tests); returns the previous one.
    static Dialogs *Install(Dialogs *dialogs);
};

// The real dialogs: QMessageBox, QFileDialog, QDesktopServices.
class QtDialogs : public Dialogs
{
public:
    void Message(QWidget *parent, const QString &text) override;
    void Error(QWidget *parent, const QString &text) override;
    bool Question(QWidget *parent, const QString &text) override;
    QString SaveFileName(QWidget *parent, const QString &proposed, const QString &filter,
                         const QString &defaultSuffix) override;
    QString OpenPictureFileName(QWidget *parent) override;
    void OpenUrl(QWidget *parent, const QUrl &url) override;
};
