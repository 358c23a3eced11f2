#pragma once
#include "core/Currency.h"
#include "sale/MovimentacaoGrade.h"

#include <QDate>
#include <QString>
#include <QTime>
#include <QVariant>
#include <memory>
#include <variant>
#include <vector>

// Movement type (`movimentacao.tpNota`, also the `especie` of a numbering range), in order.
enum class TTipoNota { tnSem, tnAjuste, tnAvaria, tnCF, tnCMP, tnCNF, tnNF1, tnNFe, tnNFVC, tnSUC, tnTrans, tnVB,
                       tnProducao, tnNFCe, tnCFe };
QString CodigoTipoNota(TTipoNota t);
// Exact, case-sensitive; -1 when the text is none of the codes.
int IndiceTipoNota(const QString &codigo);
// 55, 65, 59; 0 for the types without a fiscal model.
int ModeloTipoNota(TTipoNota t);

enum class TModoMov { mmSem, mmEntrada, mmSaida };
QString LetraModoMov(TModoMov m);  // "-", "E", "S"
int IndiceModoMov(const QString &letra);

// Movement status letters, in the order of the table.
namespace StatusMov {
inline const char *const Letras[] = {"M", "A", "E", "C", "R"};
}

enum class TTipoNFRef { nfrSemTipo = 0, nfrNFe = 1, nfrNF = 2, nfrCupom = 3, nfrNFCe = 4, nfrCFe = 5 };

// A document referred to by the movement.
struct TNotasReferenciadas {
    int IdNotasReferenciadas = 0;
    int IdMovimentacao = 0;
    TTipoNFRef Tipo = TTipoNFRef::nfrSemTipo;
    QString RefNFe;
    int CUF = 0;
    QDate DtEmissao;
    QString CNPJ;
    int Modelo = 0, Serie = 0, NNF = 0, NECF = 0, NCOO = 0;
    void Clear() { *this = TNotasReferenciadas(); }
    std::unique_ptr<TNotasReferenciadas> Clone() const { return std::make_unique<TNotasReferenciadas>(*this); }
};

// One movement line (`itens`).
class TItemMovimentacaoDto {
public:
    TItemMovimentacaoDto() { Clear(); }
    qint64 IdMovimentacaoItem = 0;
    Currency BcCofins;
    Currency BcIcms;
    Currency BcIcmsSt;
    Currency BcIpi;
    Currency BcPis;
    QString Cancelado;
    QString CodCfop;
    QString CstCofins;
    QString CstIcms;
    QString CstIpi;
    QString CstPis;
    int IdEstoque = 0;
    int IdItem = 0;
    qint64 IdMovimentacao = 0;
    qint64 IdProduto = 0;
    QString InfAdicionais;
    QDate MedDFab;
    QDate MedDVal;
    QString MedNLote;
    Currency MedQLote;
    Currency MedVPmc;
    int Orig = 0;
    Currency PAgrIcmsSt;
    Currency PCofins;
    Currency PesoBruto;
    Currency PesoLiquido;
    Currency PIcms;
    Currency PIcmsSt;
    Currency PIpi;
    Currency PPis;
    Currency PRedicms;
    Currency PRedicmsSt;
    Currency Qtde;
    Currency QtdedeVolvida;
    Currency Subtotal;
    QString Tipo;
    Currency ValAcrescimo;
    Currency ValDesconto;
    Currency ValFrete;
    Currency ValOutrasDespesas;
    Currency ValSeguro;
    Currency ValUn;
    Currency VCofins;
    QString VeicChassi;
    int VeicTpOperacao = 0;
    int VeicAnoFabricacao = 0;
    int VeicAnoModelo = 0;
    int VeicCilindrada = 0;
    Currency VeicCmt;
    int VeicCodMarcaModelo = 0;
    QString VeicCodCor;
    int VeicCorDenatran = 0;
    QString VeicDesccor;
    Currency VeicDistEntreEixos;
    int VeicEspecieVeiculo = 0;
    int VeicLotacao = 0;
    QString VeicNumMotor;
    QString VeicNumSerie;
    int VeicPotencia = 0;
    QString VeicTpPintura;
    int VeicTpVeiculo = 0;
    int VeicTpCombustivel = 0;
    Currency VIcms;
    Currency VIcmsSt;
    Currency VIpi;
    Currency VPis;
    int nAdicao = 0;
    int nSeqAdic = 0;
    QString cFabricante;
    Currency PFCPUFDest;
    Currency PICMSUFDest;
    Currency bcII;
    Currency vDespAdu;
    Currency vII;
    Currency vIOF;
    QString Comb_CODIF;
    QString Comb_cProdANP;    QString Nome;  // from `produtos` (never written)
    QString Un;    // likewise
    std::vector<std::unique_ptr<TItensGradeDto>> ItensGrade;

