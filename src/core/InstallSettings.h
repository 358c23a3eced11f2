#pragma once
#include <QDate>
#include <QString>

// Values of this installation that must not be built into the program: the database password,
// the support chat number, the tax-table and update-service addresses, the placeholder sender
// address, the initial support login's e-mail and password, the support-code secret and the
// secret of protected settings. They sit in the read-only file <program folder>/instalacao.ini,
// section [Instalacao], read once; a missing value (or file) is empty. A damaged file (not text, a
// value cut short, a stray byte) is refused with an EMavoError naming it and the key, every time a
// value is asked for, rather than read as empty values.
namespace InstallSettings {
QString value(const QString &key);
QString senhaBanco();            // SenhaBanco
QString whatsAppSuporte();       // WhatsAppSuporte
QString urlIBPTax();             // URLIBPTax
QString urlAtualizacao();        // URLAtualizacao
QString emailRemetente();        // EmailRemetente
QString suporteEmail();          // SuporteEmail
QString suporteSenha();          // SuporteSenha
QString segredoCodigoSuporte();  // SegredoCodigoSuporte
QString chaveSegredos();         // ChaveSegredos
QString arquivo();
// The support access code of a day (six digits, never shown): the day keyed with
// SegredoCodigoSuporte and the program's code. "Manutenção >> Configurações" asks for it.
QString CodigoSuporte(const QDate &dia);
// Tests: forget what was read (the next call reads the file again).
void reset();
}
