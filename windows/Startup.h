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

class NoticeQueue;
class QWidget;
// Where every window's cursor posts what the table engine found and dealt
// with on its own (a leftover journal set aside, a damaged description):
// one queue for the run, so that each is told once.
NoticeQueue &EngineNotices();
// Tells the user those notices, one message each.
void ShowEngineNotices(QWidget *parent);