    // Every text empty, every number and date 0, Cancelado "N", no grid lines.
    void Clear();
    // Every scalar field; the copy has no grid lines.
    std::unique_ptr<TItemMovimentacaoDto> Clone() const;
    // Quantity x unit value (cut for fuel "C", else rounded, to 2 decimals) - discount + surcharge.
    Currency GetTotal() const;

    TItemMovimentacaoDto(const TItemMovimentacaoDto &) = delete;
    TItemMovimentacaoDto &operator=(const TItemMovimentacaoDto &) = delete;

private:
    void copyScalars(const TItemMovimentacaoDto &o);
};

// Owning lists.
class TListaItemMovimentacao {
public:
    int Add(std::unique_ptr<TItemMovimentacaoDto> item);
    int Count() const { return int(fItens.size()); }
    TItemMovimentacaoDto &Items(int index) const;  // outside the list: EParamError
    void SetItems(int index, std::unique_ptr<TItemMovimentacaoDto> item);
    // The first line with that IdItem (a number); nullptr when none.
    TItemMovimentacaoDto *Find(const QVariant &idItem) const;
    void Clear() { fItens.clear(); }

private:
    std::vector<std::unique_ptr<TItemMovimentacaoDto>> fItens;
};

class TListaNotasReferenciadas {
public:
    int Add(std::unique_ptr<TNotasReferenciadas> nota);
    int Count() const { return int(fItens.size()); }
    TNotasReferenciadas &Items(int index) const;
    void Clear() { fItens.clear(); }

private:
    std::vector<std::unique_ptr<TNotasReferenciadas>> fItens;
};

// A movement header (`movimentacao`).
class TMovimentacao {
public:
    TMovimentacao() { Clear(); }
    QString Aidf;
    QString Bairro;
    Currency BcIcms;
    Currency BcIcmsSt;
    QString Cep;
    QString ChaveNfe;
    QString Cidade;
    QString CidadeTransp;
    QString Codcidade;
    QString CodPais;
    QString Complemento;
    QString CpfCnpj;
    QString DocProprio;
    QDate DtEmissao;
    QDate DtMovimentacao;
    QString Emial;
    QString EnderecoTransp;
    QString Especie;
    QString EspecieVolumes;
    int FinNfe = 0;
    QTime HrEmissao;
    QTime HrMovimentacao;
    int IdAidf = 0;
    qint64 IdMovimentacao = 0;
    int IdNatOp = 0;
    int IdOperador = 0;
    int IdPessoa = 0;
    int IdTransportador = 0;
    qint64 IdVenda = 0;
    QString InfAdFisco;
    QString InfCpl;
    QString Logradouro;
    QString MarcaVolumes;
    int ModFrete = 0;
    QString ModoMov;
    QString MotivoCancelamento;
    QString NomePessoa;
    int NumCce = 0;
    QString NumeracaoVolumes;
    QString Numero;
    QString NumFabricacao;
    int NumNf = 0;
    Currency PesoBruto;
    Currency PesoLiquido;
    QString PlacaveicTransp;
    int QtdeVolumes = 0;
    QString RNTC;
    QString Rgie;
    QString Serie;
    QString SomaIcmsSt;
    QString StMov;
    QString Telefone;
    QString TextoCce;
    Currency TotalBruto;
    Currency TotalLiquido;
    QString TpNota;
    QString TpEmissao;
    Currency Troco;
    QString Uf;
    QString UfTransp;
    QString UfVeicTrans;
    QString Uuid;
    Currency ValAcrecimo;
    Currency ValCofins;
    Currency ValDesconto;
    Currency ValFrete;
    Currency ValIcms;
    Currency ValIcmsSt;
    Currency ValIpi;
    Currency ValII;
    Currency ValOutrasDespesas;
    Currency ValPis;
    Currency ValSeguro;
    QString nDI;
    QDate dDI;
    QString xLocDesemb;
    QString UFDesemb;
    QDate dDesemb;
    QString tpViaTransp;
    Currency vAFRMM;
    QString tpIntermedio;    TListaNotasReferenciadas LstNFRef;
    TListaItemMovimentacao Itens;

    // Texts empty, numbers, dates and times 0, except StMov "M", TpNota "-", TpEmissao "1"; lists emptied.
    void Clear();
    std::unique_ptr<TMovimentacao> Clone() const;

    TMovimentacao(const TMovimentacao &) = delete;
    TMovimentacao &operator=(const TMovimentacao &) = delete;
};

// Column descriptors: the stored fields of a record with their columns, in table order.
template <class R>
struct TColunaMov {
    const char *coluna;
    std::variant<QString R::*, Currency R::*, int R::*, qint64 R::*, QDate R::*, QTime R::*> campo;
};
const std::vector<TColunaMov<TMovimentacao>> &ColunasMovimentacao();        // 81 columns
const std::vector<TColunaMov<TItemMovimentacaoDto>> &ColunasItemMovimentacao();  // 78 columns
