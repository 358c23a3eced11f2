#pragma once
#include "core/Currency.h"
#include "core/ReturnRecords.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <memory>
#include <vector>

class TConexao;

// One commission row of a seller (`comissoes`).
struct TComissaoDto {
    qint64 IdComissao = 0;
    int IdVendedor = 0;
    qint64 IdConta = 0;
    QDate DtBase;
    QDate DtFechamento;  // written only when set
    QString Tipo;        // "C" credit for the seller, "D" debit
    QString Status;      // "A" open
    Currency Valor;
    QString Historico;
    void Clear() { *this = TComissaoDto(); }
};

// Owns its records.
class TListaComissaoDto {
public:
    int Add(std::unique_ptr<TComissaoDto> c);
    int Count() const { return int(fItens.size()); }
    TComissaoDto &Objects(int index) const;  // outside the list: EParamError
    void SetObjects(int index, std::unique_ptr<TComissaoDto> c);
    // The first record of that seller; nullptr when none (or the value is not a number).
    TComissaoDto *Find(const QVariant &idVendedor) const;

private:
    std::vector<std::unique_ptr<TComissaoDto>> fItens;
};

// Saves the caller's record; the caller keeps owning it and must keep it alive while set.
class TComissaoBlo {
public:
    explicit TComissaoBlo(TConexao *conector);
    void SetComissao(TComissaoDto *comissao) { if (comissao) dto = comissao; }
    TComissaoDto *Registro() const { return dto; }
    // Insert (new id from getId) or update; raises "TComissaoBlo.Gravar: Erro ao Gravar
    // Comissão." + CR + the cause, with the id back at 0 after a failed insert.
    void Gravar(TReturnBoolean &result);
    void Clear() { if (dto) dto->Clear(); }

private:
    TConexao *fConector;
    TComissaoDto *dto = nullptr;
};
