#pragma once
// Acting inside a modal window (a message box, a file dialog, one of the
// program's windows) while its own event loop runs.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

namespace whenmodal {
template <class T>
struct Same
{
    using type = T;
};
// Counts the windows acted on, so that only the latest is closed late.
inline int &Openings()
{
    static int openings = 0;
    return openings;
}
}

// Runs `act` on the first modal window of type W that shows. Gives up when
// none shows within five seconds or when `owner` goes. A window still open
// two seconds after `act` is closed, so that a failing test ends instead of
// waiting forever.
template <class W = QDialog>
void WhenModal(std::function<void(typename whenmodal::Same<W>::type *)> act, QObject *owner = nullptr)
{
    const int opening = ++whenmodal::Openings();
    auto *poll = new QTimer(owner);
    poll->setInterval(5);
    auto ticks = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, act, opening, ticks] {
        auto *window = qobject_cast<W *>(QApplication::activeModalWidget());
        if (!window || !window->isVisible()) {
            if (++*ticks > 1000) {   // nothing showed
                poll->stop();
                poll->deleteLater();
            }
            return;
        }
        poll->stop();
        poll->deleteLater();
        act(window);
        QTimer::singleShot(2000, window, [window, opening] {
            if (opening == whenmodal::Openings() && window->isVisible())
                static_cast<QDialog *>(window)->done(3);   // mrAbort: the Loan window ignores a result of 0
        });
    });
    poll->start();
}
