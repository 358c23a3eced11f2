#pragma once
#include "topup/Retornos.h"
#include "topup/Transacoes.h"

#include <memory>

class TConexao;

namespace topup {

class TXmlDocumento;
class TNoXml;

// The top-up service as the windows see it. Each operation takes a request and returns the
// reply, an error object (CodigoTransacao 0, read its Mensagem) when the provider refused, or
// none when the exchange itself failed (the operation has then shown "Erro: " and the cause).
// No operation raises.
class IRegargaOnline {
public:
    virtual ~IRegargaOnline() = default;
    virtual std::unique_ptr<TRetorno> ObterProdutos(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> VendaRecargaPIN(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> VendaRecargaOnline(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaStatus(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaPendentes(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaLimiteCredito(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaListaBoletos(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaBoleto(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> EmisaoBoletoAntecipado(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaTotaisPorDia(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaDetalheDeVendas(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaResumoDeVendas(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultaRelatorioVendas(TTransacao &trans) = 0;
    virtual std::unique_ptr<TRetorno> ConsultarUltimasVendas(TTransacao &trans) = 0;
};

class TRegargaOnline : public IRegargaOnline {};

// The provider's implementation; holds no state.
class TRVRecargaOnline : public TRegargaOnline {
public:
    std::unique_ptr<TRetorno> ObterProdutos(TTransacao &trans) override;
    std::unique_ptr<TRetorno> VendaRecargaPIN(TTransacao &trans) override;
    std::unique_ptr<TRetorno> VendaRecargaOnline(TTransacao &trans) override;
    std::unique_ptr<TRetorno> ConsultaStatus(TTransacao &trans) override;
    std::unique_ptr<TRetorno> ConsultaPendentes(TTransacao &trans) override;
    std::unique_ptr<TRetorno> ConsultaLimiteCredito(TTransacao &trans) override;
    // Account and reports (codes 10 to 13 and 15 to 18): a TRVRequisicao carrying the fields.
    std::unique_ptr<TRetorno> ConsultaListaBoletos(TTransacao &trans) override;
    std::unique_ptr<TRetorno> ConsultaBoleto(TTransacao &trans) override;             // "boleto"
    std::unique_ptr<TRetorno> EmisaoBoletoAntecipado(TTransacao &trans) override;     // "valor"
    std::unique_ptr<TRetorno> ConsultaTotaisPorDia(TTransacao &trans) override;       // "dataConsulta", "id_terminal"
    std::unique_ptr<TRetorno> ConsultaDetalheDeVendas(TTransacao &trans) override;    // "dataConsulta"
    std::unique_ptr<TRetorno> ConsultaResumoDeVendas(TTransacao &trans) override;     // "dataConsulta"
    std::unique_ptr<TRetorno> ConsultaRelatorioVendas(TTransacao &trans) override;    // "dataConsulta"
    std::unique_ptr<TRetorno> ConsultarUltimasVendas(TTransacao &trans) override;

    // True when the reply reports success; otherwise `erro` receives the error object
    // (code 23 with its three-line message for no document or an empty one).
    static bool ValidarXML(const TXmlDocumento *xml, std::unique_ptr<TRVRetornoErro> &erro);
    static std::unique_ptr<TRVRetornoErro> CreateErrorObjectFromXML(const TNoXml &cellcard);
    static std::unique_ptr<TRVRetornoErro> ErroSemResposta();
    static constexpr int CodigoSemResposta = 23;   // the code of ErroSemResposta

    // The body of a request: the pairs joined by `separador`, every value percent-encoded.
    static QString Corpo(const TCampos &campos, const QString &separador = QStringLiteral("&"));
};

}
