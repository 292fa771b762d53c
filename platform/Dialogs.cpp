/*
 * Carries out the program's requests for messages, questions, file names and web pages with Qt's
 * own dialogs. Callers reach them through Dialogs::Current(), which follows one shared pointer
 * that Install can turn to another implementation. The boxes and file choosers are modal and
 * return once the user has answered.
 */
#include "platform/Dialogs.h"

#include "platform/Picture.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

namespace {
QtDialogs realDialogs;
Dialogs *current = &realDialogs;
const QString appTitle = QStringLiteral("Filmorel");
}

Dialogs &Dialogs::Current()
{
    return *current;
}

// A null pointer brings the Qt dialogs back. Only the pointer is kept, so the installed object
// must outlive its use; the returned one lets the caller restore the former state.
Dialogs *Dialogs::Install(Dialogs *dialogs)
{
    Dialogs *previous = current;
    current = dialogs ? dialogs : &realDialogs;
    return previous;
}

void QtDialogs::Message(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, appTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

void QtDialogs::Error(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, appTitle, text, QMessageBox::Ok, parent);
    box.exec();
}

bool QtDialogs::Question(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QString(), text, QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setDefaultButton(QMessageBox::Ok);
    // Escape or closing the box counts as Cancel and gives false, while Enter takes OK.
    box.setEscapeButton(QMessageBox::Cancel);
    return box.exec() == QMessageBox::Ok;
}

QString QtDialogs::SaveFileName(QWidget *parent, const QString &proposed, const QString &filter,
                                const QString &defaultSuffix)
{
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing file is returned without a question, so asking before overwriting is up to the
    // caller.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.setNameFilter(filter);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!proposed.isEmpty())
        dialog.selectFile(proposed);
    // An empty string means that the user cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

QString QtDialogs::OpenPictureFileName(QWidget *parent)
{
    QStringList patterns;
    // Name filters can be case-sensitive, so an extension "jpg" yields both *.jpg and *.JPG.
    for (const QString &ext : PictureExtensions())
        patterns << QStringLiteral("*.") + ext << QStringLiteral("*.") + ext.toUpper();
    QFileDialog dialog(parent);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("Images (%1)").arg(patterns.join(QLatin1Char(' '))), QStringLiteral("Tous les fichiers (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

void QtDialogs::OpenUrl(QWidget *, const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
