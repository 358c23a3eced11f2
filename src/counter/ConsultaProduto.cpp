#include "counter/ConsultaProduto.h"

#include "core/Conversion.h"

namespace {
using Tipo = TConsultaProduto::Tipo;

// Items of issued movements of the location that move stock, entries positive, the rest negative;
// less what compositions hold there. Services count nothing in the fiscal-note and entry lists.
// No LIMIT in it (the setting has one row at most): a statement holding the word gets no
// preview limit from the lookup list.
QString estoqueCalculado(const TConsultaProduto::Opcoes &o, QVariantList &p)
{
    const QString semServico = o.tipo == Tipo::Saida ? QString() : QStringLiteral(" AND COALESCE(g.Tipo, '') <> 'S'");
    p << o.idEstoque << o.idEstoque;
    return QStringLiteral(
               "(CASE WHEN COALESCE((SELECT MAX(cf.valor) FROM configuracoes cf WHERE cf.grupo = 'ESTOQUE'"
               " AND cf.chave = 'CALCULAR_PRODUCAO_PROPRIA'), 'N') = 'N' AND COALESCE(p.tpManufatura, '') <> 'T' THEN 0"
               " ELSE COALESCE((SELECT SUM(CASE WHEN mv.modoMov = 'E' THEN i.qtde ELSE -i.qtde END) FROM itens i"
               " JOIN movimentacao mv ON mv.idMovimentacao = i.idMovimentacao LEFT JOIN cfops c ON c.codCfop = i.codCfop"
               " WHERE i.idProduto = p.idProduto AND i.idEstoque = ? AND mv.stMov = 'E' AND i.cancelado = 'N'"
               " AND (c.estoque = 0 OR c.codCfop IS NULL)%1), 0)"
               " - COALESCE((SELECT SUM(ic.qtde) FROM itens_composicao ic WHERE ic.idProduto = p.idProduto AND ic.idEstoque = ?), 0)"
               " END)")
        .arg(semServico);
}

QString estoque(const TConsultaProduto::Opcoes &o, QVariantList &p)
{
    QString e = o.variosEstoques ? estoqueCalculado(o, p) : QStringLiteral("COALESCE(pe.estoque, 0)");
    if (o.tipo != Tipo::SaidaNFe) return e;
    // What this sale already holds, and with one location the components its kits consume.
    p << o.idOperacao;
    e += QStringLiteral(" - COALESCE((SELECT SUM(io.qtde) FROM itens io WHERE io.idMovimentacao = ?"
                        " AND io.idProduto = p.idProduto AND io.cancelado = 'N'), 0)");
    if (!o.variosEstoques) {
        p << o.idOperacao;
        e += QStringLiteral(" - COALESCE((SELECT SUM(co.qtde * ik.qtde) FROM itens ik"
                            " JOIN produtos pk ON pk.idProduto = ik.idProduto AND pk.tpManufatura = 'K'"
                            " JOIN composicao co ON co.idComposto = ik.idProduto"
                            " WHERE ik.idMovimentacao = ? AND ik.cancelado = 'N' AND co.idComponente = p.idProduto), 0)");
    }
    return e;
}
}

bool TConsultaProduto::codigoNumerico(const QString &codigo)
{
    if (codigo.isEmpty() || !codigo.at(0).isDigit()) return false;
    qint64 v = 0;
    return TryParseInt64(codigo, v) && v >= 0;
}

