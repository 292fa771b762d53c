// The reading ahead on its own: a file read in the orders its readers use,
// every view compared with the file's bytes; a file shortened or failing
// under the reader.
#include "files/PosixFile.h"
#include "files/ReadAhead.h"
#include "error/Exception.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <memory>
#include <random>

struct Call
{
    qint64 at;
    qint64 least;
};
using Plan = QList<Call>;
Q_DECLARE_METATYPE(Call)

// Where reading fails, and when.
enum class Failure {
    Closed,   // the file closed before the reader was made
    AtOnce,   // the first call
    Jump,     // a call far from what was read
    Onward,   // reading on, past the piece held
};
Q_DECLARE_METATYPE(Failure)

namespace {

constexpr qint64 kKiB = 1024;

// Bytes without a pattern, so that a view taken from the wrong place or the
// wrong buffer never matches by chance.
QByteArray Noise(qint64 size, quint32 seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char &byte : bytes)
        byte = char(random() >> 24);
    return bytes;
}

// A scratch file of noise, open for reading.
struct Scratch
{
    Scratch(qint64 size, quint32 seed) : original(Noise(size, seed)), path(dir.filePath(QStringLiteral("lu.bin")))
    {
        QFile out(path);
        if (dir.isValid() && out.open(QIODevice::WriteOnly) && out.write(original) == original.size()) {
            out.close();
            file.OpenForReading(path);
        }
    }
    bool Ready() const { return file.IsOpen(); }

    QTemporaryDir dir;
    QByteArray original;
    QString path;
    PosixFile file;
};

std::unique_ptr<ReadAhead> Reader(const PosixFile &file, qint64 end, qint64 piece)
{
    // A piece of 0: the one readers get unless they say.
    return std::make_unique<ReadAhead>(file, end, piece > 0 ? piece : ReadAhead::kPiece);
}

// What is wrong with `view`, the answer to `call` on `original` read up to
// `end`, the file now stopping at `there`; empty when nothing is.
QString Wrong(const QByteArray &original, qint64 end, qint64 there, Call call, QByteArrayView view)
{
    const QString asked = QStringLiteral("At(%1, %2) gave %3 bytes").arg(call.at).arg(call.least).arg(view.size());
    if (call.at >= end)
        return view.isEmpty() ? QString() : asked + QStringLiteral(" from the end on");
    if (call.at + view.size() > end)
        return asked + QStringLiteral(", past the end %1").arg(end);
    const qint64 needed = qMin(call.least, qMin(end, there) - call.at);
    if (view.size() < needed)
        return asked + QStringLiteral(", fewer than the %1 there").arg(needed);
    const char *const expected = original.constData() + call.at;
    for (qint64 i = 0; i < view.size(); ++i) {
        if (view[i] != expected[i])
            return asked + QStringLiteral(", the one at %1 not the file's").arg(call.at + i);
    }
    return {};
}

// Front to back from `from` to `to`, `step` bytes on each time, asking for
// `least`: a reader that needs `least` bytes at once and uses `step` of them.
Plan Onward(qint64 from, qint64 to, qint64 step, qint64 least)
{
    Plan plan;
    for (qint64 at = from; at < to; at += step)
        plan.append({at, least});
    return plan;
}

// Runs of onward steps from pseudo-random places: far jumps both ways,
// steps back into or just before what was read, a little past it, and now
// and then more than a piece and its carried rest asked at once.
Plan Scattered(quint32 seed, qint64 size, qint64 piece, int runs)
{
    std::mt19937 random(seed);
    const auto below = [&](qint64 n) { return qint64(random() % quint64(n)); };
    Plan plan;
    qint64 at = 0;
    for (int run = 0; run < runs; ++run) {
        switch (below(4)) {
        case 0:
            at = below(size + piece);
            break;
        case 1:
            at = qMax<qint64>(0, at - 1 - below(2 * piece));
            break;
        case 2:
            at += 1 + below(3 * piece);
            break;
        default:
            break;
        }
        for (qint64 steps = 1 + below(12); steps > 0; --steps) {
            const qint64 least = below(10) == 0 ? 128 * kKiB + below(200 * kKiB) : 1 + below(2 * piece);
            plan.append({at, least});
            at += below(least + 1);
        }
    }
    return plan;
}

