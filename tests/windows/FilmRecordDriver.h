#pragma once
// Drives the Add and Modify windows as a user would, on a fresh program per
// test case, with the dialogs answered from a script.
#include "tests/support/Program.h"
#include "tests/support/WhenModal.h"
#include "windows/FilmRecordForm.h"

#include <QMessageBox>

// What a user enters in the record windows; an empty text or a 0 is left alone.
struct Entry
{
    QString title, description, location, poster;
    int source = -1, category = -1, stars = 0;
};

inline void Click(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Types the text key by key, accented letters included.
inline void TypeInto(QWidget *edit, const QString &text)
{
    edit->setFocus();
    for (const QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(edit, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(c.toUpper().unicode()), QString(c), Qt::NoModifier);
    }
}

// A choice from a drop-down box's list (set by the user, not typed).
inline void Pick(QComboBox *box, int index)
{
    box->setCurrentIndex(index);
    emit box->activated(index);
}

inline QRadioButton *Star(TFilmRecordForm *form, int number)
{
    QRadioButton *const stars[] = {form->Etoile1, form->Etoile2, form->Etoile3, form->Etoile4};
    return stars[number - 1];
}

inline void Fill(TFilmRecordForm *form, ScriptedDialogs &dialogs, const Entry &e)
{
    if (!e.title.isEmpty())
        TypeInto(form->Film, e.title);
    if (!e.description.isEmpty())
        TypeInto(form->Memo1, e.description);
    if (!e.location.isEmpty())
        TypeInto(form->Ranger, e.location);
    if (e.source >= 0)
        Pick(form->SonImage, e.source);
    if (e.category >= 0)
        Pick(form->Type, e.category);
    if (e.stars > 0)
        Click(Star(form, e.stars));
    if (!e.poster.isEmpty()) {
        dialogs.Answer(e.poster);
        Click(form->BitBtn3);
    }
}

// A complete entry: poster, stars, source, category.
inline Entry Complete(const QString &title, const QString &location)
{
    return Entry{title, QStringLiteral("Une histoire"), location, QStringLiteral("/films/affiche.jpg"), 0, 2, 3};
}
