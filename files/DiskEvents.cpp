/*
 * Holds the one observer pointer, not owned here, that each notification looks up through
 * Current().
 */
#include "files/DiskEvents.h"

namespace DiskEvents {
namespace {
Observer *g_observer = nullptr;
}

Observer *Install(Observer *observer)
{
    Observer *previous = g_observer;
    g_observer = observer;
    return previous;
}

Observer *Current()
{
    return g_observer;
}

}   // namespace DiskEvents
