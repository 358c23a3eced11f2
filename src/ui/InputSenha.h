#pragma once
#include <QDialog>
#include <QSize>

class QFontMetrics;
class QLabel;
class QPushButton;
class TEditEx;

// The average character width (over "A".."Z", "a".."z") and the character height of a font.
QSize TamanhoMedioCaractere(const QFontMetrics &metrics);

// The password prompt: at most 20 characters shown as "*", case kept, blue text, Ok/Cancelar.
class TfrmInputSenha : public QDialog {
    Q_OBJECT
public:
    TfrmInputSenha(const QString &caption, const QString &prompt, const QString &text, QWidget *parent = nullptr);
    TEditEx *Edit() const { return m_edit; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancel() const { return m_cancel; }
    QLabel *Prompt() const { return m_prompt; }

private:
    QLabel *m_prompt;
    TEditEx *m_edit;
    QPushButton *m_ok;
    QPushButton *m_cancel;
};
