/*
 * Runs three screens over one TControleAcesso: editing users and profiles, ticking their rights,
 * and changing the logged operator's password. TfrmUsuarios keeps the edited row's id and type in
 * m_id and m_tipo; Selecionar and Novo set them, and Salvar and Direitos act on them. TfrmDireitos
 * turns the menu and the extra rights into a tree whose items carry the window and component
 * names, and writes the ticks back on saving. Changes go through TControleAcesso and are committed
 * here, with mail notices sent only after the commit.
 */
#include "access/FrmAcesso.h"

#include "access/ControleAcesso.h"
#include "access/EmailAcesso.h"
#include "access/ExtraRights.h"
#include "core/Clock.h"
#include "core/Connection.h"
#include "core/ErrorReport.h"
#include "core/Mensagens.h"
#include "ui/ComboBoxEx2.h"
#include "ui/DateEditEx.h"
#include "ui/EditEx.h"
#include "ui/MainMenuEx.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
const QString kCaption = QStringLiteral("Acesso");

// Login, e-mail and password fields must keep the case as typed, so the upper-casing of TEditEx is
// turned off. The field has no parent yet; the layout it is added to gives it one.
TEditEx *plainEdit(bool password = false)
{
    auto *e = new TEditEx;
    e->SetUpperCase(false);
    if (password) e->setEchoMode(QLineEdit::Password);
    return e;
}
}

// Connects the buttons and the list before the first Carregar, and works without a mail object: a
// null email just means that Salvar sends no notice.
TfrmUsuarios::TfrmUsuarios(TControleAcesso &acesso, TEmailAcesso *email, QWidget *parent)
    : QWidget(parent), m_acesso(acesso), m_emailAcesso(email), m_lista(new QListWidget), m_nome(new TEditEx),
      m_login(plainEdit()), m_email(plainEdit()), m_senha(plainEdit(true)), m_perfil(new TComboBoxEx2),
      m_master(new QCheckBox(QStringLiteral("Privilegiado"))), m_inativo(new QCheckBox(QStringLiteral("Inativo"))),
      m_expira(new QCheckBox(QStringLiteral("Senha expira"))), m_data(new TDateEditEx), m_dias(new QSpinBox)
{
    setWindowTitle(QStringLiteral("Usuários e Perfis"));
    m_nome->setMaxLength(30);
    m_login->setMaxLength(30);
    // The same limit as in TfrmTrocarSenha; a longer password set here could not be typed there as
    // the current one.
    m_senha->setMaxLength(20);
    m_perfil->SetAutoDrop(false);
    m_dias->setRange(0, 3650);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nome:"), m_nome);
    form->addRow(QStringLiteral("Login:"), m_login);
    form->addRow(QStringLiteral("E-mail:"), m_email);
    form->addRow(QStringLiteral("Nova senha:"), m_senha);
    form->addRow(QStringLiteral("Perfil:"), m_perfil);
    form->addRow(m_master);
    form->addRow(m_expira);
    form->addRow(QStringLiteral("Expira em:"), m_data);
    form->addRow(QStringLiteral("Dias de validade:"), m_dias);
    form->addRow(m_inativo);
    auto *novoU = new QPushButton(QStringLiteral("Novo Usuário"));
    auto *novoP = new QPushButton(QStringLiteral("Novo Perfil"));
    auto *salvar = new QPushButton(QStringLiteral("Salvar"));
    auto *direitos = new QPushButton(QStringLiteral("Direitos"));
    auto *botoes = new QHBoxLayout;
    botoes->addWidget(novoU);
    botoes->addWidget(novoP);
    botoes->addStretch();
    botoes->addWidget(direitos);
    botoes->addWidget(salvar);
    auto *direita = new QVBoxLayout;
    direita->addLayout(form);
    direita->addLayout(botoes);
    auto *lay = new QHBoxLayout(this);
    lay->addWidget(m_lista, 1);
    lay->addLayout(direita, 2);
    connect(novoU, &QPushButton::clicked, this, ErrorReport::guarded([this] { Novo(false); }));
    connect(novoP, &QPushButton::clicked, this, ErrorReport::guarded([this] { Novo(true); }));
    connect(salvar, &QPushButton::clicked, this, ErrorReport::guarded([this] { Salvar(); }));
    connect(direitos, &QPushButton::clicked, this, ErrorReport::guarded([this] { Direitos(); }));
    // The row is -1 when the list has no current item, and item(-1) would be null, so that case is
    // skipped. The record's id travels in Qt::UserRole, which keeps the list order free of
    // meaning.
    connect(m_lista, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0) ErrorReport::guard([&] { Selecionar(m_lista->item(row)->data(Qt::UserRole).toInt()); });
    });
    Carregar();
}

