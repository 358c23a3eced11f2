/*
 * Loads one person, joined with city, accountant and route, into a flat record through a borrowed
 * connection. Both look-ups, by id and by CPF/CNPJ, build their statement with SqlPessoa, run it
 * forward-only and hand the row to FromRow, where columns become fields. A column added to the
 * query therefore needs its line in FromRow and in Clear as well, or it is not read or survives
 * from the previous person. The look-ups differ on a miss: by id the record is emptied, by
 * CPF/CNPJ it stays as it was.
 */
#include "sale/PessoaDto.h"

#include "core/Connection.h"
#include "sale/SqlValues.h"

#include <QSqlQuery>
#include <QStringList>

using namespace SqlValues;

namespace {
// Leading and trailing blanks and control characters removed.
QString trimControl(const QString &s)
{
    // Everything up to U+0020 counts as blank, so tabs and line breaks go too. The second loop
    // stops at b, so a text of blanks only gives an empty result instead of a negative length.
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b).unicode() <= 0x20) ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// Columns of the person query, in the record's order.
const char *const kColunas[] = {
    "p.adicional", "p.bairro", "p.cel", "p.cep", "p.codCidade", "p.codPais", "p.comissaoServico",
    "p.comissaoVenda", "p.complemento", "p.contratoData", "p.contratoNumero", "p.contratoValor",
    "p.coordenadas", "p.cpfCnpj", "p.diaVencimento", "p.dtAdmissao", "p.dtNascimento", "p.dtSaida",
    "p.email", "p.estadoCivil", "p.idClassificacao", "p.idContador", "n.razaoSocial AS nomeContador",
    "n.vRepasse", "p.idFaixapreco", "p.idPessoa", "p.idRota", "p.im", "p.limiteCredito", "p.logradouro",
    "p.mensalista", "p.nomeFantasia", "p.nomeMae", "p.numero", "p.obs", "p.ordem", "p.placaVeiculo",
    "p.profissao", "p.pRT", "p.razaoSocial", "p.rgIe", "p.rntc", "p.salarioFixo", "p.status",
    "p.suframa", "p.tel", "p.tipo", "p.tipoMensalidade", "p.tpBeneficiario", "p.tpCliente",
    "p.tpCredenciada", "p.tpFinanceira", "p.tpFornecedor", "p.tpFuncionario", "p.tpTransportador",
    "p.tpVendedor", "p.ufVeiculo", "p.idPlanoVenda", "p.idTabelaPreco", "c.uf", "c.cidade",
    "r.nome AS Nomerota", "r.taxaEntrega",
};
}

TPessoaDto::TPessoaDto(TConexao *conector) : fConector(conector)
{
    Clear();
}

// Puts the shared column list and joins in front of the caller's condition line, which goes in as
// it stands; values belong in bound placeholders, not in that text.
QString TPessoaDto::SqlPessoa(const QString &condicao)
{
    QStringList sql{QStringLiteral("SELECT")};
    bool first = true;
    for (const char *c : kColunas) {
        // Only the first column goes without a comma: "  p.adicional", then "  ,p.bairro".
        sql << (first ? QStringLiteral("  ") : QStringLiteral("  ,")) + QString::fromLatin1(c);
        first = false;
    }
    // LEFT JOINs keep a person without city, accountant or route in the result. The accountant is
    // another row of pessoas, hence the second alias n.
    sql << QStringLiteral("FROM pessoas AS p")
        << QStringLiteral("  LEFT JOIN cidades AS c ON (c.codCidade = p.codcidade)")
        << QStringLiteral("  LEFT JOIN pessoas AS n ON (n.idPessoa  = p.idContador)")
        << QStringLiteral("  LEFT JOIN rotas AS r ON (r.idRota = p.idRota)")
        << condicao;
    return sql.join(QLatin1Char('\n'));
}

// Fields are reset one at a time and fConector is left alone, so the record can load again
// afterwards. The id goes to 0 too.
void TPessoaDto::Clear()
{
    TPessoaDto &s = *this;
    s.Adicional.clear(); s.Bairro.clear(); s.Cel.clear(); s.Cep.clear(); s.Codcidade.clear(); s.Codpais.clear();
    s.Comissaoservico = {}; s.Comissaovenda = {}; s.Complemento.clear(); s.Contratodata = {};
    s.Contratonumero.clear(); s.Contratovalor = {}; s.Coordenadas.clear(); s.Cpfcnpj.clear();
    s.Diavencimento = 0; s.Dtadmissao = {}; s.Dtnascimento = {}; s.Dtsaida = {}; s.Email.clear();
    s.Estadocivil.clear(); s.Idclassificacao = 0; s.Idcontador = 0; s.NomeContador.clear(); s.VRepasse = {};
    s.Idfaixapreco = 0; s.fIdpessoa = 0; s.Idrota = 0; s.Im.clear(); s.Limitecredito = {}; s.Logradouro.clear();
    s.Mensalista.clear(); s.Nomefantasia.clear(); s.Nomemae.clear(); s.Numero.clear(); s.Obs.clear();
    s.Ordem = 0; s.Placaveiculo.clear(); s.Profissao.clear(); s.Prt = {}; s.Razaosocial.clear(); s.Rgie.clear();
    s.Rntc.clear(); s.Salariofixo = {}; s.Status.clear(); s.Suframa.clear(); s.Tel.clear(); s.Tipo.clear();
    s.Tipomensalidade.clear(); s.Tpbeneficiario.clear(); s.Tpcliente.clear(); s.Tpcredenciada.clear();
    s.Tpfinanceira.clear(); s.Tpfornecedor.clear(); s.Tpfuncionario.clear(); s.Tptransportador.clear();
    s.Tpvendedor.clear(); s.Ufveiculo.clear(); s.IdPlanoVenda = 0; s.IdTabelaPreco = 0; s.Uf.clear();
    s.Cidade.clear(); s.Nomerota.clear(); s.Taxarota = {};
}

