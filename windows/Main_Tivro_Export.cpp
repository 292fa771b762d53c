// The catalogue written as a tab-separated file for a spreadsheet.
#include "windows/Main_Tivro.h"

#include "platform/Dialogs.h"
#include "windows/SpreadsheetExport.h"

void TForm1::BitBtn6Click()
{
    const QString chosen = Dialogs::Current().SaveFileName(this, SaveDialog1FileName,
                                                           QStringLiteral("*.xls (*.xls)"),
                                                           QStringLiteral("xls"));
    if (chosen.isEmpty())
        return;
    // The dialog adds the extension to a bare name; a native dialog may not.
    SaveDialog1FileName = WithDefaultExtension(chosen, QStringLiteral("xls"));

    SpreadsheetFile file(SaveDialog1FileName);
    Field film = Table1->FieldByName(QStringLiteral("Film"));
    Field qualiter = Table1->FieldByName(QStringLiteral("Qualiter"));
    Field imgSon = Table1->FieldByName(QStringLiteral("ImgSon"));
    Field type = Table1->FieldByName(QStringLiteral("Type"));
    Field dispo = Table1->FieldByName(QStringLiteral("Dispo"));
    Field ranger = Table1->FieldByName(QStringLiteral("Ranger"));
    Table1->First();
    file.WriteHeader();
    for (; !Table1->Eof(); Table1->Next())
        file.WriteRecord(film.AsString(), QualityStars(qualiter.AsString()), imgSon.AsString(),
                         type.AsString(), Availability(dispo.AsString()), ranger.AsString());
    file.Close();
}
