#pragma once
// What the other windows ask of the main window, without knowing its class:
// the routines that keep it current after they change films, its status
// message panel, its title list's selection, its cursor Table1 (left on the film
// it shows) and the start-up directory.
class QString;
class QWidget;
class Table;

namespace MainWindow {
// The parent of the modal windows, so that they stay above it.
QWidget *Widget();
const QString &StartDir();
// The selected row of the title list, -1 when none; the text of a row.
int SelectedIndex();
QString Title(int index);
// The main window's own cursor, Table1, on the record its details pane shows.
Table &Table1();
void ApplyCategoryFilter();
void ShowSelectedFilm();
void ClearDetails();
// Stays in front of other programs' windows, or not.
void SetFormStyle(bool stayOnTop);
}

// Status message panel of the main window: the outcome of an action.
void SetStatusMessage(const QString &text);
