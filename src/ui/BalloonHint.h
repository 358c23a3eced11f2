#pragma once
#include <QFrame>

class QLabel;

// A small hint with a bold title, shown under a control and hidden after a while.
class TBalloonHint : public QFrame {
    Q_OBJECT
public:
    explicit TBalloonHint(QWidget *parent = nullptr);
    // Shows under the middle of `control`; hides itself after hideAfterMs.
    void showUnder(QWidget *control, const QString &title, const QString &text, int hideAfterMs);
    QString title() const;
    QString text() const;

private:
    QLabel *m_title;
    QLabel *m_text;
};