void TfrmUsuarios::Carregar()
{
    // No currentRowChanged leaves the list while this lives, so Selecionar does not run against a
    // half-built list.
    const QSignalBlocker block(m_lista);
    m_lista->clear();
    m_perfil->Clear();
    // Entries read "[code] name", and Salvar takes the code back with GetCode. Code 0 stands for
    // no profile and sits at index 0, where Novo puts the selection.
    m_perfil->addItem(QStringLiteral("[0] SEM PERFIL"));
    for (const TOperador &p : m_acesso.Listar(QStringLiteral("P"))) {
        m_perfil->addItem(QStringLiteral("[%1] %2").arg(p.id).arg(p.nome));
        auto *it = new QListWidgetItem(QStringLiteral("Perfil: %1").arg(p.nome), m_lista);
        it->setData(Qt::UserRole, p.id);
    }
    for (const TOperador &u : m_acesso.Listar(QStringLiteral("U"))) {
        auto *it = new QListWidgetItem(QStringLiteral("%1 (%2)").arg(u.nome, u.login), m_lista);
        it->setData(Qt::UserRole, u.id);
    }
}

void TfrmUsuarios::Selecionar(int id)
{
    // An id that is no longer found leaves the form, m_id included, on the row it showed before.
    const auto op = m_acesso.Buscar(id);
    if (!op) return;
    m_id = op->id;
    m_tipo = op->tipo;
    m_nome->setText(op->nome);
    m_login->setText(op->login);
    m_email->setText(op->email);
    // The field takes a new password only; emptying it also keeps text typed for the previous row
    // from being saved to this one.
    m_senha->clear();
    m_perfil->SetIndexByCode(op->grupo, 0);
    m_master->setChecked(op->master);
    m_inativo->setChecked(op->status != 0);
    m_expira->setChecked(op->expira);
    // The date field takes a date with time, so a stored date becomes midnight of that day and a
    // missing one an invalid QDateTime.
    m_data->SetDate(op->dataExpiracao.isValid() ? QDateTime(op->dataExpiracao, QTime(0, 0)) : QDateTime());
    m_dias->setValue(op->diasExpiracao);
}

void TfrmUsuarios::Direitos()
{
    // Rights are stored by id, and a row begun with Novo has id 0 until Salvar gives it one.
    if (m_id <= 0) {
        MsgBox(QStringLiteral("Selecione um usuário ou perfil."), kCaption, 48);
        return;
    }
    TfrmDireitos dlg(m_acesso, m_menu, m_nomeFormMenu, m_id, this);
    dlg.exec();
}

void TfrmUsuarios::Novo(bool perfil)
{
    // Id 0 marks the row as not yet stored; Salvar reads it as a new record and replaces it with
    // the id from Gravar.
    m_id = 0;
    m_tipo = perfil ? QStringLiteral("P") : QStringLiteral("U");
    for (TEditEx *e : {m_nome, m_login, m_email, m_senha}) e->clear();
    m_perfil->SetItemIndex(0);
    m_master->setChecked(false);
    m_inativo->setChecked(false);
    m_expira->setChecked(false);
    m_dias->setValue(0);
    m_nome->setFocus();
}

