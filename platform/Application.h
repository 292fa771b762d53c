#pragma once
#include <QApplication>

class QWidget;

// The application object: any error that escapes an event handler ends that
// handler and is shown in the default error box; the program goes on.
class Application : public QApplication
{
public:
    Application(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;

    // The message as the default error box shows it: a full stop is added
    // when the last character sorts after ".".
    static QString ErrorText(const QString &message);
    // The default error box: caption "Filmorel", stop icon, OK.
    static void ShowException(const QString &message);
    // The window a box should stay above: the modal window, else the active one.
    static QWidget *DialogParent();
};

// Shows what a handler threw in the default error box.
void ShowCaughtException(const std::exception &e);

// Runs a handler and turns what it throws into the default error box, so that
// nothing crosses the Qt event loop.
template <class F>
void Guard(F &&handler)
{
    try {
        handler();
    } catch (const std::exception &e) {
        ShowCaughtException(e);
    } catch (...) {
        Application::ShowException(QStringLiteral("Erreur inattendue"));
    }
}

// connect(sender, signal, Handler(this, &TForm1::BitBtn2Click))
template <class Obj>
auto Handler(Obj *object, void (Obj::*method)())
{
    return [object, method](auto &&...) { Guard([&] { (object->*method)(); }); };
}
