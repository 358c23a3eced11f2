#pragma once
#include <QDialog>
#include <QWidget>

class QCheckBox;
class QListWidget;
class QSpinBox;
class QTreeWidget;
class TComboBoxEx2;
class TControleAcesso;
class TDateEditEx;
class TEditEx;
class TEmailAcesso;
class TMainMenuEx;

// User administration ("Acesso"): users and profiles, privileged flag, profile, expiry, inactive.
class TfrmUsuarios : public QWidget {
    Q_OBJECT
public:
    TfrmUsuarios(TControleAcesso &acesso, TEmailAcesso *email, QWidget *parent = nullptr);

    // The main menu whose entries the rights screen offers.
    void SetMenu(const TMainMenuEx *menu, const QString &nomeForm) { m_menu = menu; m_nomeFormMenu = nomeForm; }
    void Carregar();
    void Selecionar(int id);
    // The rights screen of the selected user or profile.
    void Direitos();
    void Novo(bool perfil);
    // Validates and saves the edited row (commits); false when something was refused.
    bool Salvar();

    TEditEx *EdtNome() const { return m_nome; }
    TEditEx *EdtLogin() const { return m_login; }
    TEditEx *EdtEmail() const { return m_email; }
    TEditEx *EdtSenha() const { return m_senha; }
    TComboBoxEx2 *CbPerfil() const { return m_perfil; }
    QCheckBox *ChkMaster() const { return m_master; }
    QCheckBox *ChkInativo() const { return m_inativo; }
    QCheckBox *ChkExpira() const { return m_expira; }
    TDateEditEx *EdtExpiracao() const { return m_data; }
    QSpinBox *EdtDias() const { return m_dias; }
    QListWidget *Lista() const { return m_lista; }
    int IdAtual() const { return m_id; }

private:
    TControleAcesso &m_acesso;
    TEmailAcesso *m_emailAcesso;
    QListWidget *m_lista;
    TEditEx *m_nome, *m_login, *m_email, *m_senha;
    TComboBoxEx2 *m_perfil;
    QCheckBox *m_master, *m_inativo, *m_expira;
    TDateEditEx *m_data;
    QSpinBox *m_dias;
    int m_id = 0;
    QString m_tipo = QStringLiteral("U");
    const TMainMenuEx *m_menu = nullptr;
    QString m_nomeFormMenu;
};

// The rights screen of one user or profile: the main menu's entries and this program's extra
// rights. Saving touches only those entries; rows of the back office's windows stay as they are.
class TfrmDireitos : public QDialog {
    Q_OBJECT
public:
    TfrmDireitos(TControleAcesso &acesso, const TMainMenuEx *menu, const QString &nomeFormMenu, int idOperador,
                 QWidget *parent = nullptr);
    QTreeWidget *Arvore() const { return m_tree; }
    // Ticks or unticks an entry by window and component.
    bool Marcar(const QString &nomeForm, const QString &componente, bool on);
    void Salvar();

private:
    TControleAcesso &m_acesso;
    int m_id;
    QTreeWidget *m_tree;
};

// "Trocar Senha": the logged operator's own change (at least one character).
class TfrmTrocarSenha : public QDialog {
    Q_OBJECT
public:
    TfrmTrocarSenha(TControleAcesso &acesso, TEmailAcesso *email, QWidget *parent = nullptr);
    TEditEx *EdtAtual() const { return m_atual; }
    TEditEx *EdtNova() const { return m_nova; }
    TEditEx *EdtConfirma() const { return m_confirma; }
    bool Confirmar();

private:
    TControleAcesso &m_acesso;
    TEmailAcesso *m_email;
    TEditEx *m_atual, *m_nova, *m_confirma;
};