// Checks first and writes last, so a refused row leaves the database untouched. A profile needs
// just a name; login, uniqueness and first password are asked of users alone.
bool TfrmUsuarios::Salvar()
{
    const bool usuario = m_tipo == QLatin1String("U");
    if (m_nome->text().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Informe o nome."), kCaption, 48);
        return false;
    }
    if (usuario && m_login->text().trimmed().isEmpty()) {
        MsgBox(QStringLiteral("Informe o login."), kCaption, 48);
        return false;
    }
    if (usuario) {
        const auto outro = m_acesso.BuscarPorLogin(m_login->text());
        // A user may keep their own login: with m_id 7, a match on id 7 passes and one on id 9 is
        // refused. For a new row m_id is 0, so a match on any stored id is refused.
        if (outro && outro->id != m_id) {
            MsgBox(QStringLiteral("Já existe um usuário com este login."), kCaption, 48);
            return false;
        }
    }
    // Fixed now because Gravar's result overwrites m_id below, and the choice of mail notice still
    // needs to know whether the row was new.
    const bool novo = m_id == 0;
    if (novo && usuario && m_senha->text().isEmpty()) {
        MsgBox(QStringLiteral("Informe a senha do novo usuário."), kCaption, 48);
        return false;
    }
    // An existing row is read again and then overlaid with the form, so members this form does not
    // set reach Gravar with their stored values.
    TOperador op = novo ? TOperador{} : m_acesso.Buscar(m_id).value_or(TOperador{});
    op.id = m_id;
    op.tipo = m_tipo;
    op.nome = m_nome->text().trimmed();
    op.login = m_login->text().trimmed();
    op.email = m_email->text().trimmed();
    // A profile takes no profile of its own, so its group is written as 0 whatever the combo box
    // shows.
    op.grupo = usuario ? m_perfil->GetCode().toInt() : 0;
    op.master = m_master->isChecked();
    op.status = m_inativo->isChecked() ? 1 : 0;
    op.expira = m_expira->isChecked();
    // With "Senha expira" unticked a null date is stored, even if the date field still holds one.
    op.dataExpiracao = op.expira ? m_data->Date().date() : QDate();
    op.diasExpiracao = m_dias->value();
    // Copied because the field is emptied before the notice to a new user is sent.
    const QString senha = m_senha->text();
    // Taking over the returned id makes a second Salvar update this row instead of adding another.
    m_id = m_acesso.Gravar(op, senha);
    // Committed before any mail goes out: a failed notice shows a message, but the row stays saved
    // and the result is still true.
    m_acesso.Conexao().Commit();
    m_senha->clear();
    if (usuario && m_emailAcesso) {
        QString erro;
        const QString perfil = m_perfil->GetText();
        // Only the notice to a new user carries the password; the one about a change passes an
        // empty string. The profile text was read before Carregar, which empties the combo box.
        const bool enviado = novo ? m_emailAcesso->Notificar(TEmailAcesso::Aviso::NovoUsuario, op, perfil, senha, erro)
                                  : m_emailAcesso->Notificar(TEmailAcesso::Aviso::AlteracaoUsuario, op, perfil, QString(), erro);
        if (!enviado) MsgBox(QStringLiteral("Email") + erro, kCaption, 48);
    }
    Carregar();
    return true;
}

