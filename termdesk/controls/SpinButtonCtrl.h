// CSpinButtonCtrl: the up-down control beside a number edit (its buddy). Two
// arrow buttons and the Up and Down keys on the buddy propose a change of +1 or
// -1; the owner's delta handler does the stepping (typically StepDlgItemNumber
// with the control's range) and answers 0 to let the change through. The
// control keeps the range for its owner; it never writes the buddy itself.
// UI thread only; the control is a child of the dialog, the buddy is not owned.
#pragma once

#include <functional>

#include <QPointer>
#include <QWidget>

#include "termdesk/controls/TermdeskExport.h"

class QToolButton;

class TERMDESK_API CSpinButtonCtrl : public QWidget {
public:
    explicit CSpinButtonCtrl(QWidget* parent = nullptr);
    ~CSpinButtonCtrl() override;

    // The edit whose Up and Down keys also step (null: none).
    void SetBuddy(QWidget* buddy);
    QWidget* GetBuddy() const { return m_buddy; }
    void SetRange(int lower, int upper);
    int Lower() const { return m_lower; }
    int Upper() const { return m_upper; }
    // Called with the proposed change for each click or key.
    void SetDeltaHandler(std::function<int(int delta)> handler) { m_onDelta = std::move(handler); }

    QToolButton* UpButton() const { return m_up; }
    QToolButton* DownButton() const { return m_down; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Propose(int delta);

    QToolButton* m_up = nullptr;
    QToolButton* m_down = nullptr;
    QPointer<QWidget> m_buddy;  // may go before the control
    int m_lower = 0;
    int m_upper = 100;
    std::function<int(int)> m_onDelta;
};
