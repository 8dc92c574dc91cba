#include "app/case_validator.h"

namespace pelicarta {

CaseValidator::CaseValidator(Case letterCase, QObject* parent)
    : QValidator(parent), case_(letterCase) {}

QString CaseValidator::apply(const QString& text) const {
    return case_ == Case::Upper ? text.toUpper() : text.toLower();
}

QValidator::State CaseValidator::validate(QString& input, int& /*pos*/) const {
    // Some letters change length in another case (German sharp s); keep those as typed.
    const QString changed = apply(input);
    if (changed.size() == input.size()) input = changed;
    return Acceptable;
}

}  // namespace pelicarta
