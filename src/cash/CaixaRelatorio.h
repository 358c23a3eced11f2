#pragma once
#include "cash/ControleCaixa.h"
#include "core/Currency.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class TConexao;
class AMiniImpressora;

// One voucher or report line and the printer font it asks for.
enum class TFonteCaixa { Nenhuma, Titulo, Secao, Total };
struct TLinhaCaixa {
    QString texto;
    TFonteCaixa fonte = TFonteCaixa::Nenhuma;
};
using TLinhasCaixa = QList<TLinhaCaixa>;

// The lines of the cash vouchers and of the shift report. The printed closing report and the
// on-screen text report come from one builder, so lines that should match always do.
namespace CaixaRelatorio {

// Where the two reports differ.
struct TOpcoes {
    bool texto = false;   // the on-screen report: no fonts, titles centred by blanks, open shift allowed
    int largura = 48;
};

// The opening voucher of shift idEntrada.
TLinhasCaixa Abertura(TConexao &con, int idEntrada);
TLinhasCaixa SuprimentoSangria(TConexao &con, TSuprimentoSangria tipo, const QDateTime &data, const Currency &valor,
                               int caixaOrigem, int caixaDestino, int operador, const QString &login,
                               const QString &descricaoPG);
TLinhasCaixa Despesa(TConexao &con, const QString &descricao, int caixaOrigem, const QString &descricaoPG,
                     const QString &login, int operador, const Currency &valor, const QDateTime &data);
// The shift report of shift idEntrada; `agora` ends the period of an open shift.
TLinhasCaixa Turno(TConexao &con, int idEntrada, const TOpcoes &opcoes, const QDateTime &agora);
// The shift report of the register's last shift (the closing report); empty when it had none.
TLinhasCaixa Fechamento(TConexao &con, int caixa);

QStringList Textos(const TLinhasCaixa &linhas);
// Sends the lines to the station's receipt printer; nothing when none is configured.
// Errors of the device or the driver are raised.
void Imprimir(const TLinhasCaixa &linhas);
void Enviar(AMiniImpressora &impressora, const TLinhasCaixa &linhas);

} // namespace CaixaRelatorio
