#pragma once
// The card-payment validator's (VFP-e) four requests and their replies. A request's XML is an
// Integrador envelope of the component "VFP-e" whose method opens with a Construtor block
// carrying the validator access key. The exchanges themselves are TFxIntegrador's.
#include "sat/Integrador.h"

#include <QByteArray>
#include <QString>

class TEnviarPagamento {
public:
    int Identificador = 0;
    QString ChaveAcessoValidador, ChaveRequisicao, Estabelecimento, SerialPOS, CNPJ;
    double IcmsBase = 0, ValorTotalVenda = 0;
    bool HabilitarMultiplosPagamentos = false, HabilitarControleAntiFraude = false;
    QString CodigoMoeda;
    bool EmitirCupomNFCE = false;
    QString OrigemPagamento;

    // The validator's test key: with it ValorTotalVenda goes with a comma in its shortest form.
    static QString ChaveAcessoValidadorTeste;

    // Leaves the flags, CodigoMoeda and OrigemPagamento as they are.
    void Clear();
    QByteArray AsXMLString() const;
};

class TVerificarStatusValidador {
public:
    int Identificador = 0;
    QString ChaveAcessoValidador;
    int IDFila = 0;
    QString CNPJ;
    void Clear() { *this = TVerificarStatusValidador(); }
    QByteArray AsXMLString() const;
};

class TStatusPagamento {
public:
    int Identificador = 0;
    QString ChaveAcessoValidador, CodigoAutorizacao, Bin, DonoCartao, DataExpiracao, InstituicaoFinanceira;
    int Parcelas = 0;
    QString CodigoPagamento;
    double ValorPagamento = 0;
    int IDFila = 0;
    QString Tipo;
    int UltimosQuatroDigitos = 0;
    void Clear() { *this = TStatusPagamento(); }
    QByteArray AsXMLString() const;
};

class TRespostaFiscal {
public:
    int Identificador = 0;
    QString ChaveAcessoValidador;
    int IDFila = 0;
    QString ChaveAcesso, Nsu, NumerodeAprovacao, Bandeira, Adquirente, CNPJ, ImpressaoFiscal, NumeroDocumento;
    void Clear() { *this = TRespostaFiscal(); }
    QByteArray AsXMLString() const;
};

// Replies: assigning XML stores the text and reads it (clearing first).
class TRespostaPagamento {
public:
    TIntegradorResposta IntegradorResposta;
    int IDPagamento = 0;
    QString Mensagem, StatusPagamento, Retorno;
    const QByteArray &XML() const { return m_xml; }
    void SetXML(const QByteArray &xml);
    void Clear();

private:
    QByteArray m_xml;
};

class TRespostaVerificarStatusValidador {
public:
    TIntegradorResposta IntegradorResposta;
    QString CodigoAutorizacao, Bin, DonoCartao, DataExpiracao, InstituicaoFinanceira;
    int Parcelas = 0, UltimosQuatroDigitos = 0;
    QString CodigoPagamento;
    double ValorPagamento = 0;
    int IDFila = 0;
    QString Tipo, Retorno;
    const QByteArray &XML() const { return m_xml; }
    void SetXML(const QByteArray &xml);
    void Clear();

private:
    QByteArray m_xml;
};

class TRespostaStatusPagamento {
public:
    TIntegradorResposta IntegradorResposta;
    QString Retorno;
    const QByteArray &XML() const { return m_xml; }
    void SetXML(const QByteArray &xml);
    void Clear();

private:
    QByteArray m_xml;
};

class TRetornoRespostaFiscal {
public:
    TIntegradorResposta IntegradorResposta;
    QString IdRespostaFiscal;
    const QByteArray &XML() const { return m_xml; }
    void SetXML(const QByteArray &xml);
    void Clear();

private:
    QByteArray m_xml;
};
