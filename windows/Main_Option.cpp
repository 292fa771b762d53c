#include "windows/Main_Option.h"

#include "windows/Main_Tivro.h"

TForm5 *Form5 = nullptr;
bool StayOnTop = true;

TForm5::TForm5()
{
    Form5 = this;
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Option de Filmorel"));
    setFixedSize(450, 295);
}

void LoadSettings()
{
    Form1->SetFormStyle(StayOnTop);
}

void SaveSettings()
{
}
