#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"
#include "sale/LivroCaixa.h"

#include <QDateTime>
#include <QString>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TConexao;
class TGravacaoMarcada;

enum class TSuprimentoSangria { ssSuprimento, ssSangria };

// The count's differences, kept in memory until the operation that stores them (the closing's
// withdrawal, or the closing itself) posts them with its own rows, so that every attempt of that
// operation writes both or neither.
using TLinhasBatimento = QList<TLivroCaixaLinha>;

// The voucher of a movement, printed only once the movement is stored: the posting names what it
// wrote, and the voucher is read back from those committed rows (as the reprint reads them).
struct TComprovanteCaixa {
    enum class Tipo { Nenhum, SuprimentoSangria, Despesa };
    Tipo tipo = Tipo::Nenhum;
    TSuprimentoSangria transferencia = TSuprimentoSangria::ssSangria;
    QList<qint64> linhas;   // idLivroCaixa of the origin's rows (the debits)
    int caixaDestino = 0;
    QString login;          // the operator's name as the voucher shows it
    QString descricaoPG;    // the payment type as chosen ("- Todos" for all)
};

// What the shift needs from the count, the withdrawal window and the vouchers.
// The cash windows install the real ones; until then nothing is counted, withdrawn or printed.
class ICaixaServicos {
public:
    virtual ~ICaixaServicos() = default;
    // The blind count at closing; false when the operator gave up. The differences come back as
    // the rows to post (`contagem`): nothing is written here.
    virtual bool BatimentoCaixa(int caixa, int operador, const QDateTime &inicio, const QDateTime &fim,
                                TLinhasBatimento &contagem) = 0;
    // The withdrawal window in closing mode with its total (the count included); it posts the
    // count's rows with its own. Its dialog result (14 = everything withdrawn).
    virtual int SangriaFechamento(const Currency &valorTotal, const TLinhasBatimento &contagem) = 0;
    // The vouchers of the committed shift idEntrada.
    virtual void ImprimirAbertura(int idEntrada) = 0;
    virtual void ImprimirFechamento(int idEntrada) = 0;
    virtual void ImprimirSuprimentoSangria(TSuprimentoSangria tipo, const QDateTime &dataHora, const Currency &valor,
                                           int caixaOrigem, int caixaDestino, int operador, const QString &login,
                                           const QString &descricaoPG) = 0;
    virtual void ImprimirDespesa(const QString &descricao, int caixaOrigem, const QString &descricaoPG,
                                 const QString &login, int operador, const Currency &valor, const QDateTime &dataHora) = 0;
};


// The cash-register shift of every station: opening, closing, state, postings and balance.
// Nothing is cached: every check reads the database, so all stations see the same state.
class TControleCaixa {
public:
    // Always refused: the one instance comes from GetInstance.
    TControleCaixa();
    virtual ~TControleCaixa();

    // The connection of the first call is kept for the instance's life.
    static TControleCaixa *GetInstance(TConexao *conetor = nullptr);
    static void DeleteInstance();

    void SetServicos(ICaixaServicos *servicos) { fServicos = servicos; }
    ICaixaServicos *Servicos() const { return fServicos; }
    TConexao *Conexao() const { return fConexao; }

    bool AbrirCaixa(int Caixa, int Operador, bool Imprimir);
    bool FecharCaixa(int Caixa, int Operador, bool Imprimir);
    bool VerificarCaixa(int Caixa, int Operador, bool ExibirMsg);
    TReturnInteger GetIdEntradaOperador(int Caixa);
    TReturnString GetNomeCaixa(int Caixa);
    int GetQtdeCaixaAberto(int Operador);
    bool GetVendaEmAberto();
    // Invalid when the register has no open shift (the "day zero" of the callers).
    QDateTime RetornaDtAbertura(int Caixa);

