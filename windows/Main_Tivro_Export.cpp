// The catalogue written as a tab-separated file for a spreadsheet.
#include "windows/Main_Tivro.h"

#include "exchange/SpreadsheetExport.h"
#include "platform/Dialogs.h"

void TForm1::BitBtn6Click()
{
    const QString chosen = Dialogs::Current().SaveFileName(this, SaveDialog1FileName, QStringLiteral("*.xls (*.xls)"),
                                                           QStringLiteral("xls"));
    if (chosen.isEmpty())
        return;
    // The dialog adds the extension to a bare name; a native dialog may not.
    SaveDialog1FileName = SpreadsheetExport::WithDefaultExtension(chosen, QStringLiteral("xls"));

    SpreadsheetExport::Write(*Table1, SaveDialog1FileName);
}
