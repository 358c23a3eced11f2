// The customer panel of the counter-sale window: a registered customer from the list, or a
// walk-in customer typed into the header.
#include "counter/FrmVendaBalcao.h"

#include "core/Conversion.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "lists/LstAuxiliar.h"
#include "sale/PessoaDto.h"
#include "sale/VendaDto.h"
#include "ui/EditEx.h"
#include "ui/KeyFilters.h"

#include <QKeyEvent>
#include <QPushButton>

namespace {
constexpr int MB_ICONINFORMATION = 64;
const QString kListaClientes = QStringLiteral("Lista auxiliar de Cliente");

// NULL columns become empty text, such as uf and cidade when the LEFT JOIN finds no city for the
// customer.
QString texto(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
}

// Switches the header between typing a walk-in customer and showing a registered one. edtCidade
// and edtUF are not touched here: in this panel they are filled from a list, and only the button
// that opens the city list is switched.
void TfrmVendaBalcao::BloquearCliente(bool bloquear)
{
    for (TEditEx *e : {edtNome, edtCpfCnpj, EdtBairro, edtLogradouro, edtNumero}) {
        // Locked: the read-only colour (215, 228, 242), no tab stop, no border, no typing.
        e->SetReadOnlyEx(bloquear);
        e->setFocusPolicy(bloquear ? Qt::ClickFocus : Qt::StrongFocus);
        e->setFrame(!bloquear);
    }
    btnCidade->setEnabled(!bloquear);
}

// Reads the launch field as a customer code: "e15" becomes "E15" and looks up id 15, while text
// without a leading E is left in the field and the full list opens.
void TfrmVendaBalcao::btnClienteClick()
{
    if (!ativo(btnCliente) || recusarComCFe()) return;
    const QString codigo = edtLancamento->text().trimmed().toUpper();
    const bool comId = codigo.startsWith(QLatin1Char('E'));
    if (comId) edtLancamento->clear();
    // "E" alone lists every customer.
    SelecionarCliente(comId ? codigo.mid(1) : QString(), comId && codigo.size() > 1);
    edtLancamento->setFocus(Qt::OtherFocusReason);
}

// Runs one query for both uses, then copies the chosen row to the sale and the header. Every early
// return comes before SetCliente, so a cancelled or failed search leaves the previous customer and
// discount as they were.
void TfrmVendaBalcao::SelecionarCliente(const QString &id, bool comId)
{
    if (!fVenda) return;
    TlstAuxiliar lista(this, fConexao, true);
    lista.setWindowTitle(kListaClientes);
    lista.SQL() = QStringList{
        QStringLiteral("SELECT p.idPessoa AS \"Id. Cliente\", p.tipo, p.razaoSocial AS \"Razão Social\","),
        QStringLiteral(" p.nomeFantasia AS \"Nome Fantasia\", p.cpfCnpj AS \"CPF / CNPJ\", p.rgIe AS \"RG / IE\","),
        QStringLiteral(" c.uf, c.cidade, p.bairro, p.logradouro, p.numero AS \"Número\", p.complemento, p.pDesconto"),
        QStringLiteral("FROM pessoas p"),
        QStringLiteral("LEFT JOIN cidades c ON c.codCidade = p.codCidade"),
        QStringLiteral("WHERE p.tpCliente = 'S' AND p.status = 'A'"),
    };
    if (comId) {
        // The id is compared as a number; a text that is none finds nobody.
        qint64 numero = 0;
        const bool valido = TryParseInt64(id, numero);
        lista.SQL() << QStringLiteral("AND p.idPessoa = ?");
        lista.AddParametro(valido ? QVariant(numero) : QVariant());
    } else {
        // Taken as written, "%%" matches any non-null value, so a row passes as soon as one of
        // these columns is filled.
        lista.SQL() << QStringLiteral(
            "AND (p.idPessoa LIKE \"%%\" OR p.tipo LIKE \"%%\" OR p.razaoSocial LIKE \"%%\" OR p.nomeFantasia LIKE \"%%\""
            " OR p.cpfCnpj LIKE \"%%\" OR p.rgIe LIKE \"%%\" OR c.uf LIKE \"%%\" OR c.cidade LIKE \"%%\""
            " OR p.bairro LIKE \"%%\" OR p.logradouro LIKE \"%%\" OR p.numero LIKE \"%%\" OR p.complemento LIKE \"%%\")");
    }
    lista.SQL() << QStringLiteral("ORDER BY p.idPessoa");
    // Hidden from the operator but kept in the SELECT, because the discount is read from the
    // chosen row below.
    lista.SetOcultarCampo(QStringLiteral("pDesconto"));
    lista.Open();
    if (comId && lista.RecordCount() == 0) {
        MsgBox(QStringLiteral("O cliente ") + id + QStringLiteral(" não foi encontrado"), kListaClientes, MB_ICONINFORMATION);
        return;
    }
    // A single row is taken without showing the list. With no id given, an empty result still
    // opens it.
    if (lista.RecordCount() != 1 && lista.exec() != QDialog::Accepted) return;
    const QVariant escolhido = lista.Valor(QStringLiteral("Id. Cliente"));
    if (!escolhido.isValid() || escolhido.isNull()) return;
    fVenda->SetCliente(escolhido.toInt());
    // For a customer with an id, conferirCliente copies none of these fields back to the sale; it
    // only checks the document.
    edtNome->setText(texto(lista.Valor(QStringLiteral("Razão Social"))));
    edtCpfCnpj->setText(texto(lista.Valor(QStringLiteral("CPF / CNPJ"))));
    edtCidade->setText(texto(lista.Valor(QStringLiteral("cidade"))));
    edtUF->setText(texto(lista.Valor(QStringLiteral("uf"))));
    EdtBairro->setText(texto(lista.Valor(QStringLiteral("bairro"))));
    edtLogradouro->setText(texto(lista.Valor(QStringLiteral("logradouro"))));
    edtNumero->setText(texto(lista.Valor(QStringLiteral("Número"))));
    const QVariant desconto = lista.Valor(QStringLiteral("pDesconto"));
    // A NULL discount becomes zero, which also replaces one left by an earlier customer.
    // receberPagamentos later proposes this percentage in the closing dialog, rounded to two
    // places.
    fPercentDesconto = desconto.isNull() ? Currency() : Currency::fromDouble(desconto.toDouble());
    BloquearCliente(true);
}

// Sets the city of a walk-in customer from the cities of the company's own state.
void TfrmVendaBalcao::btnCidadeClick()
{
    if (!ativo(btnCidade)) return;
    TlstAuxiliar lista(this, fConexao, true);
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Cidades"));
    lista.SQL() = QStringList{
        QStringLiteral("SELECT uf AS \"UF\", cidade AS \"Cidade\", codCidade AS \"Cod. Cidade\""),
        QStringLiteral("FROM cidades"),
        QStringLiteral("WHERE uf = ? AND cidade LIKE \"%%\""),
        QStringLiteral("ORDER BY cidade"),
    };
    lista.AddParametro(DadosEmpresa.UF);
    lista.SetOcultarCampo(QStringLiteral("UF"));
    lista.SetOcultarCampo(QStringLiteral("Cod. Cidade"));
    lista.Open();
    // Cancelling, having no sale or getting no city code changes nothing and sends the focus back
    // to the name.
    if (lista.exec() == QDialog::Accepted && fVenda && lista.Valor(QStringLiteral("Cod. Cidade")).isValid()) {
        TPessoaDto *cliente = fVenda->GetDados()->Cliente;
        // Once this code is filled, conferirCliente requires bairro, logradouro and número for a
        // named walk-in customer, hence the focus on EdtBairro next.
        cliente->Codcidade = texto(lista.Valor(QStringLiteral("Cod. Cidade")));
        cliente->Uf = texto(lista.Valor(QStringLiteral("UF")));
        cliente->Cidade = texto(lista.Valor(QStringLiteral("Cidade")));
        edtCidade->setText(cliente->Cidade);
        edtUF->setText(cliente->Uf);
        EdtBairro->setFocus(Qt::OtherFocusReason);
    } else {
        edtNome->setFocus(Qt::OtherFocusReason);
    }
}

void TfrmVendaBalcao::edtCpfCnpjKeyPress(QKeyEvent *k, bool &aceita)
{
    // A paste would bring in a whole text at once, past the test of single characters below.
    if (k->matches(QKeySequence::Paste)) {
        aceita = false;
        return;
    }
    const QChar c = KeyFilters::typedChar(k);
    // A null character is let through, so keys that type nothing keep working. The length and
    // check digits are left to conferirCliente.
    aceita = c.isNull() || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
}

void TfrmVendaBalcao::edtNumeroKeyPress(QKeyEvent *k, bool &aceita)
{
    if (k->matches(QKeySequence::Paste)) {
        aceita = false;
        return;
    }
    const QChar c = KeyFilters::typedChar(k);
    // The hyphen allows a number such as "120-5"; letters are refused, so "S/N" cannot be typed.
    aceita = c.isNull() || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-');
}