    // The postings never commit and never print: `comprovante` (when given) receives the voucher,
    // which the caller prints with ImprimirComprovante once its commit stored the rows.
    bool LancaSuprimentoSangria(TSuprimentoSangria Tipo, const QString &FormaPG, const Currency &Valor, int CaixaOrigem,
                                int CaixaDestino, int Operador, const QString &Login, const QString &DescricaoPG,
                                TComprovanteCaixa *comprovante = nullptr);
    bool LancaDespesa(const QString &ContasCaixa, const QString &FormaPG, const Currency &Valor,
                      const QString &Descricao, int CaixaOrigem, int Operador, const QString &Login,
                      const QString &DescricaoPG, TComprovanteCaixa *comprovante = nullptr);
    // Posts the count's difference rows (inside the caller's transaction).
    void PostarBatimento(const TLinhasBatimento &contagem);
    // Prints a stored movement's voucher from its committed rows; errors of the printer are raised.
    void ImprimirComprovante(const TComprovanteCaixa &comprovante);
    // The voucher owed for a movement, written inside its transaction (marca: the write's mark), so
    // that a program ended between the COMMIT and the print prints it at its next start ...
    void AnotarComprovante(const QString &marca, int caixa, const TComprovanteCaixa &comprovante);
    // ... and no longer owed once it was printed (or its printer's failure told): a transaction of
    // its own, after the print.
    void BaixarComprovante(const QString &marca);
    // At the start: the vouchers still owed to the station's register, each told to the cashier
    // and printed once from the committed rows. How many there were.
    int ImprimirComprovantesDevidos(int caixa);
    // The owed voucher of one write (its mark), printed without a word: the write found stored
    // after a restart by the same key.
    void ImprimirComprovanteDevido(const QString &marca);
    // The register's balance in its open shift; `pendentes` are rows not yet posted (the count)
    // that it counts as if they were.
    Currency LimiteSangriaDespesa(const QString &FormaPG, int CaixaOrigem, const TLinhasBatimento &pendentes = {});

    // The text report of shift IdEntrada (up to now while it is open), 48 columns.
    QStringList ImprimirCaixa(int IdEntrada);
    // Shows the report of the register's last shift, open or closed.
    void ExibirPrevia(int Caixa);

    // How long an opening waits for another station opening the same register.
    void SetEsperaAbertura(int segundos) { fEsperaAbertura = segundos; }

protected:
    struct PrivateTag {};
    TControleCaixa(PrivateTag, TConexao *conetor);
    virtual QDateTime GetDataHora();
    virtual void VerificarNFCePendentes(int Caixa, const QDateTime &inicio, const QDateTime &fim);

private:
    struct UltimoTurno {
        bool existe = false;
        int idEntradaOperador = 0;
        QString caixaTexto;
        QString operadorTexto;
        int idOprAbertura = 0;
        QDateTime dtHrEntrada;
        bool aberto = false;
    };
    UltimoTurno LerUltimoTurno(int caixa);
    QString TextoCaixa(int caixa);   // "n - descrição", or "n" when the register has no row
    void Mensagem(const QString &texto, int flags, const QString &caption = QStringLiteral("Aviso"));
    QString Config(const QString &chave, const QString &padrao);
    bool ConfigBool(const QString &chave, bool padrao);
    // Prints what is already stored: a printer's error is shown under `onde`, never raised.
    void ImprimirGravado(const QString &onde, const std::function<void()> &imprimir);
    struct TDevido {
        QString marca, referencias, login, descricaoPG;
        QChar tipo;
        int destino = 0;
    };
    QList<TDevido> lerDevidos(const QString &filtro, const QVariant &valor);
    void imprimirDevido(const TDevido &d, bool avisar);
    // The owed vouchers whose `filtro` column (idCaixa or marca) is `valor`, each printed; how many.
    int imprimirDevidos(const QString &filtro, const QVariant &valor, bool avisar);
    void anotarDevido(const QString &marca, int caixa, QChar tipo, const QString &referencias, int destino = 0,
                      const QString &login = QString(), const QString &descricaoPG = QString());
    qint64 PostarLivroCaixa(const QDateTime &dt, const QString &tipo, const Currency &valor, const QString &codTipoPg,
                          const QString &historico, const QString &codContasCaixa, int operador, int idCaixa);

    static TControleCaixa *fInstance;
    TConexao *fConexao = nullptr;
    ICaixaServicos *fServicos = nullptr;
    // The opening's and the closing's writes (core/GravacaoMarcada.h): one whose outcome is still
    // unknown is settled by the next call before anything is written again; its shift is kept.
    std::unique_ptr<TGravacaoMarcada> fGravacaoAbertura, fGravacaoFechamento;
    int fAberturaPendente = 0, fFechamentoPendente = 0;
    int fEsperaAbertura = 10;
};
