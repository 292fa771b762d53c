#include "platform/Application.h"

#include "platform/Dialogs.h"
#include "error/Exception.h"

#include <QWidget>
#include <new>

Application::Application(int &argc, char **argv) : QApplication(argc, argv)
{
    // Captions are exactly the windows' own texts: no display name appended.
    // A box without a caption of its own is given the program's name by the
    // window system, and screen readers announce the program by it.
    setApplicationName(QStringLiteral("Filmorel"));
}

bool Application::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &e) {
        ShowCaughtException(e);
    } catch (...) {
        ShowException(QStringLiteral("Erreur inattendue"));
    }
    return false;
}

QString Application::ErrorText(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}

void Application::ShowException(const QString &message)
{
    Dialogs::Current().Error(DialogParent(), ErrorText(message));
}

QWidget *Application::DialogParent()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->isWindow() && w->inherits("TForm1"))
            return w;
    return nullptr;
}

void ShowCaughtException(const std::exception &e)
{
    if (auto *ex = dynamic_cast<const Exception *>(&e))
        Application::ShowException(ex->Message());
    else if (dynamic_cast<const std::bad_alloc *>(&e))
        Application::ShowException(QStringLiteral("La mémoire manque pour mener l'opération à bien"));
    else
        Application::ShowException(QStringLiteral("Erreur interne : %1").arg(QString::fromLocal8Bit(e.what())));
}
