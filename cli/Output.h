#pragma once
// Where the command line writes. What a command found or did (findings,
// refused lines, counts) goes to standard output, where a script reads it;
// what kept it from its work (an error, a usage error) and what the engine
// dealt with on its own go to standard error. Every message is a sentence
// made safe for a terminal, here and nowhere else.
#include <QString>

class NoticeQueue;

namespace Output {

// A finding or a summary, on standard output.
void Report(const QString &message);
// An error, on standard error.
void Error(const QString &message);
// Where the command's engine posts its notices (a leftover journal set
// aside, a damaged description): one queue for the run.
NoticeQueue &Notices();
// Those notices, on standard error, once each.
void TellNotices();
// A text laid out as it is (the help), on standard output.
void Page(const QString &text);

}   // namespace Output
