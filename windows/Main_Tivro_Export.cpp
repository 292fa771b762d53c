// The catalogue written as a tab-separated file for a spreadsheet.
#include "windows/Main_Tivro.h"

void TForm1::BitBtn6Click() {}