void TPessoaDto::FromRow(const QSqlQuery &q, bool valid, bool keepEmail)
{
    // Copied first, because both branches below overwrite Email.
    const QString emailTyped = Email;
    if (!valid) {
        Clear();
    } else {
        Adicional = text(q, "adicional");
        Bairro = text(q, "bairro");
        Cel = text(q, "cel");
        Cep = text(q, "cep");
        Codcidade = text(q, "codCidade");
        Codpais = text(q, "codPais");
        Comissaoservico = money(q, "comissaoServico");
        Comissaovenda = money(q, "comissaoVenda");
        Complemento = text(q, "complemento");
        Contratodata = date(q, "contratoData");
        Contratonumero = text(q, "contratoNumero");
        Contratovalor = money(q, "contratoValor");
        Coordenadas = text(q, "coordenadas");
        Cpfcnpj = text(q, "cpfCnpj");
        Diavencimento = integer(q, "diaVencimento");
        Dtadmissao = date(q, "dtAdmissao");
        Dtnascimento = date(q, "dtNascimento");
        Dtsaida = date(q, "dtSaida");
        Email = text(q, "email");
        Estadocivil = text(q, "estadoCivil");
        Idclassificacao = integer(q, "idClassificacao");
        Idcontador = integer(q, "idContador");
        // This is the razaoSocial of the accountant's row under an alias; vRepasse also comes from
        // that row, not from the person's own.
        NomeContador = text(q, "nomeContador");
        VRepasse = money(q, "vRepasse");
        Idfaixapreco = integer(q, "idFaixapreco");
        fIdpessoa = integer(q, "idPessoa");
        Idrota = integer(q, "idRota");
        Im = text(q, "im");
        Limitecredito = money(q, "limiteCredito");
        Logradouro = text(q, "logradouro");
        Mensalista = text(q, "mensalista");
        Nomefantasia = text(q, "nomeFantasia");
        Nomemae = text(q, "nomeMae");
        Numero = text(q, "numero");
        Obs = text(q, "obs");
        Ordem = integer(q, "ordem");
        Placaveiculo = text(q, "placaVeiculo");
        Profissao = text(q, "profissao");
        Prt = money(q, "pRT");
        Razaosocial = text(q, "razaoSocial");
        Rgie = text(q, "rgIe");
        Rntc = text(q, "rntc");
        Salariofixo = money(q, "salarioFixo");
        Status = text(q, "status");
        Suframa = text(q, "suframa");
        Tel = text(q, "tel");
        Tipo = text(q, "tipo");
        Tipomensalidade = text(q, "tipoMensalidade");
        Tpbeneficiario = text(q, "tpBeneficiario");
        Tpcliente = text(q, "tpCliente");
        Tpcredenciada = text(q, "tpCredenciada");
        Tpfinanceira = text(q, "tpFinanceira");
        Tpfornecedor = text(q, "tpFornecedor");
        Tpfuncionario = text(q, "tpFuncionario");
        Tptransportador = text(q, "tpTransportador");
        Tpvendedor = text(q, "tpVendedor");
        Ufveiculo = text(q, "ufVeiculo");
        IdPlanoVenda = integer(q, "idPlanoVenda");
        IdTabelaPreco = integer(q, "idTabelaPreco");
        Uf = text(q, "uf");
        Cidade = text(q, "cidade");
        Nomerota = text(q, "Nomerota");
        Taxarota = money(q, "taxaEntrega");
    }
    // A typed e-mail wins over the stored one only when it holds more than blanks; it is put back
    // untrimmed.
    if (keepEmail && !trimControl(emailTyped).isEmpty()) Email = emailTyped;
}

void TPessoaDto::SetIdpessoa(int Value)
{
    // No statement runs for ids of 0 or below, so the connection is not touched here.
    if (Value <= 0) {
        Clear();
        return;
    }
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    prepare(q, SqlPessoa(QStringLiteral("WHERE p.idPessoa = :idPessoa")));
    q.bindValue(QStringLiteral(":idPessoa"), Value);
    exec(q);
    // q.next() has moved to the row before the body of FromRow reads it. Without a row the whole
    // record is emptied, id included, so Idpessoa() then returns 0 and not Value.
    FromRow(q, q.next(), false);
}

TReturnBoolean TPessoaDto::ConsultaCNPJ(const QString &Value)
{
    TReturnBoolean r;
    // The two early returns leave the result as Clear sets it, plus a message; only a found person
    // sets HasError to false and Value to true.
    r.Clear();
    if (trimControl(Value).isEmpty()) {
        r.Mensage = QStringLiteral("CNPJ não informado.");
        return r;
    }
    QSqlQuery q(fConector->database());
    q.setForwardOnly(true);
    prepare(q, SqlPessoa(QStringLiteral("WHERE p.cpfCnpj = :cpfCnpj")));
    q.bindValue(QStringLiteral(":cpfCnpj"), Value);
    exec(q);
    if (!q.next()) {
        r.Mensage = QStringLiteral("Cliente não encontrado.");
        return r;
    }
    // If several rows match, the first one returned is taken; the query sets no order.
    FromRow(q, true, true);
    r.HasError = false;
    r.Value = true;
    return r;
}

QString TPessoaDto::GetEndereco() const
{
    QString s = Logradouro;
    // With street "Rua A", number "10", no district and city "Recife" this gives "Rua A, 10,
    // Recife".
    for (const QString *part : {&Numero, &Bairro, &Cidade})
        if (!part->isEmpty()) s += QStringLiteral(", ") + *part;
    return s;
}
