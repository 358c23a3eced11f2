#pragma once
#include <QWidget>

class QKeyEvent;

namespace topup {

// Base of the top-up windows: an MDI child shown maximized that sees every key before its
// controls do (FormKeyDown, guarded; true when it took the key) and is released through TMDI
// when it closes. Subclasses call previsaoTeclas() once their controls exist.
class TJanelaRecarga : public QWidget {
    Q_OBJECT
public:
    explicit TJanelaRecarga(QWidget *parent = nullptr);

protected:
    virtual bool FormKeyDown(QKeyEvent *e) = 0;
    // Runs when the window is shown or activated, after it is maximized.
    virtual void FormActivate() {}
    // Runs once before the window is released.
    virtual void FormClose() {}
    void previsaoTeclas();

    bool eventFilter(QObject *o, QEvent *e) override;
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void closeEvent(QCloseEvent *e) override;

private:
    bool tecla(QKeyEvent *e);
};

}
