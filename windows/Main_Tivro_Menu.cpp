// The title list's context menu: modify, delete, lend, return.
#include "windows/Main_Tivro.h"

void TForm1::ListBox1ContextPopup(const QPoint &) {}
void TForm1::PopupMenu1Change() {}
void TForm1::Mofifier1Click() {}
void TForm1::Supprimer1Click() {}
void TForm1::Prter1Click() {}
void TForm1::Rendre1Click() {}