// Around every piece boundary: straddling it, one byte back, one byte
// forward past what was asked, then a whole piece from it.
Plan Boundaries(qint64 size, qint64 piece)
{
    Plan plan;
    for (qint64 boundary = piece; boundary < size; boundary += piece)
        plan << Call{boundary - 3, 6} << Call{boundary - 4, 1} << Call{boundary + 4, 2} << Call{boundary, piece};
    return plan;
}

}   // namespace

class TestReadAhead : public QObject
{
    Q_OBJECT

private slots:
    void patterns_data();
    void patterns();
    void sideBySide();
    void shortened_data();
    void shortened();
    void readError_data();
    void readError();
};

void TestReadAhead::patterns_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("end");     // -1: the file's size
    QTest::addColumn<qint64>("piece");   // 0: the default
    QTest::addColumn<Plan>("plan");

    const qint64 size = 300000;
    QTest::newRow("byte by byte, a few pieces")
        << qint64(20000) << qint64(-1) << qint64(4096) << Onward(0, 20002, 1, 1);
    QTest::newRow("steps smaller than the piece") << size << qint64(-1) << qint64(4096) << Onward(0, size, 1000, 1000);
    QTest::newRow("steps of the piece") << size << qint64(-1) << qint64(4096) << Onward(0, size, 4096, 4096);
    QTest::newRow("steps of three pieces and some")
        << size << qint64(-1) << qint64(5000) << Onward(0, size, 15007, 15007);
    QTest::newRow("asking more than the step: the rest carried")
        << size << qint64(-1) << qint64(5000) << Onward(0, size, 3000, 7000);
    QTest::newRow("steps a byte short of the piece")
        << size << qint64(-1) << qint64(4096) << Onward(0, size, 4095, 4096);
    QTest::newRow("asking a few bytes over the piece")
        << size << qint64(-1) << qint64(4096) << Onward(0, size, 4093, 4099);
    QTest::newRow("asking nothing") << size << qint64(-1) << qint64(4096) << Onward(0, size, 333, 0);
    QTest::newRow("asking many pieces at once, in small steps")
        << qint64(700000) << qint64(-1) << qint64(4096) << Onward(0, 700000, 10000, 200000);
    QTest::newRow("asking many pieces at once, in steps of it")
        << qint64(700000) << qint64(-1) << qint64(4096) << Onward(0, 700000, 150000, 150000);
    QTest::newRow("the whole file at once, again and from within")
        << qint64(500000) << qint64(-1) << qint64(4096)
        << Plan{{0, 500000}, {0, 500000}, {250000, 500000}, {1, 1}, {2, 499998}, {499999, 1}};
    QTest::newRow("default piece, in steps")
        << qint64(1500000) << qint64(-1) << qint64(0) << Onward(0, 1500000, 70001, 70001);
    QTest::newRow("around every boundary") << size << qint64(-1) << qint64(4096) << Boundaries(size, 4096);
    QTest::newRow("scattered runs, seed 1")
        << qint64(400000) << qint64(-1) << qint64(4096) << Scattered(1, 400000, 4096, 400);
    QTest::newRow("scattered runs, seed 2")
        << qint64(400000) << qint64(-1) << qint64(5000) << Scattered(2, 400000, 5000, 400);
    QTest::newRow("scattered runs, default piece")
        << qint64(1500000) << qint64(-1) << qint64(0) << Scattered(3, 1500000, 256 * kKiB, 200);
    QTest::newRow("at and past the end") << qint64(10000) << qint64(-1) << qint64(4096)
                                         << Plan{{9990, 100},     {9999, 1},    {10000, 1}, {10001, 5},
                                                 {9999, 5},       {20000, 1},   {0, 10000}, {10000, 0},
                                                 {5000, 1 << 20}, {9000, 2000}, {10000, 1}};
    QTest::newRow("end before the file's, front to back")
        << size << qint64(123457) << qint64(4096)
        << Onward(0, size, 3000, 5000) + Plan{{123456, 1}, {123456, 100}, {100000, 1 << 20}, {123457, 1}};
    QTest::newRow("end before the file's, scattered")
        << size << qint64(200001) << qint64(5000) << Scattered(4, size, 5000, 300);
    QTest::newRow("end at the first byte")
        << qint64(5000) << qint64(1) << qint64(4096) << Plan{{0, 1}, {0, 100}, {1, 1}, {0, 0}, {2, 4096}, {0, 1}};
    QTest::newRow("a file shorter than a piece")
        << qint64(100) << qint64(-1) << qint64(4096) << Onward(0, 110, 7, 10) + Plan{{0, 200}, {50, 50}};
    QTest::newRow("an empty file") << qint64(0) << qint64(-1) << qint64(4096)
                                   << Plan{{0, 1}, {0, 0}, {1, 1}, {0, 100000}, {4096, 4096}};
}

