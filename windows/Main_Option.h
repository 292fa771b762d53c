#pragma once
// The Options window: the stay-on-top choice, the help page, the maker's
// contact; and when the program's settings are read and written.
#include "platform/Controls.h"

class QFrame;
class TImage;

class TForm5 : public TModalForm
{
    Q_OBJECT
public:
    TForm5();   // a child of Form1, so that it stays above a stay-on-top main window

    void CheckBox1Click();
    void BitBtn2Click();
    void BitBtn1Click();
    void Label3Click();

    TImage *Image20;
    TCheckBox *CheckBox1;
    QLabel *Label1, *Label6, *Label5, *Label2, *Label3, *Label4;
    TBitBtn *BitBtn1, *BitBtn2;
    QFrame *Bevel1;

protected:
    void FormActivate() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void BuildControls();
};

extern TForm5 *Form5;
// Whether the main window stays in front of other programs' windows: the
// flag the main window and the Options window share, held by the settings.
extern bool &StayOnTop;
// Reads the settings file and applies the flag to the main window.
void LoadSettings();
// Writes the settings file; throws Exception when it cannot be written.
void SaveSettings();