// Reads the stored rights once and ticks the tree from that copy. A null menu is allowed and
// leaves just the extra rights.
TfrmDireitos::TfrmDireitos(TControleAcesso &acesso, const TMainMenuEx *menu, const QString &nomeFormMenu, int idOperador,
                           QWidget *parent)
    : QDialog(parent), m_acesso(acesso), m_id(idOperador), m_tree(new QTreeWidget)
{
    setWindowTitle(QStringLiteral("Direitos de Acesso"));
    m_tree->setHeaderLabels({QStringLiteral("Permissão")});
    const TControleAcesso::Direitos atuais = acesso.DireitosDe(idOperador);
    // Stores the key in the item itself, window name in UserRole and component name in UserRole +
    // 1, where Marcar and Salvar read it. The '&' shortcut marks are dropped from the caption, so
    // "&Vendas" shows as "Vendas".
    auto addItem = [&](QTreeWidgetItem *parentItem, const QString &caption, const QString &form, const QString &component) {
        auto *it = new QTreeWidgetItem(parentItem, {QString(caption).remove(QLatin1Char('&'))});
        it->setData(0, Qt::UserRole, form);
        it->setData(0, Qt::UserRole + 1, component);
        it->setCheckState(0, atuais.contains({form, component}) ? Qt::Checked : Qt::Unchecked);
        return it;
    };
    if (menu) {
        auto *raiz = new QTreeWidgetItem(m_tree, {QStringLiteral("Menu Principal")});
        // A std::function, because the lambda must call itself for the submenus, which an auto
        // variable could not do by name.
        std::function<void(QTreeWidgetItem *, const QList<TMenuItemEx *> &)> walk = [&](QTreeWidgetItem *p, const QList<TMenuItemEx *> &items) {
            for (TMenuItemEx *i : items) {
                if (i->IsSeparator()) continue;
                // An entry without an object name has no key to grant. It becomes a plain node
                // with no check box, kept so that its children still hang in their place.
                QTreeWidgetItem *node = i->objectName().isEmpty() ? new QTreeWidgetItem(p, {QString(i->Caption()).remove(QLatin1Char('&'))})
                                                                  : addItem(p, i->Caption(), nomeFormMenu, i->objectName());
                walk(node, i->Items());
            }
        };
        walk(raiz, menu->Items());
    }
    QHash<QString, QTreeWidgetItem *> grupos;
    for (const TDireitoExtra &d : ExtraRights::all()) {
        // A reference into the hash: the first row of a group finds a null pointer, creates the
        // heading and stores it there, and later rows reuse it. Rows of one group need not be
        // adjacent.
        QTreeWidgetItem *&g = grupos[d.grupo];
        if (!g) g = new QTreeWidgetItem(m_tree, {d.grupo});
        addItem(g, d.legenda, d.nomeForm, d.componente);
    }
    m_tree->expandAll();
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Salvar"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    // accept() is reached only when Salvar returns normally; if it throws, the dialog stays open
    // with its ticks.
    connect(buttons, &QDialogButtonBox::accepted, this, ErrorReport::guarded([this] { Salvar(); accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(m_tree);
    lay->addWidget(buttons);
}

namespace {
// Visits an item before its children and calls fn just for those with a component name. Headings
// and unnamed menu entries are passed over, but their children are still visited.
void eachEntry(QTreeWidgetItem *item, const std::function<void(QTreeWidgetItem *)> &fn)
{
    if (!item->data(0, Qt::UserRole + 1).toString().isEmpty()) fn(item);
    for (int i = 0; i < item->childCount(); ++i) eachEntry(item->child(i), fn);
}
}

// Changes the tick in the tree only; nothing is stored until Salvar. If the same key appears twice
// both items are set, and false means that no item has it.
bool TfrmDireitos::Marcar(const QString &nomeForm, const QString &componente, bool on)
{
    bool found = false;
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        eachEntry(m_tree->topLevelItem(i), [&](QTreeWidgetItem *it) {
            if (it->data(0, Qt::UserRole).toString() == nomeForm && it->data(0, Qt::UserRole + 1).toString() == componente) {
                it->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
                found = true;
            }
        });
    return found;
}

// Writes each entry by its present tick, changed or not, so Conceder and Revogar also get rights
// already in the wanted state. One commit at the end covers the whole tree.
void TfrmDireitos::Salvar()
{
    for (int i = 0; i < m_tree->topLevelItemCount(); ++i)
        eachEntry(m_tree->topLevelItem(i), [&](QTreeWidgetItem *it) {
            const QString form = it->data(0, Qt::UserRole).toString(), comp = it->data(0, Qt::UserRole + 1).toString();
            if (it->checkState(0) == Qt::Checked) m_acesso.Conceder(m_id, form, comp);
            else m_acesso.Revogar(m_id, form, comp);
        });
    m_acesso.Conexao().Commit();
}

TfrmTrocarSenha::TfrmTrocarSenha(TControleAcesso &acesso, TEmailAcesso *email, QWidget *parent)
    : QDialog(parent), m_acesso(acesso), m_email(email), m_atual(plainEdit(true)), m_nova(plainEdit(true)),
      m_confirma(plainEdit(true))
{
    setWindowTitle(QStringLiteral("Trocar Senha"));
    for (TEditEx *e : {m_atual, m_nova, m_confirma}) e->setMaxLength(20);
    auto *form = new QFormLayout(this);
    form->addRow(QStringLiteral("Senha atual:"), m_atual);
    form->addRow(QStringLiteral("Nova senha:"), m_nova);
    form->addRow(QStringLiteral("Confirme:"), m_confirma);
    auto *buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Ok"), QDialogButtonBox::AcceptRole);
    buttons->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::accepted, this, ErrorReport::guarded([this] { if (Confirmar()) accept(); }));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
}

// Returns true only once the new password is committed; the Ok button closes the dialog on that
// result, so a refusal leaves it open for another try.
bool TfrmTrocarSenha::Confirmar()
{
    const QString caption = windowTitle();
    if (!m_acesso.Logado()) {
        MsgBox(QStringLiteral("Nenhum usuário conectado."), caption, 48);
        return false;
    }
    if (m_nova->text() != m_confirma->text()) {
        MsgBox(QStringLiteral("As senhas informadas não conferem."), caption, 48);
        return false;
    }
    // The current password is judged inside TrocarSenha, and Erro() then holds the reason for a
    // refusal.
    if (!m_acesso.TrocarSenha(m_acesso.IdUsuario(), m_atual->text(), m_nova->text())) {
        MsgBox(m_acesso.Erro(), caption, 48);
        return false;
    }
    m_acesso.Conexao().Commit();
    // The notice is optional and comes after the commit. If it fails its message is shown first,
    // and the success message still follows because the password has changed.
    if (m_email)
        if (auto op = m_acesso.Buscar(m_acesso.IdUsuario())) {
            QString erro;
            if (!m_email->Notificar(TEmailAcesso::Aviso::AlteracaoSenha, *op, QString(), QString(), erro))
                MsgBox(QStringLiteral("Email") + erro, caption, 48);
        }
    MsgBox(QStringLiteral("Senha alterada com sucesso."), caption, 64);
    return true;
}
