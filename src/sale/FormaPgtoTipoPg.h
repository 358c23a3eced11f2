#pragma once
#include "core/Blo.h"
#include "core/Dto.h"
#include "core/ObjLst.h"
#include "core/ReturnRecords.h"

#include <QObject>
#include <QString>
#include <memory>

class TConexao;

namespace TiposNFCe {
Q_NAMESPACE
// NFC-e payment kind (tPag); the ordinal is the code. Codes between the named ones are
// placeholders ("null_06" ... "null_98"), so every stored number 0..99 converts.
enum class TTipoNFCe : int {
    Sem = 0, Dinheiro = 1, Cheque = 2, CartaoCredito = 3, CartaoDebito = 4, CreditoLoja = 5, null_06, null_07,
    null_08, null_09, ValeAlimentacao = 10, ValeRefeicao = 11, ValePresente = 12, ValeCombustivel = 13, null_14, null_15,
    null_16, Pix = 17, null_18, null_19, null_20, null_21, null_22, null_23,
    null_24, null_25, null_26, null_27, null_28, null_29, null_30, null_31,
    null_32, null_33, null_34, null_35, null_36, null_37, null_38, null_39,
    null_40, null_41, null_42, null_43, null_44, null_45, null_46, null_47,
    null_48, null_49, null_50, null_51, null_52, null_53, null_54, null_55,
    null_56, null_57, null_58, null_59, null_60, null_61, null_62, null_63,
    null_64, null_65, null_66, null_67, null_68, null_69, null_70, null_71,
    null_72, null_73, null_74, null_75, null_76, null_77, null_78, null_79,
    null_80, null_81, null_82, null_83, null_84, null_85, null_86, null_87,
    null_88, null_89, null_90, null_91, null_92, null_93, null_94, null_95,
    null_96, null_97, null_98, Outros = 99,
};
Q_ENUM_NS(TTipoNFCe)
}
using TiposNFCe::TTipoNFCe;

QString NomeTipoNFCe(TTipoNFCe t);  // the name, or "null_NN" for a placeholder
// The kind of a stored number; a number outside 0..99 gives Sem.
TTipoNFCe TipoNFCeDeNumero(int numero);
bool TipoNFCeEhCartao(TTipoNFCe t);  // 3, 4 and 10..13

// A payment type of the shop (`tipo_pg`).
class TTipoPgDto : public TDto {
    MAVO_DTO(TTipoPgDto, "tipo_pg")
public:
    TStringField CodTipoPg{this, QStringLiteral("codTipoPg"), QString(), TKeyField::PrimaryKey, QString(), 2};
    TStringField Descricao{this, QStringLiteral("descricao"), QString(), TKeyField::Normal, QString(), 0};
    TBooleanField Parcelado{this, QStringLiteral("parcelado"), QString(), TKeyField::Normal, false};
    TEnumField<TTipoNFCe> TPag{this, QStringLiteral("tPag"), QString(), TKeyField::Normal, TTipoNFCe::Sem, 0};

    TTipoPgDto();
};

class TListaTipoPg : public TObjLst<TTipoPgDto> {
public:
    using TObjLst::TObjLst;
    using TObjLst::Find;
    // Exact match of the code ("01" is not "1"); nullptr when none.
    TTipoPgDto *Find(const QString &CodTipoPg) const;
};

using TReturnListaTipoPg = TReturnValue<std::shared_ptr<TListaTipoPg>>;

// Its current record is its own.
class TTipoPgBlo : public TBLO<TTipoPgDto, TListaTipoPg> {
public:
    explicit TTipoPgBlo(TConexao *conector);
    TReturnListaTipoPg SelecionarPorTipoNFCe(TTipoNFCe tipo);
    // One payment type per kind among cash, cheque, credit card and "Outros" (the lowest code).
    TReturnListaTipoPg SelectDistinctTipoNFCe();

private:
    std::unique_ptr<TTipoPgDto> fRegistro;
};
