/*
 * Walks the operator through up to three pages, with EtapaOperacao as the state. The first show
 * runs preparar, which loads brands and terminals and picks the starting page; BtnOkClick then
 * moves from eoMaquina to eoBandeira and, when VFPe is set, to eoNSU. tomarMaquina copies the
 * chosen terminal into the out fields, and an integrated terminal ends the dialog without brand or
 * NSU.
 */
#include "counter/FrmPGPos.h"

#include "core/ConfigTable.h"
#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Globais.h"
#include "core/Mensagens.h"
#include "sale/SqlValues.h"
#include "ui/EditEx.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSqlQuery>
#include <QStackedWidget>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
constexpr int MB_ICONERROR = 16, MB_YESNO_QUESTION = 36, MB_ICONINFORMATION = 64;
}

TfrmPGPos::TfrmPGPos(TConexao &conexao, QWidget *parent)
    : TfrmOperacaoCartao(QStringLiteral("frmPGPos"), parent), fConexao(conexao)
{
    auto *raiz = new QVBoxLayout(this);
    pnlCartoes = new QStackedWidget;

    auto *cBandeira = new QWidget;
    auto *lb = new QVBoxLayout(cBandeira);
    lb->addWidget(new QLabel(QStringLiteral("Bandeira")));
    lstBandeira = new QListWidget;
    lstBandeira->setObjectName(QStringLiteral("lstBandeira"));
    lb->addWidget(lstBandeira);

    auto *cNSU = new QWidget;
    auto *ln = new QVBoxLayout(cNSU);
    ln->addWidget(new QLabel(QStringLiteral("Código Autorização")));
    edtCodigo = new TEditEx;
    edtCodigo->setObjectName(QStringLiteral("edtCodigo"));
    ln->addWidget(edtCodigo);
    ln->addWidget(new QLabel(QStringLiteral("NSU")));
    edtNSU = new TEditEx;
    edtNSU->setObjectName(QStringLiteral("edtNSU"));
    ln->addWidget(edtNSU);
    ln->addStretch();

    auto *cMaquina = new QWidget;
    auto *lm = new QVBoxLayout(cMaquina);
    grdMaquina = new QTableWidget(0, 1);
    grdMaquina->setObjectName(QStringLiteral("grdMaquina"));
    grdMaquina->setHorizontalHeaderLabels({QStringLiteral("Máquina POS")});
    grdMaquina->horizontalHeader()->setStretchLastSection(true);
    grdMaquina->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMaquina->setSelectionMode(QAbstractItemView::SingleSelection);
    grdMaquina->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lm->addWidget(grdMaquina);

    // In the order of TEtapaOperacao.
    pnlCartoes->addWidget(cBandeira);
    pnlCartoes->addWidget(cNSU);
    pnlCartoes->addWidget(cMaquina);
    raiz->addWidget(pnlCartoes);
    montarBotoes(raiz);
    resize(360, 300);
}

TfrmPGPos::~TfrmPGPos() = default;

void TfrmPGPos::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // A dialog gets a show event each time it is shown again; without this check the lists and the
    // current step would be reset.
    if (fPreparado) return;
    fPreparado = true;
    ErrorReport::guard([this] { preparar(); });
}

void TfrmPGPos::preparar()
{
    // The number before the dash is data: BtnOkClick reads the brand code from it, so "3-American
    // Express" gives 3 and "99-Outros" gives 99. A new entry must keep that form.
    QStringList bandeiras{QStringLiteral("1-Visa"), QStringLiteral("2-Mastercard"), QStringLiteral("3-American Express"),
                          QStringLiteral("4-Sorocred")};
    // Ceará's NFC-e on layout 3.10 takes only these four brands and "Outros".
    const bool ce = DadosEmpresa.UF.compare(QStringLiteral("CE"), Qt::CaseInsensitive) == 0 &&
                    GetConfig(QStringLiteral("NFe"), QStringLiteral("VersaoNFe"), 1, fConexao).toInt() == 0 &&
                    ConfigBool(GetConfig(QStringLiteral("NFCe"), QStringLiteral("ativado"), false, fConexao), false);
    if (!ce)
        bandeiras << QStringLiteral("5-Diners Club") << QStringLiteral("6-Elo") << QStringLiteral("7-Hipercard")
                  << QStringLiteral("8-Aura") << QStringLiteral("9-Cabal");
    bandeiras << QStringLiteral("99-Outros");
    lstBandeira->clear();
    lstBandeira->addItems(bandeiras);
    setWindowTitle(TituloOperacaoCartao(TipoCD, ValorOperacao));

    fMaquinas.clear();
    QSqlQuery q(fConexao.database());
    SqlValues::prepare(q, QStringLiteral("SELECT idMaquinetaPOS, descricao, adquirente, serial, codigoEstabelecimento, "
                                         "ChaveRequisicao, tpMaquineta FROM maquineta_pos ORDER BY idMaquinetaPOS"));
    SqlValues::exec(q);
    while (q.next()) {
        TMaquina m;
        m.idMaquinetaPOS = q.value(0).toInt();
        // The grid shows this shortened text, so a description appears with at most 25 characters.
        m.Descricao = q.value(1).toString().left(25);
        m.Adquirente = q.value(2).toString().left(50);
        m.Serial = q.value(3).toString();
        m.CodigoEstabelecimento = q.value(4).toString();
        m.ChaveRequisicao = q.value(5).toString().left(50);
        m.tpMaquineta = q.value(6).toInt();
        fMaquinas.push_back(m);
    }
    grdMaquina->setRowCount(int(fMaquinas.size()));
    // Row r of the grid stands for fMaquinas[r]. BtnOkClick uses the row as an index into the
    // vector, so the grid must not be sorted or filtered on its own.
    for (int r = 0; r < int(fMaquinas.size()); ++r) grdMaquina->setItem(r, 0, new QTableWidgetItem(fMaquinas[size_t(r)].Descricao));
    if (!fMaquinas.empty()) grdMaquina->selectRow(0);

    if (fMaquinas.size() == 1) {
        tomarMaquina(fMaquinas.front());
        if (PosIntegrado) {
            // The dialog is still inside its show event here, so closing is left to the timer. The
            // flag tells Timer1Timer that this close was asked for.
            fFecharPeloTimer = true;
            iniciarTimer();
            return;
        }
        irPara(TEtapaOperacao::eoBandeira);
    } else {
        // Reached with several terminals and also with none; in the second case BtnOkClick reports
        // that no terminal is registered.
        irPara(TEtapaOperacao::eoMaquina);
    }
}

