#pragma once
// "Maquineta POS": the stand-alone card terminal whose request key, serial and establishment code
// go with a validator request. Execute reads the terminals; with exactly one the properties are
// filled at once and the caller does not show the window.
#include <QDialog>
#include <QString>
#include <vector>

class QPushButton;
class QTableWidget;
class TConexao;

class TfrmSelecionaMaquinaPOS : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSelecionaMaquinaPOS(TConexao &conexao, QWidget *parent = nullptr);
    ~TfrmSelecionaMaquinaPOS() override;

    unsigned IdMaquineta = 0;   // idMaquinetaPOS of the chosen terminal
    QString ChaveRequisicao, Serial, CodigoEstabelecimento, Adquirente;
    int Qtde = 0;               // terminals registered

    // Raises EMavoError when the terminals cannot be read.
    void Execute();
    // With a row, takes it and closes with OK; with none, says so and stays open.
    void BtnOkClick();

    QTableWidget *Grade() const { return m_grade; }
    QPushButton *BtnOk() const { return m_ok; }
    QPushButton *BtnCancelar() const { return m_cancelar; }

protected:
    void keyPressEvent(QKeyEvent *e) override;

private:
    struct TMaquina {
        unsigned id = 0;
        QString chave, serial, estabelecimento, adquirente;
    };
    void tomar(const TMaquina &m);

    TConexao &m_con;
    std::vector<TMaquina> m_maquinas;
    QTableWidget *m_grade;
    QPushButton *m_ok, *m_cancelar;
};
