#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;
class TConexao;
class TlstAuxiliar;

namespace delivery {

// The courier picker ("Entregar"): a typed id is taken at once when that person is an employee
// and a carrier, otherwise the list of couriers opens. Closes with OK only with a courier chosen.
class TfrmEntregaDelivery : public QDialog {
    Q_OBJECT
public:
    TfrmEntregaDelivery(TConexao &conexao, QWidget *parent = nullptr);

    int fID = 0;   // the chosen courier's idPessoa

    void btnGarcomClick();
    void BtnOkClick();

    QLineEdit *edtGarcom = nullptr;
    QPushButton *btnGarcom = nullptr, *BtnOk = nullptr, *BtnCancel = nullptr;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    void prepararLista(TlstAuxiliar &lista) const;
    void escolher(const QVariant &id, const QVariant &nome);

    TConexao &fConexao;
};

}  // namespace delivery
