#pragma once
// Builds every window in the start-up order, each completely before the
// next; throws what the first failing construction threw.
void CreateWindows();
// Destroys them (tests build a fresh program for each case).
void DestroyWindows();
class Application;
// The start-up sequence inside its error guard, then the event loop. An
// error while the windows are built is shown in one error box and the
// program ends with exit code 0, without showing the main window.
int RunProgram(Application &application);
