#pragma once
#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// The register's report on screen: read-only text and "Sair".
class TfrmVisualizarCaixa : public QDialog {
    Q_OBJECT
public:
    explicit TfrmVisualizarCaixa(QWidget *parent = nullptr);
    void SetLinhas(const QStringList &linhas);
    QPlainTextEdit *Memo() const { return memo; }
    QPushButton *BtnSair() const { return btnSair; }

private:
    QPlainTextEdit *memo;
    QPushButton *btnSair;
};