void TfrmPGPos::Timer1Timer()
{
    m_timer.stop();
    if (!fFecharPeloTimer) return;
    fFecharPeloTimer = false;
    done(QDialog::Accepted);
}

void TfrmPGPos::tomarMaquina(const TMaquina &m)
{
    IdMaquineta = m.idMaquinetaPOS;
    ChaveRequisicao = m.ChaveRequisicao;
    Serial = m.Serial;
    CodigoEstabelecimento = m.CodigoEstabelecimento;
    Adquirente = m.Adquirente;
    // A tpMaquineta of 1 counts as integrated; other values send the operator on to the brand
    // page.
    PosIntegrado = m.tpMaquineta == 1;
}

void TfrmPGPos::irPara(TEtapaOperacao etapa)
{
    EtapaOperacao = etapa;
    // The enumerator is the page index: eoBandeira 0, eoNSU 1, eoMaquina 2. Enumerators and
    // addWidget calls must change together.
    pnlCartoes->setCurrentIndex(int(etapa));
    switch (etapa) {
    case TEtapaOperacao::eoBandeira:
        lstBandeira->setCurrentRow(0);
        lstBandeira->setFocus(Qt::OtherFocusReason);
        break;
    case TEtapaOperacao::eoNSU: edtCodigo->setFocus(Qt::OtherFocusReason); break;
    case TEtapaOperacao::eoMaquina: grdMaquina->setFocus(Qt::OtherFocusReason); break;
    }
}

void TfrmPGPos::BtnOkClick()
{
    // OK has no effect while the authorisation code has the focus; the focus must move to another
    // control first.
    if (focusWidget() == edtCodigo) return;
    switch (EtapaOperacao) {
    case TEtapaOperacao::eoMaquina: {
        if (fMaquinas.empty()) {
            MsgBox(QStringLiteral("Não há Maquineta POS cadastrada."), windowTitle(), MB_ICONINFORMATION);
            return;
        }
        // Without a current row the first terminal is taken. Index 0 is valid because the empty
        // list was dealt with above.
        const int r = grdMaquina->currentRow() >= 0 ? grdMaquina->currentRow() : 0;
        tomarMaquina(fMaquinas.at(size_t(r)));
        // An integrated terminal is accepted at once, so Bandeira, CodigoAutorizacao and NSU keep
        // the values they had.
        if (PosIntegrado) {
            done(QDialog::Accepted);
            return;
        }
        irPara(TEtapaOperacao::eoBandeira);
        return;
    }
    case TEtapaOperacao::eoBandeira: {
        if (!lstBandeira->currentItem()) {
            MsgBox(QStringLiteral("Selecione a Bandeira"), windowTitle(), MB_ICONERROR);
            lstBandeira->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The text up to the first dash is the code: "2-Mastercard" gives 2.
        Bandeira = lstBandeira->currentItem()->text().section(QLatin1Char('-'), 0, 0).toInt();
        if (VFPe) {
            irPara(TEtapaOperacao::eoNSU);
            return;
        }
        done(QDialog::Accepted);
        return;
    }
    case TEtapaOperacao::eoNSU: {
        if (edtCodigo->text().trimmed().isEmpty()) {
            MsgBox(QStringLiteral("Informe o Código de Autorização."), windowTitle(), MB_ICONERROR);
            edtCodigo->setFocus(Qt::OtherFocusReason);
            return;
        }
        if (edtNSU->text().trimmed().isEmpty()) {
            MsgBox(QStringLiteral("Informe o NSU."), windowTitle(), MB_ICONERROR);
            edtNSU->setFocus(Qt::OtherFocusReason);
            return;
        }
        // The out fields are written after both checks have passed, so a refused OK leaves them as
        // they were.
        CodigoAutorizacao = edtCodigo->text().trimmed();
        NSU = edtNSU->text().trimmed();
        done(QDialog::Accepted);
        return;
    }
    }
}

// The base class sends reject() here too, so closing by that path also asks first. An answer other
// than yes leaves the dialog open, and done() does not come back through reject().
void TfrmPGPos::BtnCancelarClick()
{
    if (MsgBox(QStringLiteral("Deseja Cancelar a Operação"), windowTitle(), MB_YESNO_QUESTION) == IUserInteraction::IdYes)
        done(QDialog::Rejected);
}

bool TfrmPGPos::tecla(QObject *alvo, QKeyEvent *k)
{
    // Enter on the authorisation code moves on to the NSU.
    if (alvo == edtCodigo && (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)) {
        edtNSU->setFocus(Qt::TabFocusReason);
        return true;
    }
    // The base handler comes second because it takes Enter as OK on whatever control it gets.
    return TfrmOperacaoCartao::tecla(alvo, k);
}
