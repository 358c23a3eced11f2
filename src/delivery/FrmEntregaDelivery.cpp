/*
 * Lets the operator pick one courier and leaves that person's id in fID for the caller to read
 * after the dialog is accepted. Enter in the edit runs btnGarcomClick, which looks the number up
 * or shows the list, and both routes end in escolher. That stores the id and moves focus to Ok, so
 * a second Enter confirms through BtnOkClick. Typing in the edit again resets fID to 0, which
 * blocks Ok until a new choice is made.
 */
#include "delivery/FrmEntregaDelivery.h"

#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "lists/LstAuxiliar.h"
#include "ui/DBGridEx.h"
#include "ui/KeyFilters.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace delivery {

namespace {
constexpr int MB_ICONERROR = 16;
}

TfrmEntregaDelivery::TfrmEntregaDelivery(TConexao &conexao, QWidget *parent) : QDialog(parent), fConexao(conexao)
{
    setWindowTitle(QStringLiteral("Entregar"));
    auto *raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Entregador"), this));
    auto *linha = new QHBoxLayout;
    edtGarcom = new QLineEdit(this);
    edtGarcom->setObjectName(QStringLiteral("edtGarcom"));
    edtGarcom->installEventFilter(this);
    linha->addWidget(edtGarcom, 1);
    btnGarcom = new QPushButton(QStringLiteral(". . ."), this);
    btnGarcom->setObjectName(QStringLiteral("btnGarcom"));
    // Buttons in a QDialog are auto-default, so Enter would click the focused one; switched off,
    // Enter reaches keyPressEvent and confirms instead.
    btnGarcom->setAutoDefault(false);
    linha->addWidget(btnGarcom);
    raiz->addLayout(linha);
    auto *botoes = new QHBoxLayout;
    botoes->addStretch();
    BtnOk = new QPushButton(QStringLiteral("Ok"), this);
    BtnOk->setObjectName(QStringLiteral("BtnOk"));
    BtnOk->setAutoDefault(false);
    BtnCancel = new QPushButton(QStringLiteral("Cancelar"), this);
    BtnCancel->setObjectName(QStringLiteral("BtnCancel"));
    BtnCancel->setAutoDefault(false);
    botoes->addWidget(BtnOk);
    botoes->addWidget(BtnCancel);
    raiz->addLayout(botoes);
    connect(btnGarcom, &QPushButton::clicked, this, ErrorReport::guarded([this] { btnGarcomClick(); }));
    connect(BtnOk, &QPushButton::clicked, this, ErrorReport::guarded([this] { BtnOkClick(); }));
    connect(BtnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // A courier chosen earlier no longer holds once the operator types another.
    connect(edtGarcom, &QLineEdit::textEdited, this, [this] { fID = 0; });
}

bool TfrmEntregaDelivery::eventFilter(QObject *o, QEvent *e)
{
    if (o == edtGarcom && e->type() == QEvent::KeyPress) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            // Returning true keeps this Enter from reaching keyPressEvent, which would try to
            // confirm before the courier is looked up.
            ErrorReport::guard([this] { btnGarcomClick(); });
            return true;
        }
        // Left to travel on to the dialog, where keyPressEvent rejects.
        if (k->key() == Qt::Key_Escape) return false;
        if (KeyFilters::changesTextByShortcut(k)) return true;
        if (KeyFilters::isBackspace(k)) return false;
        const QChar c = KeyFilters::typedChar(k);
        // Only digits can be typed, although the edit later shows "12 - Name" set by escolher.
        if (!c.isNull() && !(c >= QLatin1Char('0') && c <= QLatin1Char('9'))) return true;
    }
    return QDialog::eventFilter(o, e);
}

void TfrmEntregaDelivery::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ErrorReport::guard([this] { BtnOkClick(); });
        return;
    case Qt::Key_Escape:
        reject();
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

void TfrmEntregaDelivery::prepararLista(TlstAuxiliar &lista) const
{
    lista.setWindowTitle(QStringLiteral("Lista auxiliar de Entregadores"));
    lista.SQL() = QStringList{
        QStringLiteral("SELECT idPessoa AS \"ID\", razaoSocial AS \"Nome\""),
        QStringLiteral("FROM pessoas"),
        QStringLiteral("WHERE tpFuncionario = 'S' AND tpTransportador = 'S'"),
        QStringLiteral("  AND (idPessoa LIKE \"%%\" OR razaoSocial LIKE \"%%\")"),
        QStringLiteral("ORDER BY idPessoa"),
    };
}

void TfrmEntregaDelivery::btnGarcomClick()
{
    bool numero = false;
    const qint64 id = edtGarcom->text().trimmed().toLongLong(&numero);
    // Empty text, 0, a number too large for 64 bits or an already chosen "12 - Name" skips the
    // lookup and goes to the list.
    if (numero && id != 0) {
        TlstAuxiliar lista(this, fConexao, true);
        prepararLista(lista);
        lista.SetFiltro(edtGarcom->text().trimmed(), true);
        for (int r = 0; r < lista.RecordCount(); ++r) {
            // Valor takes only a column name, so the row has to be selected before its ID is read.
            lista.DBGrid1()->selectRow(r);
            // The query matches with LIKE on id and name, so a filtered row need not be the person
            // typed; only an equal id counts.
            if (lista.Valor(QStringLiteral("ID")).toLongLong() == id) {
                escolher(lista.Valor(QStringLiteral("ID")), lista.Valor(QStringLiteral("Nome")));
                return;
            }
        }
    }
    TlstAuxiliar lista(this, fConexao, true);
    prepararLista(lista);
    lista.Open();
    if (lista.exec() != QDialog::Accepted) return;
    const QVariant escolhido = lista.Valor(QStringLiteral("ID"));
    if (!escolhido.isValid() || escolhido.isNull()) return;
    escolher(escolhido, lista.Valor(QStringLiteral("Nome")));
}

void TfrmEntregaDelivery::escolher(const QVariant &id, const QVariant &nome)
{
    fID = id.toInt();
    // setText does not emit textEdited, so the fID just stored survives this change of text.
    edtGarcom->setText(id.toString() + QStringLiteral(" - ") + nome.toString());
    BtnOk->setFocus(Qt::OtherFocusReason);
}

void TfrmEntregaDelivery::BtnOkClick()
{
    if (fID > 0) {
        accept();
        return;
    }
    MsgBox(QStringLiteral("Selecione o Entregador."), windowTitle(), MB_ICONERROR);
}

}  // namespace delivery
