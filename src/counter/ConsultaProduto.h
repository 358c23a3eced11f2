#pragma once
#include "counter/ProdutoDto.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

// The three product statements of the lookup (sale, sale for a fiscal note, goods entry). Their
// column names are the lookup list's captions and the names read back into TProdutoDto. Every
// value is bound: the statement's own values through "?" (in `parametros`, in order), then the
// lookup list's search text in each "%%" of the last condition.
struct TConsultaProduto {
    enum class Tipo { Saida, SaidaNFe, Entrada };
    struct Opcoes {
        Tipo tipo = Tipo::Saida;
        int idEstoque = 0;
        int idTabelaPreco = 0;            // 0: the product's own price (Saida, SaidaNFe)
        bool arredondar = false;          // price rounded to 2 decimals (Saida)
        bool variosEstoques = false;      // stock computed from the movements of the location
        bool exibirRestaurante = true;
        bool exibirFracionados = true;
        TTIpoManufatura manufatura = TTIpoManufatura::tmTodos;
        qint64 idOperacao = -1;           // the movement under way, net of its items (SaidaNFe)
        QString codigo;                   // empty: no code condition (a free search)
    };

    QStringList linhas;
    QVariantList parametros;

    static TConsultaProduto montar(const Opcoes &o);
    // A non-negative whole number of 64 bits: matched as id or barcode; anything else by name.
    static bool codigoNumerico(const QString &codigo);
};