void TestReadAhead::patterns()
{
    QFETCH(qint64, size);
    QFETCH(qint64, end);
    QFETCH(qint64, piece);
    QFETCH(Plan, plan);
    if (end < 0)
        end = size;

    Scratch scratch(size, 7);
    QVERIFY(scratch.Ready());
    const QByteArray &original = scratch.original;
    PosixFile &file = scratch.file;
    const auto reader = Reader(file, end, piece);
    for (int i = 0; i < plan.size(); ++i) {
        const QByteArrayView view = reader->At(plan[i].at, plan[i].least);
        QString wrong = Wrong(original, end, size, plan[i], view);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("call %1: %2").arg(i).arg(wrong)));
    }
}

// Two readers of one file, each its half, their calls alternating: neither's
// view changes with the other's reading.
void TestReadAhead::sideBySide()
{
    const qint64 size = 300000;
    const qint64 middle = 150001;
    Scratch scratch(size, 11);
    QVERIFY(scratch.Ready());
    const QByteArray &original = scratch.original;
    PosixFile &file = scratch.file;
    ReadAhead first(file, middle, 4096);
    ReadAhead second(file, size, 5000);
    Call firstCall{0, 3000};
    Call secondCall{middle, 5000};
    QByteArrayView firstView;
    while (firstCall.at <= middle || secondCall.at <= size) {
        firstView = first.At(firstCall.at, firstCall.least);
        QString wrong = Wrong(original, middle, size, firstCall, firstView);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("first: ") + wrong));
        const QByteArrayView secondView = second.At(secondCall.at, secondCall.least);
        wrong = Wrong(original, size, size, secondCall, secondView);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("second: ") + wrong));
        wrong = Wrong(original, middle, size, firstCall, firstView);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("first, after the second's call: ") + wrong));
        firstCall.at += 2000;
        secondCall.at += 3001;
    }
}

void TestReadAhead::shortened_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<qint64>("piece");
    QTest::addColumn<qint64>("step");
    QTest::addColumn<qint64>("least");
    QTest::addColumn<int>("cutAfter");   // calls
    QTest::addColumn<qint64>("cutTo");

    QTest::newRow("before any reading") << qint64(400000) << qint64(4096) << qint64(1000) << qint64(1000) << 0
                                        << qint64(100000);
    QTest::newRow("ahead of the reader, within a piece")
        << qint64(500000) << qint64(4096) << qint64(1000) << qint64(1000) << 50 << qint64(120001);
    QTest::newRow("just past what the reader holds")
        << qint64(400000) << qint64(5000) << qint64(3000) << qint64(5000) << 20 << qint64(63017);
    QTest::newRow("behind the reader") << qint64(400000) << qint64(4096) << qint64(2000) << qint64(2000) << 40
                                       << qint64(30000);
    QTest::newRow("to nothing") << qint64(400000) << qint64(4096) << qint64(4096) << qint64(4096) << 10 << qint64(0);
    QTest::newRow("while many pieces are asked at once")
        << qint64(1000000) << qint64(4096) << qint64(50000) << qint64(200000) << 2 << qint64(150000);
    QTest::newRow("default piece") << qint64(2000000) << qint64(0) << qint64(4096) << qint64(4096) << 10
                                   << qint64(300000);
}

