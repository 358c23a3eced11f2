#pragma once
#include "fiscal_print/FxNFeDANFeEventoRL.h"

#include <QString>
#include <vector>

namespace fimp {

// The portrait event sheet: header with logo and title on every page, the note's key, the event,
// its justification, issuer and recipient (only with the note), the conditions of use and the
// correction, which starts a page of its own; printing date and system text at the foot.
class TfrlDANFeEventoRLRetrato : public TfrlDANFeEventoRL {
public:
    TfrlDANFeEventoRLRetrato() = default;

protected:
    void Preparar() override;

private:
    rel::TRotulo &texto(rel::TBanda &b, const QRectF &area, int pontos, bool negrito, const QString &valor, bool dado = false);
    rel::TMemo &memo(rel::TBanda &b, const QRectF &area, int pontos, const QString &valor);
    // A boxed field: frame, caption at its top, value on its bottom line.
    void campo(rel::TBanda &b, double x, double y, double w, const QString &rotulo, const QString &valor);
    void titulo(rel::TBanda &b, double y, const QString &t);
    void MontarParte(rel::TBanda &b, const QString &titulo, bool emitente);

    double W = 740;
    double L = 30;
    std::vector<rel::TControle *> m_todos;
    std::vector<rel::TControle *> m_dados;   // tag 70
};

} // namespace fimp
