#pragma once
#include "topup/JanelaRecarga.h"
#include "topup/RecargaOnline.h"

#include <memory>

class QLabel;
class QListWidget;
class QPushButton;
class QToolButton;

namespace topup {

// "Recarga": the provider's catalogue, read when the window is shown and kept until it closes,
// as four operator tiles and the list of every operator; a choice opens the plan list with that
// operator's plans. Also asks the shop's credit limit at the provider.
class TfrmOperadoras : public TJanelaRecarga {
    Q_OBJECT
public:
    explicit TfrmOperadoras(QWidget *parent = nullptr);
    ~TfrmOperadoras() override;

    void imgClaroClick();
    void imgOIClick();
    void imgTimClick();
    void imgVIVOClick();
    void listBoxOperadorasDblClick();
    void bitBtnLimiteClick();
    void btnSairClick();


protected:
    void showEvent(QShowEvent *e) override;
    bool FormKeyDown(QKeyEvent *e) override;
    void FormActivate() override;

private:
    void FormShow();
    bool CarregarProdutos();
    bool AbrirOperadora(const QString &nome);
    // The tile's operator, trying each name in turn; the message names the first.
    void abrirLogo(const QStringList &nomes);

    TRVRecargaOnline m_recarga;
    std::unique_ptr<TRVRetornoProdutos> m_produtos;
    bool m_mostrada = false;
    QToolButton *imgCLARO, *imgOI, *imgTIM, *imgVIVO;
    QLabel *lblOutrasOperadoras;
    QListWidget *listBoxOperadoras;
    QPushButton *bitBtnLimite, *btnSair;
};

}
