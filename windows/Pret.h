#pragma once
// The Loan window: to whom the film selected in the main window is lent.
#include "catalogue/Table.h"
#include "platform/Controls.h"
#include "platform/Picture.h"

#include <memory>

class TForm3 : public TModalForm
{
    Q_OBJECT
public:
    TForm3();

    void BitBtn1Click();
    // A modal result of mrNone (reset by a handler that refused the input)
    // keeps the window open.
    void done(int result) override;

    TImage *Image1 = nullptr, *Image13 = nullptr, *Image4 = nullptr;
    QLabel *Label1 = nullptr;
    TEdit *Edit1 = nullptr;
    TBitBtn *BitBtn1 = nullptr, *BitBtn2 = nullptr;
    std::unique_ptr<Table> Table1;

protected:
    void FormActivate() override;
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void BuildControls();
    void FitOuterSize();
    bool m_outerSizeFitted = false;
};

extern TForm3 *Form3;
