#pragma once
// A cursor on a dBASE table, with the few dataset verbs the windows use. It
// knows no particular table: the columns a table must hold to be opened, and
// the one that names a record, are given when the cursor is made.
// Several cursors on one file (in this process or another) see each other's
// posts the next time they walk from First. Every failure throws Exception
// (error/Exception.h) with a French message naming the file.
#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QVariant>
#include <functional>
#include <memory>

class Clock;
class Cursor;
class NoticeSink;
class TableFile;   // the shared, in-memory image of one file (engine internal)

// One column of the cursor's current record. A light handle: it reads and
// writes through the cursor, so it stays valid only while the cursor lives.
class Field
{
public:
    QString AsString() const;
    void SetAsString(const QString &value);
    QVariant Value() const;                 // always a QString variant
    void SetValue(const QVariant &value);   // written as its text
    // Longest text the column holds, in characters; 0 for a memo (no limit
    // that an edit needs to enforce).
    int Size() const;
    QString FieldName() const;

private:
    friend class Cursor;
    Field(Cursor *table, int index) : m_table(table), m_index(index) {}
    Cursor *m_table;
    int m_index;
};

class Cursor
{
public:
    // keyColumn: the column by which PostAll finds the records it writes over.
    explicit Cursor(const QStringList &requiredColumns = {}, const QString &keyColumn = {});
    ~Cursor();
    Cursor(const Cursor &) = delete;
    Cursor &operator=(const Cursor &) = delete;

    void SetDatabaseName(const QString &directory);
    void SetTableName(const QString &fileName);
    // The table's file: as the engine resolved its name once open (for
    // messages), else as the two calls above name it. A second table kept
    // beside it is found from there.
    QString TablePath() const;
    // Opens (true) or closes (false) the cursor; opening checks the file and
    // throws when it cannot be used.
    void SetActive(bool active);
    bool Active() const;

    void First();
    void Next();
    bool Eof() const;
    Field FieldByName(const QString &name);   // case-insensitive; throws if unknown
    // The same for a name written in the code, without building a QString
    // at each record of a walk.
    Field FieldByName(const char *name);

    // The live records whose column `name` holds exactly `value` (as
    // AsString() gives it), in file order, the table read again as First()
    // does: a character column is searched by its bytes, so that a look-up
    // among a hundred thousand records decodes none of them.
    QVector<int> RecordsHolding(const char *name, const QString &value);
    // Onto one of the records RecordsHolding() gave; Eof() when it is no
    // longer live.
    void MoveTo(int record);

    void Edit();
    void Insert();
    void Post();   // on disk before it returns
    void Cancel();
    void Delete();

    // Writes `count` rows (row(i) gives a text for every one of `columns`, in
    // that order, and may be asked for more than once, so that no row need
    // be held) as one change: after a crash the table holds all of it or none
    // of it. Every value is checked before anything is written. When `keys`
    // is not empty, `place` gives the record each row is written over (-1:
    // it is added; a null value keeps what that record holds) from the live
    // records whose key column holds each key, once the table is locked; it
    // may throw to refuse the change. The cursor is left in browse state at
    // the end.
    using Holders = QHash<QString, QVector<int>>;   // key -> its live records, in order
    using Placement = std::function<QVector<int>(const Holders &)>;
    void PostAll(const QStringList &columns, qsizetype count, const std::function<QStringList(qsizetype)> &row,
                 const QStringList &keys = {}, const Placement &place = {});

    // Where the engine's notices go (dbase/Notices.h), and the day a change
    // stamps in the header; both must outlive the cursor. The table's image
    // is shared by the cursors on one file: a notice of its opening goes to
    // the sink of the cursor that opened it. Unless told otherwise, a cursor
    // keeps its notices itself (TakeNotices) and stamps the system's date.
    void SetNotices(NoticeSink &notices);
    void SetClock(const Clock &clock);
    // The notices kept by the cursor itself, each once.
    QStringList TakeNotices();

    // Number of live records (walks do not need it; benchmarks and tests do).
    int RecordCount() const;

private:
    friend class Field;
    QString ReadField(int index) const;
    void WriteField(int index, const QString &value);
    int FieldSize(int index) const;
    QString FieldNameAt(int index) const;
    int IndexOf(const QString &name) const;
    int IndexOf(const char *name) const;
    void CheckActive() const;
    [[noreturn]] Q_DECL_COLD_FUNCTION void ThrowInactive() const;

    struct State;
    std::unique_ptr<State> d;
};
