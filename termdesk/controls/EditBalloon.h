// CEditBalloon: the error balloon of an edit control (the EM_SHOWBALLOONTIP look
// with the error icon): a frameless tool-tip window below the edit with a red error
// mark, a bold title and the text. The edit owns it (it is the edit's child window,
// so it goes with the edit); it hides at the edit's next key press, when the edit is
// hidden, or after ten seconds. UI thread only.
#pragma once

#include <QString>
#include <QWidget>

#include "termdesk/controls/TermdeskExport.h"

class QTimer;

class TERMDESK_API CEditBalloon : public QWidget {
public:
    explicit CEditBalloon(QWidget* edit);

    // Shows the balloon under the edit (error icon) with the given title and text.
    void ShowError(const QString& title, const QString& text);
    QString Title() const { return m_title; }
    QString Text() const { return m_text; }
    // The rectangle of the red error mark, in the balloon's coordinates.
    QRect IconRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_edit;
    QString m_title;
    QString m_text;
    QTimer* m_hideTimer;
};