TConsultaProduto TConsultaProduto::montar(const Opcoes &o)
{
    TConsultaProduto c;
    QVariantList &p = c.parametros;
    const bool entrada = o.tipo == Tipo::Entrada;
    const QString ent = entrada ? QStringLiteral("Ent") : QString();
    QString preco;
    if (entrada) {
        preco = QStringLiteral("p.valCompra");
    } else {
        preco = QStringLiteral("CASE WHEN pr.valVenda > 0 THEN pr.valVenda ELSE p.valVenda END");
        if (o.tipo == Tipo::Saida && o.arredondar) preco = QStringLiteral("ROUND(") + preco + QStringLiteral(", 2)");
    }
    QStringList &l = c.linhas;
    // Nested loops without join buffers keep the rows in key order, so the preview's LIMIT ends the
    // scan at its tenth match; buffered joins would have every match computed and sorted first.
    l << QStringLiteral("SET STATEMENT join_cache_level = 0 FOR")
      << QStringLiteral("SELECT p.idProduto AS \"Id. Produto\", g.Tipo AS Tipo, g.tpFracionado AS tpFracionado,")
      << QStringLiteral("  p.codBarras AS \"Cod. Barras\", p.nome AS Nome, p.un AS \"Unid.\",")
      << QStringLiteral("  ") + estoque(o, p) + QStringLiteral(" AS Estoque,")
      << QStringLiteral("  ") + preco + QStringLiteral(" AS \"Preço\",")
      << QStringLiteral("  m.descricao AS Marca, g.descricao AS \"Grupo\", p.referencia AS \"Referência\",")
      << QStringLiteral("  p.pesoLiquido AS \"Peso Líquido\", p.pesoBruto AS \"Peso Bruto\", e.descricao AS \"Est. Origem\",")
      << QStringLiteral("  g.comissaoVenda AS \"Comissão\", p.ncm AS NCM, p.origem%1 AS Origem,").arg(ent)
      << QStringLiteral("  p.cstICMS%1 AS \"CST ICMS\", p.pRedICMS%1 AS \"% Red. ICMS\", p.pICMS%1 AS \"% ICMS\",").arg(ent)
      << QStringLiteral("  p.pAgrICMSST%1 AS \"% Agr. ICMS ST\", p.pRedICMSST%1 AS \"% Red. ICMS ST\", p.pICMSST%1 AS \"% ICMS ST\",").arg(ent);
    if (!entrada) l << QStringLiteral("  p.cstIPI AS \"CST IPI\", p.pIPI AS \"% IPI\",");
    l << QStringLiteral("  p.cstPIS%1 AS \"CST PIS\", p.pPIS%1 AS \"% PIS\",").arg(ent)
      << QStringLiteral("  p.tpManufatura AS Manufatura, p.tipoProd AS \"Tipo Prod.\",")
      << QStringLiteral("  p.cstCOFINS%1 AS \"CST COFINS\", p.pCOFINS%1 AS \"% COFINS\",").arg(ent);
    if (entrada) l << QStringLiteral("  p.cstIPIEnt AS \"CST IPI\", p.pIPIEnt AS \"% IPI\",");
    l << QStringLiteral("  e.idEstoque AS idEstoque, p.iat AS \"Arred/Trunc\",")
      << QStringLiteral("  p.valAquisicao AS valAquisicao, p.valCompra AS valCompra, p.custo AS custo,")
      << QStringLiteral("  p.comb_cProdANP AS \"Cod. ANP\", p.comb_pGLP AS \"% GLP\", p.comb_pGNn AS \"% GNn\",")
      << QStringLiteral("  p.comb_pGNi AS \"% GNi\", p.comb_CODIF AS \"Cod. CODIF\",")
      << QStringLiteral("  p.controleNumSerie AS \"Controle Num. Série\", p.controleLote AS \"Controle Lote\",")
      << QStringLiteral("  p.cargaBalanca AS cargaBalanca");
    const bool porCodigo = !o.codigo.isEmpty() && codigoNumerico(o.codigo);
    if (porCodigo) {
        // The candidates by the id, the own barcode and the extra barcodes, each through its index,
        // then the product rows by key: an OR over the three would read the whole table.
        l << QStringLiteral("FROM (SELECT c.idProduto FROM produtos c WHERE c.idProduto = ?")
          << QStringLiteral("      UNION SELECT c.idProduto FROM produtos c WHERE c.codBarras = ?")
          << QStringLiteral("      UNION SELECT b.idProduto FROM produtos_barras b WHERE b.codBarras = ?) k")
          << QStringLiteral("JOIN produtos p ON p.idProduto = k.idProduto");
        p << o.codigo << o.codigo << o.codigo;
    } else {
        l << QStringLiteral("FROM produtos p");
    }
    l << QStringLiteral("LEFT JOIN grupo_produtos g ON g.idGrupoProduto = p.idgrupoProduto")
      << QStringLiteral("LEFT JOIN marcas m ON m.idMarca = p.idMarca")
      // Only the chosen location's row: a product kept in several locations is one row.
      << QStringLiteral("LEFT JOIN produtos_estoque pe ON pe.idProduto = p.idProduto AND pe.idEstoque = ?")
      << QStringLiteral("LEFT JOIN estoque e ON e.idEstoque = ?");
    p << o.idEstoque << o.idEstoque;
    if (!entrada) {
        l << QStringLiteral("LEFT JOIN precos pr ON pr.idProduto = p.idProduto AND pr.idTabelaPreco = ?");
        p << o.idTabelaPreco;
    }
    if (o.tipo != Tipo::Saida) l << QStringLiteral("LEFT JOIN ncm n ON n.codNCM = p.ncm");
    l << QStringLiteral("WHERE p.status = 'A'");
    if (!entrada) l << QStringLiteral("  AND g.SubTipo IN ('00', '04', '09', '99')");
    if (!o.exibirRestaurante) l << QStringLiteral("  AND COALESCE(g.tpRestaurante, 'N') <> 'S'");
    if (!o.exibirFracionados) l << QStringLiteral("  AND COALESCE(g.tpFracionado, 'N') <> 'S'");
    if (o.manufatura != TTIpoManufatura::tmTodos) {
        l << QStringLiteral("  AND p.tpManufatura = ?");
        p << LetraManufatura(o.manufatura);
    }
    if (!o.codigo.isEmpty() && !porCodigo) {
        // Contains the text as it is: no character of it is a wildcard.
        l << QStringLiteral("  AND LOCATE(?, p.nome) > 0");
        p << o.codigo;
    }
    if (entrada)
        l << QStringLiteral("  AND (p.idProduto LIKE \"%%\" OR g.tipo LIKE \"%%\" OR p.nome LIKE \"%%\" OR g.descricao LIKE \"%%\"")
          << QStringLiteral("       OR m.descricao LIKE \"%%\" OR p.codBarras LIKE \"%%\" OR p.referencia LIKE \"%%\" OR p.un LIKE \"%%\"")
          << QStringLiteral("       OR p.valVenda LIKE \"%%\" OR pe.estoque LIKE \"%%\" OR p.cstICMS LIKE \"%%\" OR p.cstIPIEnt LIKE \"%%\"")
          << QStringLiteral("       OR p.pRedICMS LIKE \"%%\" OR p.pICMS LIKE \"%%\" OR p.pAgrICMSST LIKE \"%%\" OR p.pRedICMSST LIKE \"%%\"")
          << QStringLiteral("       OR p.pICMSST LIKE \"%%\" OR p.cstPIS LIKE \"%%\" OR p.pPIS LIKE \"%%\" OR p.cstCOFINS LIKE \"%%\"")
          << QStringLiteral("       OR p.pCOFINS LIKE \"%%\" OR p.pIPIEnt LIKE \"%%\" OR p.comb_cProdANP LIKE \"%%\" OR p.comb_CODIF LIKE \"%%\")");
    else
        l << QStringLiteral("  AND (p.idProduto LIKE \"%%\" OR p.nome LIKE \"%%\" OR p.codBarras LIKE \"%%\"")
          << QStringLiteral("       OR p.referencia LIKE \"%%\" OR g.descricao LIKE \"%%\")");
    l << QStringLiteral("ORDER BY p.idProduto");
    return c;
}
