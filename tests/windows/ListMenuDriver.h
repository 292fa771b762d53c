#pragma once
// Driving the title list's context menu and the modal windows it opens, as a
// user does: a right click delivered through the window system (so the list
// sees the press and the request), the shown menu's items clicked.
#include "tests/support/Catalogue.h"
#include "tests/support/WhenModal.h"
#include "windows/Main_Tivro.h"

#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <functional>
#include <memory>

// A right click at a point of the list's viewport.
inline void RightClickList(const QPoint &inViewport)
{
    TListBox *list = Form1->ListBox1;
    QTest::mouseClick(Form1->windowHandle(), Qt::RightButton, {}, list->viewport()->mapTo(Form1, inViewport));
}

inline void RightClickTitle(int row)
{
    TListBox *list = Form1->ListBox1;
    RightClickList(list->ItemRect(row).center());
}

// The captions of the items the shown menu offers; empty when no menu shows.
inline QStringList OfferedCommands()
{
    QStringList captions;
    if (QApplication::activePopupWidget() != Form1->PopupMenu1 || !Form1->PopupMenu1->isVisible())
        return captions;
    for (QAction *item : Form1->PopupMenu1->actions())
        if (item->isVisible())
            captions << item->text();
    return captions;
}

// Clicks the item of the shown menu that has this caption.
inline bool Choose(const QString &caption)
{
    QMenu *menu = Form1->PopupMenu1;
    if (QApplication::activePopupWidget() != menu)
        return false;
    for (QAction *item : menu->actions())
        if (item->isVisible() && item->text() == caption) {
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return true;
        }
    return false;
}

inline void CloseMenu()
{
    if (QWidget *popup = QApplication::activePopupWidget())
        QTest::keyClick(popup, Qt::Key_Escape);
}

// Replaces the catalogue's table with one written by another dBASE program
// (tests/fixtures/windows/make_duplicates.py) that holds two records of each
// title, in table order: alien (a1, lent to Paul), brazil (b1, at home),
// alien (a2, lent to Marie), brazil (b2, lent to Sophie).
inline bool UseDuplicateTitles(CatalogueDir &dir)
{
    for (const QString ext : {"dbf", "dbt"}) {
        const QString target = dir.File("film." + ext);
        QFile::remove(target);
        if (!QFile::copy(SourceRoot() + "/tests/fixtures/windows/duplicates." + ext, target))
            return false;
        QFile(target).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    return true;
}