// Another program shortens the file while it is read: the views hold fewer
// bytes, never any that were not in the file, and soon none past its new end.
void TestReadAhead::shortened()
{
    QFETCH(qint64, size);
    QFETCH(qint64, piece);
    QFETCH(qint64, step);
    QFETCH(qint64, least);
    QFETCH(int, cutAfter);
    QFETCH(qint64, cutTo);
    // What a reader may hold from before the cut: what was asked or carried,
    // and the pieces around it.
    const qint64 pieceSize = piece > 0 ? piece : ReadAhead::kPiece;
    const qint64 held = 2 * (qMax(least, 128 * kKiB) + pieceSize);
    QVERIFY2(cutTo + held < size, "the row must leave a stretch where the cut is seen");

    Scratch scratch(size, 5);
    QVERIFY(scratch.Ready());
    const QByteArray &original = scratch.original;
    PosixFile &file = scratch.file;
    const auto reader = Reader(file, size, piece);
    const Plan plan = Onward(0, size + step, step, least);
    qint64 there = size;
    bool shorter = false;
    for (int i = 0; i < plan.size(); ++i) {
        if (i == cutAfter) {
            // Cut between two readings: one that the cut meets halfway may
            // see the lost bytes as nothing at all.
            QVERIFY(QFile::resize(scratch.path, cutTo));
            there = cutTo;
        }
        const QByteArrayView view = reader->At(plan[i].at, plan[i].least);
        const QString wrong = Wrong(original, size, there, plan[i], view);
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("call %1: %2").arg(i).arg(wrong)));
        if (plan[i].at >= cutTo + held)
            QVERIFY2(view.isEmpty(), qPrintable(QStringLiteral("At(%1) gave %2 bytes, the file cut at %3")
                                                    .arg(plan[i].at)
                                                    .arg(view.size())
                                                    .arg(cutTo)));
        shorter = shorter || (plan[i].at < size && view.size() < qMin(least, size - plan[i].at));
    }
    QVERIFY(shorter);
}

void TestReadAhead::readError_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::newRow("the file closed") << Failure::Closed;
    QTest::newRow("at the first call") << Failure::AtOnce;
    QTest::newRow("at a jump") << Failure::Jump;
    QTest::newRow("reading on, past the piece held") << Failure::Onward;
}

// A reading that fails throws Exception; once the file reads again, so does
// the reader, with the right bytes.
void TestReadAhead::readError()
{
    QFETCH(Failure, failure);
    const qint64 size = 300000;
    Scratch scratch(size, 3);
    QVERIFY(scratch.Ready());
    const QByteArray &original = scratch.original;
    PosixFile &file = scratch.file;
    if (failure == Failure::Closed) {
        file.Close();
        ReadAhead reader(file, size, 4096);
        QVERIFY_THROWS_EXCEPTION(Exception, reader.At(0, 100));
        return;
    }

    ReadAhead reader(file, size, 4096);
    qint64 at = 0;
    if (failure != Failure::AtOnce) {
        for (; at < 40000; at += 1000) {
            const QString wrong = Wrong(original, size, size, {at, 1000}, reader.At(at, 1000));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        }
    }
    // The file closed under the reader: reading it fails (EBADF).
    file.Close();

    if (failure == Failure::Jump)
        at = 250000;
    QString message;
    for (; at < size; at += 1000) {
        try {
            const QString wrong = Wrong(original, size, size, {at, 1000}, reader.At(at, 1000));
            QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        } catch (const Exception &e) {
            message = e.Message();
            break;
        }
        QVERIFY2(failure == Failure::Onward, qPrintable(QStringLiteral("At(%1) read a broken file").arg(at)));
    }
    file.OpenForReading(scratch.path);
    QVERIFY2(at < size, "no call failed");
    QVERIFY2(message.contains(QFileInfo(scratch.path).fileName()), qPrintable(message));

    for (const qint64 end = qMin(size, at + 20000); at < end; at += 1000) {
        const QString wrong = Wrong(original, size, size, {at, 1000}, reader.At(at, 1000));
        QVERIFY2(wrong.isEmpty(), qPrintable(QStringLiteral("after the failure: ") + wrong));
    }
}

QTEST_GUILESS_MAIN(TestReadAhead)
#include "tst_readahead.moc"
