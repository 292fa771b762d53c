#pragma once
#include "platform/Controls.h"

class TForm5 : public TModalForm
{
    Q_OBJECT
public:
    TForm5();
};

extern TForm5 *Form5;
// Whether the main window stays in front of other programs' windows.
extern bool StayOnTop;
void LoadSettings();
void SaveSettings();
