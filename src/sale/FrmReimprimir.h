#pragma once
#include <QDialog>

class QLabel;
class QPushButton;

// Asks whether to go on printing a card voucher after a failed print: "Sim" (focused) or "Não".
class TfrmReimprimir : public QDialog {
public:
    explicit TfrmReimprimir(const QString &mensagem, QWidget *parent = nullptr);
    QLabel *lMensagem;
    QPushButton *btnSim;
    QPushButton *btnNao;
};
