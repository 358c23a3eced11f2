#pragma once
#include <QLibrary>
#include <QString>

// The DPOS library, loaded for one operation and released with this object. Its 23 entry points
// are bound by name; one missing from the library stays unbound and its call answers 11 ("not
// made"), as the library does for a transaction it did not make. Texts are single-byte,
// zero-terminated buffers the caller owns.
class TDPOSBiblioteca {
public:
    TDPOSBiblioteca() = default;
    ~TDPOSBiblioteca() { Descarregar(); }
    TDPOSBiblioteca(const TDPOSBiblioteca &) = delete;
    TDPOSBiblioteca &operator=(const TDPOSBiblioteca &) = delete;

    // False when the file cannot be loaded.
    bool Carregar(const QString &arquivo);
    void Descarregar();
    bool Carregada() const { return m_lib.isLoaded(); }
    QString Erro() const { return m_lib.errorString(); }

    static constexpr int NaoEfetuada = 11;

    int InicializaDPOS();
    int FinalizaDPOS();
    int TransacaoCartaoCreditoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                       char *valorParcela, char *taxaServico, char *flag, char *reservado);
    int TransacaoCartaoDebitoCompleta(char *valor, char *cupom, char *controle, char *operacao, char *parcelas,
                                      char *sequenciaParcela, char *dataDebito, char *valorParcela, char *taxaServico,
                                      char *flag, char *reservado);
    int TransacaoCartaoVoucherCompleta(char *valor, char *cupom, char *controle, char *reservado);
    int ConfirmaCartaoCredito(char *controle);
    int ConfirmaCartaoDebito(char *controle);
    int ConfirmaCartaoVoucher(char *controle);
    int TransacaoCancelamentoPagamento(char *controle);
    int ConfirmaCartao(char *controle);
    int TransacaoConsultaParcelas(char *controle);
    int TransacaoResumoVendas(char *controle);
    int TransacaoReimpressaoCupom();
    int FinalizaTransacao();
    // The buffer holds the request and receives the log (LogTamanho bytes); false when unbound.
    bool ObtemLogUltimaTransacao(char *buffer);
    int IdentificacaoAutomacaoComercial(char *nome, char *versao, char *tipo);
    int TransacaoResgatePremio(char *cupom, char *controle);

    static constexpr int LogTamanho = 267;

private:
    enum Entrada {
        eInicializaDPOS, eFinalizaDPOS, eTransacaoCartaoCreditoCompleta, eTransacaoCartaoDebitoCompleta,
        eTransacaoCartaoVoucherCompleta, eConfirmaCartaoCredito, eConfirmaCartaoDebito, eConfirmaCartaoVoucher,
        eTransacaoCancelamentoPagamento, eConfirmaCartao, eTransacaoConsultaParcelas, eTransacaoResumoVendas,
        eTransacaoReimpressaoCupom, eFinalizaTransacao, eObtemLogUltimaTransacao, eIdentificacaoAutomacaoComercial,
        eTransacaoResgatePremio, eTransacaoCheque, eTransacaoCartaoCredito, eTransacaoCartaoDebito,
        eTransacaoCartaoVoucher, eTransacaoPreAutorizacaoCartaoCredito, eTransacaoManualPOSCompleta, eTotal
    };
    template <typename F> F fn(Entrada e) const { return reinterpret_cast<F>(m_entradas[e]); }

    QLibrary m_lib;
    QFunctionPointer m_entradas[eTotal] = {};
};
